#include "framework/TestProcessor.h"

#include "framework/ui/Button.h"
#include "support/OnScreen.h"
#include "support/PeerMouse.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// These tests put a window on a real display (run the binary under Xvfb) and move the pointer
// with the desktop, so the fade sees what a user's pointer would make it see.
namespace
{
using test::PeerMouse;

/** A window holding a button on the left and another component on the right, 100 × 100 each. */
struct Window
{
    Window()
    {
        content.setBounds(200, 200, 200, 100);
        content.addAndMakeVisible(button);
        content.addAndMakeVisible(other);
        button.setBounds(0, 0, 100, 100);
        other.setBounds(100, 0, 100, 100);
        onScreen = test::putOnScreen(content);
        movePointerTo(away); // also where the framework last saw the pointer, whatever ran before
    }
    ~Window()
    {
        content.removeFromDesktop();
        test::pumpMessages(20);
    }

    void setButtonTimings(float framesPerSecond, float fadeInMs, float fadeOutMs)
    {
        button.animator.framesPerSecond = framesPerSecond;
        button.animator.fadeInMs = fadeInMs;
        button.animator.fadeOutMs = fadeOutMs;
        button.animator.enabled = true;
    }

    /** Runs the message loop and collects each new fade value until `done` or ten seconds (a fault;
        a loaded machine may stretch the steps). */
    template <typename Done> std::vector<float> watchSteps(Done done)
    {
        std::vector<float> steps;
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        float last = button.animator.value;
        while (!done() && juce::Time::getMillisecondCounter() < until)
        {
            test::pumpMessages(1);
            if (button.animator.value != last)
                steps.push_back(last = button.animator.value);
        }
        return steps;
    }

    juce::Point<int> centreOf(const juce::Component& c) const { return c.getScreenBounds().getCentre(); }

    /** Moves the pointer, which the fade reads back from the display, and tells the window's peer
        of the move as the display's own motion event would. That event comes back on the
        framework's connection to the display while it waits for the reply of its own pointer query,
        and then sits in Xlib's queue until something else arrives: nothing else does on an idle
        Xvfb, so the test hands it over itself, with the buttons currently held. */
    void movePointerTo(juce::Point<int> p)
    {
        juce::Desktop::setMousePosition(p);
        ASSERT_EQ(juce::Desktop::getMousePosition(), p);
        auto* peer = content.getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               (p - content.getScreenPosition()).toFloat(), juce::ModifierKeys::currentModifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    const juce::Point<int> away{900, 900};
    bool onScreen = false;
    juce::Component content;
    vnt::ui::Button button;
    juce::Component other;
};

struct FadeCase
{
    float framesPerSecond, fadeInMs, fadeOutMs;
    size_t stepsIn, stepsOut;
};

class AnimatorFade : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P(AnimatorFade, RisesAndFallsInWholeTimerSteps)
{
    if (!PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    const auto& c = GetParam();
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    w.setButtonTimings(c.framesPerSecond, c.fadeInMs, c.fadeOutMs);
    EXPECT_FALSE(w.button.animator.isTimerRunning()); // at rest no timer runs

    w.movePointerTo(w.centreOf(w.button));
    const auto in = w.watchSteps([&] { return w.button.animator.value >= 1.0f; });
    ASSERT_EQ(in.size(), c.stepsIn);
    const float period = static_cast<float>(w.button.animator.getTimerInterval());
    EXPECT_EQ(period, 16.0f);
    for (size_t i = 0; i + 1 < in.size(); ++i)
        EXPECT_NEAR(in[i], static_cast<float>(i + 1) * period / c.fadeInMs, 1.0e-5f);
    EXPECT_EQ(in.back(), 1.0f);

    // Sitting at 1 the timer keeps going, to notice the pointer leaving.
    test::pumpMessages(60);
    EXPECT_TRUE(w.button.animator.isTimerRunning());
    EXPECT_EQ(w.button.animator.value, 1.0f);

    w.movePointerTo(w.away);
    const auto out = w.watchSteps([&] { return !w.button.animator.isTimerRunning(); });
    ASSERT_EQ(out.size(), c.stepsOut);
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_FALSE(w.button.animator.isTimerRunning());
}

INSTANTIATE_TEST_SUITE_P(Timings, AnimatorFade,
                         ::testing::Values(FadeCase{60.0f, 60.0f, 150.0f, 4, 10},   // the buttons' fade
                                           FadeCase{60.0f, 100.0f, 100.0f, 7, 7})); // the defaults

TEST(Animator, NotEnabledItNeverStarts)
{
    if (!PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    w.movePointerTo(w.centreOf(w.button));
    test::pumpMessages(100);
    EXPECT_FALSE(w.button.animator.isTimerRunning());
    EXPECT_EQ(w.button.animator.value, 0.0f);
}

TEST(Animator, BrushingPastLeavesNoTimerRunning)
{
    if (!PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    w.setButtonTimings(60.0f, 60.0f, 150.0f);
    w.movePointerTo(w.centreOf(w.button));
    EXPECT_TRUE(w.button.animator.isTimerRunning());
    w.movePointerTo(w.away); // gone before the first step
    test::pumpMessages(100);
    EXPECT_EQ(w.button.animator.value, 0.0f);
    EXPECT_FALSE(w.button.animator.isTimerRunning());
}

class AnimatorPassingOver : public ::testing::TestWithParam<bool>
{
};

TEST_P(AnimatorPassingOver, LightsOnlyWhenNoOtherComponentIsBeingDragged)
{
    if (!PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    const bool dragElsewhere = GetParam();
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    w.setButtonTimings(60.0f, 60.0f, 150.0f);
    auto* peer = w.content.getPeer();
    ASSERT_NE(peer, nullptr);

    const auto press = [&](juce::ModifierKeys buttons)
    {
        // The peer takes the button flags from the call, the keyboard ones from currentModifiers.
        juce::ModifierKeys::currentModifiers = buttons;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               w.other.getBounds().getCentre().toFloat(), buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
        test::pumpMessages(20);
    };

    w.movePointerTo(w.centreOf(w.other));
    test::pumpMessages(50);
    if (dragElsewhere)
        press(juce::ModifierKeys::leftButtonModifier);

    w.movePointerTo(w.centreOf(w.button));
    test::pumpMessages(50);
    // During a drag the framework sends the button no entry, but its fade may still be running
    // (lit just before the drag began): start it as that entry did.
    if (!w.button.animator.isTimerRunning())
        w.button.animator.mouseEnter(test::mouseEventOn(w.button, juce::ModifierKeys::currentModifiers));
    if (dragElsewhere) // nothing is to light up: the fade's time (60 ms) and then some pass
        test::pumpMessages(120);
    else // lit in whole timer steps, however slowly a loaded machine runs them
        test::runMessagesUntil([&] { return w.button.animator.value >= 1.0f; });

    if (dragElsewhere)
    {
        EXPECT_EQ(w.button.animator.value, 0.0f);
        press({});
    }
    else
        EXPECT_EQ(w.button.animator.value, 1.0f);
    juce::ModifierKeys::currentModifiers = {};
}

INSTANTIATE_TEST_SUITE_P(Drag, AnimatorPassingOver, ::testing::Bool());
} // namespace
