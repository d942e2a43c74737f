// A host may hide the plug-in's window instead of closing it (minimised, another tab, a closed
// window that the host keeps): while nobody sees it, the window must cost nothing, on the message
// thread, on its path thread and on the audio thread, and it must come back at once when shown.

#include "EditorTestSupport.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** Curve editors of the display whose 8 ms step runs. */
int steppingCurveEditors(QuorlinthAudioProcessorEditor& editor)
{
    int stepping = 0;
    for (auto& stageEditor : editor.processorEditors.editors)
        for (auto& curveEditor : stageEditor->editors)
            stepping += curveEditor.isTimerRunning() ? 1 : 0;
    return stepping;
}

void settle(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

/** Runs the message loop until `condition` holds or `ms` pass; whether it held. The deadline is
    only for a fault that never comes right: a loaded machine may take seconds for a frame. */
bool settleUntil(const std::function<bool()>& condition, int ms = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        settle(2);
    }
    return true;
}

/** The window inside a host's own component on the display, with the host's audio running. */
struct HostedEditor : ::testing::Test
{
    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;
    juce::Component host;
    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;

    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under Xvfb)";
        processor.prepareToPlay(48000.0, 512);
        audio = std::make_unique<test::RunningAudio>(processor, test::sine(1000.0, 0.25f), 512, true);
        audio->waitForBlocks(5);
        editor = test::openEditor(processor);
        host.setBounds(40, 40, editor->getWidth(), editor->getHeight());
        host.addAndMakeVisible(*editor);
        ASSERT_TRUE(test::putOnScreen(host)) << "the host's window never became viewable";
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            if (editor->isOnDesktop())
                editor->removeFromDesktop();
            host.removeFromDesktop();
            editor.reset();
        }
        audio.reset();
        settle(20);
    }
};

// Hidden in each way a host hides it, the window asks for no curves, the path thread builds none,
// the snapshots are closed so the audio thread makes no rows and no curve editor steps; shown again,
// all of it comes back within a frame or two.
TEST_F(HostedEditor, WhileHiddenNothingWorksForTheDisplayAndItResumesWhenShown)
{
    using Step = std::function<void(HostedEditor&)>;
    struct Case
    {
        const char* name;
        Step prepare, hide, show;
    };
    const Step nothing = [](HostedEditor&) {};
    const Case cases[] = {
        {"the host hides its view", nothing, [](HostedEditor& t) { t.host.setVisible(false); },
         [](HostedEditor& t) { t.host.setVisible(true); }},
        {"the window itself is hidden", nothing, [](HostedEditor& t) { t.editor->setVisible(false); },
         [](HostedEditor& t) { t.editor->setVisible(true); }},
        {"the host takes its view off the display", nothing, [](HostedEditor& t) { t.host.removeFromDesktop(); },
         [](HostedEditor& t) { t.host.addToDesktop(0); }},
        // As a plug-in's view sits in a host's window: a native window of its own inside the host's,
        // which the host unmaps to hide it. The window then stays visible to the framework.
        {"the host unmaps its own window around the view",
         [](HostedEditor& t)
         {
             t.host.removeChildComponent(t.editor.get());
             t.editor->setTopLeftPosition(0, 0);
             t.editor->addToDesktop(0, t.host.getWindowHandle());
             t.editor->setVisible(true);
         },
         [](HostedEditor& t) { t.host.setVisible(false); }, [](HostedEditor& t) { t.host.setVisible(true); }},
    };
    // The shown window reads the selected stage's three snapshots and the one entering it.
    const int shownSnapshots = 4;
    auto& generator = editor->pathGenerator;
    for (const auto& c : cases)
    {
        c.prepare(*this);
        // Shown: the snapshots open and one curve editor steps once the window is on the display.
        ASSERT_TRUE(settleUntil(
            [&] { return test::openSnapshots(processor) == shownSnapshots && steppingCurveEditors(*editor) == 1; }))
            << c.name;

        c.hide(*this);
        // A host's unmapping is asked of the window system only a few times a second.
        EXPECT_TRUE(settleUntil([&] { return test::openSnapshots(processor) == 0; })) << c.name;
        // A build asked for by the last frame before hiding may still be under way.
        EXPECT_TRUE(settleUntil([&] { return !generator.frameRequested.load(); })) << c.name;
        const int builds = generator.getNumBuilds();
        // What must not happen has no event to wait for: a quarter of a second of the window's
        // frames, timers and the audio's blocks pass.
        audio->waitForBlocks(3);
        settle(250);
        EXPECT_EQ(generator.getNumBuilds(), builds) << c.name;
        EXPECT_FALSE(generator.frameRequested.load()) << c.name;
        EXPECT_EQ(test::openSnapshots(processor), 0) << c.name;
        EXPECT_EQ(steppingCurveEditors(*editor), 0) << c.name;

        c.show(*this);
        EXPECT_TRUE(settleUntil([&] { return generator.getNumBuilds() > builds; })) << c.name;
        EXPECT_TRUE(settleUntil(
            [&] { return test::openSnapshots(processor) == shownSnapshots && steppingCurveEditors(*editor) == 1; }))
            << c.name;
    }
}
} // namespace
