#include "ChainEdits.h"
#include "EditorTestSupport.h"

#include "plugin/editor/EditorSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
struct ProcessingInstance
{
    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;

    explicit ProcessingInstance(int activeStages)
    {
        auto state = processor.getState();
        state.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", activeStages, nullptr);
        processor.setState(state);
        processor.prepareToPlay(48000.0, 256);
        audio = std::make_unique<test::RunningAudio>(processor, test::sine(440.0, 0.3f), 256);
        audio->waitForBlocks(10);
    }
    ~ProcessingInstance() { audio.reset(); }
};

// The host opens and closes the view 20 times while audio runs; each open window paints, its path
// thread builds, the chain is reordered and stages are selected; each close ends the path thread.
TEST(EditorConcurrency, OpenAndCloseWhileProcessing)
{
    ProcessingInstance instance(3);
    auto& processor = instance.processor;
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        {
            auto editor = test::openEditor(processor);
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(editor->pathGenerator.isThreadRunning());
            for (int frame = 0; frame < 4; ++frame)
            {
                selectStoredColour(processor, (cycle + frame) % 5);
                test::moveToEnd(processor, (cycle + frame) % 3);
                test::paintEditor(*editor);
                juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            }
        }
        EXPECT_EQ(PathGenerator::getNumRunningThreads(), 0) << "cycle " << cycle;
    }
}

// The host prepares the engine again, at one sample rate and then another, on a thread of its own
// while the window paints and its path thread builds: both read the frequency axis, and every axis
// read is one that a preparation set, never the lower limit of one with the upper of another.
TEST(EditorConcurrency, HostPreparationsWhileTheWindowPaintsGiveWholeFrequencyAxes)
{
    QuorlinthAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    const float halfSize = static_cast<float>(processor.engine.fftSize / 2);
    auto editor = test::openEditor(processor);
    ASSERT_NE(editor, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> preparations{0};
    std::thread host(
        [&]
        {
            for (int i = 0; !stop; ++i, ++preparations)
                processor.prepareToPlay(i % 2 == 0 ? 44100.0 : 96000.0, 256);
        });

    // Preparations wait for the message thread now and then, so it paints only every 20 ms and
    // otherwise reads the axis and handles messages; slow builds (sanitizers) get more time.
    int reads = 0, mixed = 0;
    const auto start = juce::Time::getMillisecondCounter();
    auto nextPaint = start;
    while (preparations < 6 && juce::Time::getMillisecondCounter() - start < 20000)
    {
        if (juce::Time::getMillisecondCounter() >= nextPaint)
        {
            test::paintEditor(*editor);
            nextPaint = juce::Time::getMillisecondCounter() + 20;
        }
        for (int i = 0; i < 1000; ++i, ++reads)
        {
            const auto [low, high] = processor.engine.getFrequencyAxis();
            mixed += std::abs(high / low / halfSize - 1.0f) > 1.0e-5f ? 1 : 0;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    stop = true;
    host.join();
    EXPECT_GE(preparations.load(), 2); // both sample rates
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

// The path thread builds without pause while the message thread reorders the chain, changes the
// selection, switches bypass on stages and resets their snapshots (as the stage tabs' bypass button
// does). Stages 3 and 4 are inactive, so only the reader and the resets meet on their snapshots.
TEST(PathGeneratorConcurrency, BuildsAgainstReordersSelectionsAndResets)
{
    ProcessingInstance instance(3);
    auto& processor = instance.processor;
    PathGenerator generator(processor);
    generator.setTransform(juce::AffineTransform::scale(800.0f, 492.0f).translated(0.0f, 74.0f));
    generator.setMinSpacing(2.0f / 800.0f);
    generator.startThread();

    std::atomic<bool> stop{false};
    std::thread painter(
        [&]
        {
            // Stands in for the paint: requests a frame and reads the front paths under the lock.
            while (!stop)
            {
                {
                    const juce::SpinLock::ScopedLockType sl(generator.lock);
                    generator.requestFrame();
                    for (auto& slot : generator.slots)
                        (void)slot.front().getBounds();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    const auto end = juce::Time::getMillisecondCounter() + 1500;
    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        test::moveToEnd(processor, i % 3);
        generator.setSelectedProcessor(i % 7 - 1); // also outside the stages
        auto& idle = *processor.stages[static_cast<size_t>(3 + i % 2)];
        idle.parameters.bypass.setValueWithGesture(static_cast<float>(i % 2));
        idle.parameters.bypass.updateModulatedValue();
        for (auto* snapshot : {&idle.inputSnapshot, &idle.gainSnapshot, &idle.outputSnapshot})
            snapshot->reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    stop = true;
    painter.join();
    generator.stopThread(1000);
    EXPECT_EQ(PathGenerator::getNumRunningThreads(), 0);
}
} // namespace
