#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace test
{
/** Real pointer and keyboard input on the X display the tests run on (Xvfb), made through the
    display's test extension on a connection of its own: the framework receives ordinary button,
    motion, wheel and key events with the display's own times and modifier state, and its pointer
    queries see the pointer where the test put it.

    Every step runs the message loop for a while afterwards, and while it runs it keeps nudging the
    windows with an empty message: events that the framework's own display queries pulled into
    its queue are otherwise dispatched only when something else arrives.

    Unavailable (and every call a no-op) without a display or without the test extension. */
class RealInput
{
public:
    RealInput();
    /** Releases whatever buttons and keys are still held. */
    ~RealInput();

    bool isAvailable() const;

    /** Which component's window to nudge while the message loop runs (else any on the desktop). */
    void watch(juce::Component& window);
    /** Switches the nudging off (and on again), as a host's run loop gives none; a settle time of
        0 then runs no message loop at all. */
    void setNudging(bool nudge);

    void moveTo(juce::Point<int> screen, int settleMs = 30);
    /** Button 1 left, 3 right, 4 wheel up, 5 wheel down. */
    void press(int button, int settleMs = 30);
    void release(int button, int settleMs = 30);
    void click(int button = 1);
    /** Two clicks well inside the double-click time. */
    void doubleClick();
    /** One notch up (positive) or down (negative), `notches` times. */
    void wheel(int notches);

    /** Key by its symbol name ("Shift_L", "Control_L", "Return", "4", "period"). */
    void keyDown(const char* keysym, int settleMs = 30);
    void keyUp(const char* keysym, int settleMs = 30);
    /** Types digits, "." and "-" with key presses, then nothing else. */
    void type(const juce::String& text);

    /** Gives the display's keyboard focus to a small window of this connection's own in the
        screen's top-left corner, as a host gives it to its own window after a click. */
    void takeFocus(int settleMs = 30);

    /** Runs the message loop for `ms`, nudging the watched window. */
    void settle(int ms);
    /** Settles until `condition` holds; false after `deadlineMs`, which only a fault reaches (a
        loaded machine may take seconds for a step). */
    bool settleUntil(const std::function<bool()>& condition, int deadlineMs = 10000);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace test
