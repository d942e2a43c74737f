#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** Whether a component's native window can be seen at all. A host that hides a plug-in's view
    often only unmaps its own window around it: the component stays visible and its peer neither
    minimised nor removed, so `isShowing` keeps saying yes while nothing reaches the screen. */
class WindowVisibility
{
public:
    /** False when the native window of `component` is known to be out of sight (on X11: it or
        one of its ancestors is unmapped; this asks the X server, a round trip); true otherwise,
        also where the platform cannot tell. */
    static bool isOnScreen(const juce::Component& component);

    /** Whether `component` and all its parents are visible and the outermost one is on the
        display: `isShowing` without its question to the window system (a round trip on X11, which
        a timer must not make every few milliseconds), so a minimised window counts as shown. */
    static bool isVisibleOnDesktop(const juce::Component& component);

private:
    WindowVisibility() = delete;
};
} // namespace vnt::ui
