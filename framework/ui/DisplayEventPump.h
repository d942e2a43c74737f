#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** Hands out input events that the display connection has already read but not yet dispatched.

    In a plug-in on X11 the host's run loop calls the framework's display callback only when the
    display connection is readable. Any call that waits for a reply from the display server (a
    pointer query, for one) reads every event that arrived before the reply into Xlib's own queue;
    the connection is then no longer readable, and those events (a button release, a click, a
    key) wait until something else arrives, for seconds at times. Owners call the pump from timers
    they run anyway (a window's frame timer, a drag's step), so that the events reach the window
    within a frame without a timer of its own waking the host's run loop. Elsewhere than on X11 it
    does nothing. */
class DisplayEventPump
{
public:
    DisplayEventPump() = delete;

    /** Dispatches the events already read from the display, if any: true when there were some.
        Message thread only; components may go away during the call. */
    static bool dispatchQueuedEvents();
};
} // namespace vnt::ui
