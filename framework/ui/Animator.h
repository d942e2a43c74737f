#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt
{
/** The hover fade of one component: `value` rises towards 1 while the pointer is over the
    component and falls back to 0 after it leaves. Owners switch `enabled` on, may change the
    timings, and read `value` in their paint functions. The timer runs only from a mouse entry to
    the end of the following fade-out. */
class Animator : public juce::Timer, public juce::MouseListener
{
public:
    Animator() = default;
    ~Animator() override;

    /** Follows the mouse activity of `componentToFollow` (not of its children) from now on. */
    void setComponent(juce::Component& componentToFollow);
    /** Switches the fade on at 60 frames a second with the given timings: the buttons' usual set. */
    void enableFade(float fadeInMilliseconds, float fadeOutMilliseconds);
    /** Runs the fade's steps from the current value (stopped below one frame a second). */
    void startFading();

    void mouseEnter(const juce::MouseEvent& event) override;
    /** One step of the fade. */
    void timerCallback() override;

    /** The component whose mouse activity drives the fade; a safe pointer, so that an owner that
        outlives it never reaches a deleted component. */
    juce::Component::SafePointer<juce::Component> component;
    float value = 0.0f;
    float framesPerSecond = 60.0f;
    float fadeInMs = 100.0f;
    float fadeOutMs = 100.0f;
    bool enabled = false;

private:
    /** Whether the pointer was inside the component at the last step. */
    bool pointerWasInside = false;
    /** The timer period for `framesPerSecond` in whole milliseconds, or 0 (no fade) below one
        frame a second. */
    int getFrameIntervalMs() const;

    JUCE_DECLARE_NON_COPYABLE(Animator)
};
} // namespace vnt
