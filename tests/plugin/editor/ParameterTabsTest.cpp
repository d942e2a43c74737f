#include "ChainEdits.h"
#include "EditorTestSupport.h"
#include "framework/TestProcessor.h"

#include "plugin/editor/EditorSettings.h"

#include <gtest/gtest.h>

namespace
{
/** The curve each stage editor shows, -1 for none, -2 for more than one. */
std::vector<int> shownCurves(const ProcessorEditors& editors)
{
    std::vector<int> shown;
    for (const auto& stageEditor : editors.editors)
    {
        int found = -1;
        for (size_t c = 0; c < stageEditor->editors.size(); ++c)
            if (stageEditor->editors[c].isVisible())
                found = found == -1 ? static_cast<int>(c) : -2;
        shown.push_back(found);
    }
    return shown;
}

TEST(CurveTabs, WidthsFollowTheRowWidth)
{
    QuorlinthAudioProcessor processor;
    ParameterTabs tabs(processor, nullptr);
    struct Case
    {
        int width, height;
        std::array<int, 7> x, widths;
        int y, tabHeight;
    };
    const Case cases[] = {
        {800, 34, {0, 80, 194, 308, 492, 606, 720}, {80, 114, 114, 184, 114, 114, 80}, 4, 30},
        {70, 34, {0, 7, 17, 27, 43, 53, 63}, {7, 10, 10, 16, 10, 10, 7}, 4, 30},
        {801, 16, {0, 80, 194, 308, 493, 607, 721}, {80, 114, 114, 185, 114, 114, 80}, 4, 12},
        {5, 3, {0, 0, 0, 0, 5, 5, 5}, {0, 0, 0, 5, 0, 0, 0}, 4, 0},
    };
    for (const auto& c : cases)
    {
        tabs.setSize(c.width, c.height);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(tabs.tabs[i].getBounds(), juce::Rectangle<int>(c.x[i], c.y, c.widths[i], c.tabHeight))
                << c.width << " px, tab " << i;
    }
}

TEST(CurveTabs, PaintTheAccentStripAndTheSelectedTab)
{
    QuorlinthAudioProcessor processor;
    setAccentColour(processor, juce::Colour(0xff3080c0u));
    setSelectedCurve(processor, 5);
    ParameterTabs tabs(processor, nullptr);
    tabs.setSize(800, 34);
    const auto image = tabs.createComponentSnapshot(tabs.getLocalBounds());
    const auto fill = juce::Colour(0xff3080c0u).withBrightness(0.8f);
    EXPECT_EQ(image.getPixelAt(400, 1), fill);         // the strip
    EXPECT_EQ(image.getPixelAt(610, 8), fill);         // inside "Release", clear of its name
    EXPECT_EQ(image.getPixelAt(300, 8).getAlpha(), 0); // unselected tabs leave the display's glow through
}

/** The whole window on the X display, with audio running, three active stages and the second
    one selected, so that two stage editors are hidden. */
struct CurveTabsOnScreen : ::testing::Test
{
    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;
    std::unique_ptr<QuorlinthAudioProcessorEditor> window;

    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under Xvfb)";
        test::applySelections(processor, 3, 1, {});
        processor.prepareToPlay(48000.0, 512);
        audio = std::make_unique<test::RunningAudio>(processor, test::sine(1000.0, 0.25f));
        audio->waitForBlocks(5);
        window = test::openEditor(processor);
        window->setTopLeftPosition(100, 100);
        window->addToDesktop(0);
        window->setVisible(true);
        test::pumpMessages(150);
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->removeFromDesktop();
        window.reset();
        audio.reset();
        juce::ModifierKeys::currentModifiers = {};
        test::pumpMessages(20);
    }

    /** A left click at the centre of `target`, delivered as the display's events would be. */
    void click(const juce::Component& target)
    {
        auto* peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        const auto position = window->getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
        juce::Desktop::setMousePosition(window->localPointToGlobal(position.toInt()));
        auto time = juce::Time::currentTimeMillis();
        const auto send = [&](juce::ModifierKeys buttons)
        {
            // The peer takes the buttons from the call and the keyboard keys from currentModifiers.
            juce::ModifierKeys::currentModifiers = buttons;
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time);
            time += 60;
            test::pumpMessages(30);
        };
        send({});
        send(juce::ModifierKeys::leftButtonModifier);
        send({});
    }
};

TEST_F(CurveTabsOnScreen, ClickingATabSelectsItsCurveInEveryStageEditor)
{
    auto& editors = window->processorEditors;
    ASSERT_EQ(editors.editors.size(), 3u);
    ASSERT_TRUE(editors.editors[1]->isVisible());

    // Without a stored selection the row opens on "Threshold", and writes it.
    EXPECT_EQ(processor.properties.getProperty("sel_cur"), juce::var(3));
    EXPECT_EQ(shownCurves(editors), std::vector<int>(3, 3));

    for (const int tab : {0, 6, 2, 2, 5})
    {
        click(window->parameterTabs.tabs[static_cast<size_t>(tab)]);
        EXPECT_EQ(processor.properties.getProperty("sel_cur"), juce::var(tab)) << tab;
        EXPECT_EQ(shownCurves(editors), std::vector<int>(3, tab)) << tab;
        EXPECT_EQ(editors.editors[1]->isVisible(), true);
    }

    // Stage editors built later start on the selected curve too.
    test::addStage(processor);
    EXPECT_EQ(shownCurves(editors), std::vector<int>(4, 5));
}
} // namespace
