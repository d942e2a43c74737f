#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** Hands out input events that the display connection has already read but not yet dispatched.

    In a plug-in on X11 the host's run loop calls the framework's display callback only when the
    display connection is readable. Any call that waits for a reply from the display server (a
    pointer query, for one) reads every event that arrived before the reply into Xlib's own queue;
    the connection is then no longer readable, and those events (a button release, a click, a
    key) wait until something else arrives, for seconds at times. While a pump exists, its timer
    dispatches such events within a few milliseconds. Elsewhere than on X11 it does nothing. */
class DisplayEventPump : private juce::Timer
{
public:
    DisplayEventPump();
    ~DisplayEventPump() override;

    /** Stops (false) or restarts (true) the pump's timer: a window nobody sees reads nothing from
        the display but what it asks itself, and it can dispatch those events itself. */
    void setRunning(bool shouldRun);
    bool isRunning() const { return isTimerRunning(); }

    /** Dispatches the events already read from the display, if any: true when there were some.
        Message thread only; components may go away during the call. */
    static bool dispatchQueuedEvents();

    /** The interval of the pump's timer, in milliseconds. */
    static constexpr int intervalMs = 4;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE(DisplayEventPump)
};
} // namespace vnt::ui
