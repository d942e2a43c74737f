#include "framework/ui/DisplayEventPump.h"
#include "plugin/editor/RealInput.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct PressCounter : juce::Component
{
    void mouseDown(const juce::MouseEvent&) override { ++downs; }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    int downs = 0, ups = 0;
};

/** A window's frame timer, as the pump's owners call it. */
struct FrameTick : juce::Timer
{
    FrameTick() { startTimer(16); }
    ~FrameTick() override { stopTimer(); }
    void timerCallback() override { vnt::ui::DisplayEventPump::dispatchQueuedEvents(); }
};

// A query that waits for the display's reply (here the pointer's buttons, as a drag step asks)
// reads every event that came before the reply into Xlib's queue, and nothing tells the run loop
// about them: without a pump a press stays there. A pump called from a frame timer hands it to the
// window within a frame.
TEST(DisplayEventPumpOnScreen, EventsAQueryReadIntoTheQueueReachTheWindow)
{
    test::RealInput input;
    if (!input.isAvailable())
        GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
    for (const bool pumping : {false, true})
    {
        SCOPED_TRACE(pumping ? "with a pump" : "without a pump");
        PressCounter window;
        window.setBounds(300, 300, 200, 100);
        ASSERT_TRUE(test::putOnScreen(window)) << "never viewable";
        input.watch(window);
        input.moveTo(window.getScreenBounds().getCentre());
        auto pump = pumping ? std::make_unique<FrameTick>() : nullptr;

        input.setNudging(false);
        input.press(1, 0);
        juce::ModifierKeys::getCurrentModifiersRealtime();
        if (pumping)
        {
            // Within a frame, however long a loaded machine takes to run one.
            const auto until = juce::Time::getMillisecondCounter() + 10000;
            while (window.downs == 0 && juce::Time::getMillisecondCounter() < until)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        else // nothing is to arrive: a few frames' time shows it does not
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        const int downs = window.downs;
        input.setNudging(true);
        input.release(1, 0);
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (window.ups == 0 && juce::Time::getMillisecondCounter() < until)
            input.settle(2);

        if (pumping)
            EXPECT_EQ(downs, 1);
        else if (downs != 0)
            GTEST_SKIP() << "the display woke the run loop on its own: the press left no queue to pump";
        EXPECT_EQ(window.downs, 1);
        EXPECT_EQ(window.ups, 1);
        window.removeFromDesktop();
        input.settle(20);
    }
}
} // namespace
