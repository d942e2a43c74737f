/*
 * One thread calls processBlock on random four-channel blocks roughly every millisecond. Meanwhile
 * the test thread edits, for about two seconds, the stages' types, nodes, invert and sidechain,
 * the chain order, the limiter and the transform properties. It also round-trips the saved state
 * and pumps the message loop. Only a flag recording any non-finite peak on the first two channels
 * is checked after the audio thread joins.
 */
#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The whole processor with every stage active: the audio thread processes while the message thread
// saves and applies states, edits parameters, reorders the chain, switches the limiter and asks for
// re-preparations with new transform settings. Run under ThreadSanitizer in CI.
TEST(QuorlinthProcessorConcurrency, ProcessingAgainstStateParameterAndChainEdits)
{
    QuorlinthAudioProcessor p;
    {
        auto state = p.getState();
        state.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 5, nullptr);
        p.setState(state);
    }
    p.prepareToPlay(48000.0, 256);

    std::atomic<bool> stop{false};
    // Written only by the audio thread; it is read after join.
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, 256);
            juce::MidiBuffer midi;
            juce::Random random(3);
            while (!stop)
            {
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(c, i, random.nextFloat() - 0.5f);
                p.processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    if (!std::isfinite(buffer.getMagnitude(c, 0, 256)))
                        finite = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    const auto endTime = juce::Time::getMillisecondCounter() + 2000;
    for (int i = 0; juce::Time::getMillisecondCounter() < endTime; ++i)
    {
        // Stage, type, curve and node indices cycle at different periods (5, 6, 7, 16), so the
        // combinations keep shifting.
        auto& stage = *p.stages[static_cast<size_t>(i % 5)];
        stage.parameters.type.setValueWithGesture(static_cast<float>(i % 6));
        stage.parameters.applyTypeDefaults();
        stage.parameters.curves[static_cast<size_t>(i % 7)].nodes[static_cast<size_t>(i % 16)].on.setValueWithGesture(
            static_cast<float>(i % 2));
        stage.parameters.invert.setValueWithGesture(static_cast<float>(i % 3 == 0));
        stage.parameters.sidechain.setValueWithGesture(static_cast<float>(i % 4 == 0));

        {
            // The engine's spin lock is held while a processor is moved and the chain re-sorted;
            // listeners are told after the lock is released.
            const juce::SpinLock::ScopedLockType sl(p.engine.lock);
            p.engine.processors[static_cast<size_t>(i % 5)]->position = 10.0f;
            p.engine.sortProcessors();
        }
        p.engine.listeners.call([](auto& l) { l.chainChanged(); });

        if (i % 5 == 0)
            p.properties.setProperty("limiter", i % 10 == 0, nullptr);
        if (i % 9 == 0)
        {
            p.properties.setProperty("fftorder", 9 + i % 4, nullptr);
            p.properties.setProperty("overlaporder", 4 << (i % 3), nullptr);
            // The new transform properties come with a fade-out, which is meant to lead to a
            // re-preparation while blocks keep arriving.
            p.fadeState = vnt::AudioProcessor::fadeOut;
        }
        if (i % 4 == 0)
        {
            juce::MemoryBlock block;
            p.getStateInformation(block);
            p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        }
        // Running the dispatch loop for 5 ms delivers the asynchronous messages the edits queued.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite);
}
} // namespace
