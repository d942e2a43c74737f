#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace test
{
/** Mouse input for a window on the display (run under Xvfb), handed to the window's peer as the
    display's own events would be, with the left button's flag in the modifier state as the
    display code keeps it.

    The real pointer is parked in the screen's far corner first, away from every test window:
    a real pointer motion or crossing event would carry the display's own button state (none) and
    end a press in progress. */
class PeerMouse
{
public:
    explicit PeerMouse(juce::Component& windowToUse) : window(&windowToUse)
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition(display->totalArea.getBottomRight() - juce::Point<int>(1, 1));
        settle(30);
    }

    ~PeerMouse()
    {
        if (down)
            release(last);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    }

    static bool haveDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    void moveTo(juce::Point<int> screen) { send(screen, down); }
    void press(juce::Point<int> screen)
    {
        send(screen, false);
        send(screen, true);
    }
    /** Moves with the button held, in `steps` even steps from the last position. */
    void dragTo(juce::Point<int> screen, int steps = 1)
    {
        const auto from = last;
        for (int k = 1; k <= steps; ++k)
            send(from + (screen - from) * k / steps, true);
    }
    void release(juce::Point<int> screen) { send(screen, false); }
    void click(juce::Point<int> screen)
    {
        press(screen);
        release(screen);
    }

    /** Runs the message loop, so that the framework's timers (drag images, slides) run. */
    static void settle(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    /** Runs the message loop until `condition` holds; false after `deadlineMs`, which only a fault
        reaches (a loaded machine may take seconds for a step). */
    static bool settleUntil(const std::function<bool()>& condition, juce::uint32 deadlineMs = 10000)
    {
        const auto until = juce::Time::getMillisecondCounter() + deadlineMs;
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            settle(2);
        }
        return true;
    }

    /** Runs the message loop until the desktop's slides and fades have ended (at most ten seconds):
        a dropped drag image fades out in a window of its own, which must be gone before the
        display closes at the end of the run. */
    static void settleAnimations()
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (juce::Desktop::getInstance().getAnimator().isAnimating() && juce::Time::getMillisecondCounter() < until)
            settle(10);
    }

private:
    void send(juce::Point<int> screen, bool buttonDown)
    {
        down = buttonDown;
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        if (peer == nullptr)
            return;
        last = screen;
        auto& mods = juce::ModifierKeys::currentModifiers;
        mods = buttonDown ? mods.withFlags(juce::ModifierKeys::leftButtonModifier) : mods.withoutMouseButtons();
        // Realistic spacing: a press and its release within the double-click limits, timers in between.
        time += 12;
        peer->handleMouseEvent(
            juce::MouseInputSource::InputSourceType::mouse, (screen - window->getScreenPosition()).toFloat(), mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        settle(12);
    }

    /** The window may go while the mouse is held (an editor closed mid-drag). */
    juce::Component::SafePointer<juce::Component> window;
    juce::Point<int> last;
    bool down = false;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace test
