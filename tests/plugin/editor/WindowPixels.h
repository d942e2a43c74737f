#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace test
{
/** What a window on the X display (Xvfb) shows, read back from the display itself: the pixels the
    window's peer last put there, parts it repainted and parts it left alone alike. A snapshot made
    by painting the component again would show what it would draw now instead, and so could never
    show a part left stale.

    Unavailable (and every grab an invalid image) without a display. */
class WindowPixels
{
public:
    WindowPixels();
    ~WindowPixels();

    bool isAvailable() const;

    /** The whole window of `window` (which must be on the desktop and unobscured), as an RGB image
        of its size; invalid when it cannot be read. */
    juce::Image grab(juce::Component& window);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace test
