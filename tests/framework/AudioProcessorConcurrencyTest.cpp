#include "framework/TestProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Processing, keep-alive, fade requests, re-preparation and host state calls on their own threads
// at once. Run under ThreadSanitizer in CI; here it also checks the output stays finite.
TEST(HostProcessorConcurrency, ProcessingKeepAliveStateAndPreparationOnTheirThreads)
{
    test::RecordingProcessor p(test::smallLayout(), true);
    p.recordParts = false;
    test::FixedPlayHead head;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 480);

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, 480);
            juce::MidiBuffer midi;
            int round = 0;
            while (!stop)
            {
                for (int c = 0; c < 4; ++c)
                    juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 480);
                p.processBlock(buffer, midi);
                if (!std::isfinite(buffer.getMagnitude(0, 480)))
                    finite = false;
                // Pause now and then, long enough for the keep-alive to take over.
                std::this_thread::sleep_for(std::chrono::milliseconds(++round % 100 == 0 ? 230 : 1));
            }
        });

    const auto endTime = juce::Time::getMillisecondCounter() + 1500;
    int i = 0;
    while (juce::Time::getMillisecondCounter() < endTime)
    {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        if (++i % 7 == 0)
            p.fadeState = vnt::AudioProcessor::fadeOut;
        if (i % 13 == 0)
        {
            const juce::SpinLock::ScopedLockType sl(p.pendingStateLock);
            p.pendingState = p.getState();
        }
        test::pumpMessages(5);
    }
    stop = true;
    audio.join();

    // Re-preparation from the host's thread while the keep-alive runs.
    for (int k = 0; k < 5; ++k)
    {
        p.prepareToPlay(44100.0, 256 + 128 * k);
        juce::Thread::sleep(30);
    }
    EXPECT_TRUE(finite);
}
} // namespace
