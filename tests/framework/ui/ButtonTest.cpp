/*
 * Drives a Button's mouse handlers directly with events from test::mouseEventOn, then checks its
 * state field and how often its onClick and onRightClick callbacks run. A parameter table covers
 * which press runs which action, and whether that happens on press or on release. The other tests
 * cover the hover state, painting only through onPaint, and an onClick that destroys the button
 * inside mouseUp.
 */
#include "framework/ui/Button.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// One row holds the modifier bits for the press, whether the action runs on press, and whether
// onRightClick is set, then the expected counts after the press.
struct PressCase
{
    int mods;
    bool triggerOnMouseDown;
    bool hasRightClickAction;
    int clicksOnPress, rightClicksOnPress;
    int clicksOnRelease, rightClicksOnRelease; // totals after the release
};

class ButtonPress : public ::testing::TestWithParam<PressCase>
{
};

TEST_P(ButtonPress, RunsTheMatchingActionOnce)
{
    const auto& c = GetParam();
    vnt::ui::Button button;
    button.setSize(20, 20);
    button.triggerOnMouseDown = c.triggerOnMouseDown;
    int clicks = 0, rightClicks = 0;
    button.onClick = [&] { ++clicks; };
    if (c.hasRightClickAction)
        button.onRightClick = [&] { ++rightClicks; };

    // The state reads 1 while hovered and 2 while pressed.
    button.mouseEnter(test::mouseEventOn(button, {}));
    EXPECT_EQ(button.state, 1);
    button.mouseDown(test::mouseEventOn(button, juce::ModifierKeys(c.mods)));
    EXPECT_EQ(button.state, 2);
    EXPECT_EQ(clicks, c.clicksOnPress);
    EXPECT_EQ(rightClicks, c.rightClicksOnPress);
    // Released with no buttons held, away from the button (it is not on screen).
    button.mouseUp(
        test::mouseEventOn(button, juce::ModifierKeys(c.mods & ~juce::ModifierKeys::allMouseButtonModifiers)));
    EXPECT_EQ(button.state, 0);
    EXPECT_EQ(clicks, c.clicksOnRelease);
    EXPECT_EQ(rightClicks, c.rightClicksOnRelease);
}

constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// Each row reads as in PressCase. For example, {left | ctrl, true, true, 0, 1, 0, 1} runs
// onRightClick once at the press and nothing more at release. With triggerOnMouseDown false,
// {left, false, true, 0, 0, 1, 0} runs onClick only at release.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonPress,
    ::testing::Values(PressCase{left, true, true, 1, 0, 1, 0}, PressCase{left | shift, true, true, 1, 0, 1, 0},
                      PressCase{right, true, true, 0, 1, 0, 1}, PressCase{left | ctrl, true, true, 0, 1, 0, 1},
                      PressCase{right, true, false, 0, 0, 0, 0}, // no fallback to onClick
                      PressCase{left | ctrl, true, false, 0, 0, 0, 0}, PressCase{left, false, true, 0, 0, 1, 0},
                      PressCase{right, false, true, 0, 0, 0, 1}, PressCase{left | ctrl, false, true, 0, 0, 0, 1}));

TEST(Button, HoverStateFollowsEnterAndExit)
{
    vnt::ui::Button button;
    EXPECT_EQ(button.state, 0);
    button.mouseEnter(test::mouseEventOn(button, {}));
    EXPECT_EQ(button.state, 1);
    button.mouseExit(test::mouseEventOn(button, {}));
    EXPECT_EQ(button.state, 0);
}

TEST(Button, PaintsOnlyThroughItsPaintFunction)
{
    vnt::ui::Button button;
    button.setSize(8, 8);
    juce::Image image(juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g(image);
        button.paintEntireComponent(g, false); // no paint function: nothing drawn
    }
    // The image was cleared to transparent, so alpha 0 at its centre shows nothing was drawn.
    EXPECT_EQ(image.getPixelAt(4, 4).getAlpha(), 0);

    int paints = 0;
    button.onPaint = [&](juce::Graphics& g, vnt::ui::Button& b)
    {
        ++paints;
        EXPECT_EQ(&b, &button);
        g.fillAll(juce::Colours::red);
    };
    {
        juce::Graphics g(image);
        button.paintEntireComponent(g, false);
    }
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(image.getPixelAt(4, 4), juce::Colours::red);
}

TEST(Button, AnActionOnReleaseMayDeleteTheButton)
{
    auto button = std::make_unique<vnt::ui::Button>();
    button->triggerOnMouseDown = false;
    int clicks = 0;
    button->onClick = [&]
    {
        ++clicks;
        button.reset();
    };
    // mouseUp is still called through this pointer while its own action destroys the object,
    // because onClick empties the unique_ptr.
    auto* raw = button.get();
    raw->mouseDown(test::mouseEventOn(*raw, juce::ModifierKeys(left)));
    raw->mouseUp(test::mouseEventOn(*raw, {}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button, nullptr);
}
} // namespace
