// The display and the engine's spectra with the host's audio running: the engine makes rows only for
// the snapshots the window shows, so a click on another stage's tab must move them there.

#include "EditorTestSupport.h"
#include "RealInput.h"

#include "plugin/editor/EditorSettings.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Stage = SpectralDynamicsProcessor;

struct StageDisplayEditorWithAudio : ::testing::Test
{
    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;
    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;
    test::RealInput input;

    void SetUp() override
    {
        if (!input.isAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        auto state = processor.getState();
        state.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 2, nullptr);
        processor.setState(state);
        processor.prepareToPlay(48000.0, 512);
        audio = std::make_unique<test::RunningAudio>(processor, test::sine(1000.0, 0.25f));
        audio->waitForBlocks(5);

        editor = test::openEditor(processor);
        editor->setTopLeftPosition(20, 20);
        editor->addToDesktop(0);
        editor->setVisible(true);
        input.watch(*editor);
        ASSERT_TRUE(settleUntil([this] { return everyCurveDrawn(); })) << "no curves within 10 s";
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            editor.reset();
        }
        audio.reset();
        input.settle(20);
    }

    Stage& stage(int i) { return *processor.engine.processors[static_cast<size_t>(i)]; }

    /** Input, gain and output snapshot of stage `i`: open or not. */
    std::vector<bool> openOf(int i)
    {
        auto& s = stage(i);
        return {s.inputSnapshot.isOpen(), s.gainSnapshot.isOpen(), s.outputSnapshot.isOpen()};
    }

    bool settleUntil(const std::function<bool()>& condition, int deadlineMs = 10000)
    {
        return input.settleUntil(condition, deadlineMs);
    }

    /** Whether every curve slot of the display holds an outline. */
    bool everyCurveDrawn()
    {
        const juce::SpinLock::ScopedLockType sl(editor->pathGenerator.lock);
        for (auto& slot : editor->pathGenerator.slots)
            if (slot.front().isEmpty())
                return false;
        return true;
    }
};

TEST_F(StageDisplayEditorWithAudio, ClickingAStageTabMovesTheRowsToThatStage)
{
    const std::vector<bool> all{true, true, true}, none{false, false, false}, outputOnly{false, false, true};
    EXPECT_EQ(getSelectedProcessor(processor), 0);
    EXPECT_TRUE(processor.engine.inputSnapshot.isOpen()); // what enters the first stage
    EXPECT_EQ(openOf(0), all);
    EXPECT_EQ(openOf(1), none);
    EXPECT_TRUE(everyCurveDrawn());

    const auto& secondTab = *editor->processorTabs.container.items[1];
    input.moveTo(secondTab.getScreenBounds().getCentre(), 60);
    input.click();
    // The switch, then two builds of the path thread that started after it: rows of the newly
    // shown stage.
    ASSERT_TRUE(settleUntil([this] { return getSelectedProcessor(processor) == 1; }));
    const int builds = editor->pathGenerator.getNumBuilds();
    EXPECT_TRUE(settleUntil([&] { return editor->pathGenerator.getNumBuilds() >= builds + 2 && everyCurveDrawn(); }));

    EXPECT_EQ(getSelectedProcessor(processor), 1);
    EXPECT_FALSE(processor.engine.inputSnapshot.isOpen());
    EXPECT_EQ(openOf(0), outputOnly); // now what enters the shown stage
    EXPECT_EQ(openOf(1), all);
    EXPECT_TRUE(everyCurveDrawn()); // rows of the newly shown stage arrived within the wait

    editor->removeFromDesktop();
    editor.reset();
    EXPECT_EQ(openOf(0), none);
    EXPECT_EQ(openOf(1), none);
    EXPECT_FALSE(processor.engine.inputSnapshot.isOpen());
}
} // namespace
