#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace test
{
/** A host's audio thread: stereo blocks of 512 samples of quiet noise through the processor, one
    parameter automated along a slow sine, a short sleep between blocks. Counts the blocks and
    notes whether any output was not finite. Stops and joins when destroyed or at `stop`. */
class AutomatedAudio
{
public:
    AutomatedAudio(juce::AudioProcessor& processor, juce::AudioProcessorParameter& automated, int seed,
                   std::chrono::milliseconds pause)
        : thread([this, &processor, &automated, seed, pause] { run(processor, automated, seed, pause); })
    {
    }

    ~AutomatedAudio() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};

private:
    void run(juce::AudioProcessor& processor, juce::AudioProcessorParameter& automated, int seed,
             std::chrono::milliseconds pause)
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        juce::Random random(seed);
        for (int i = 0; !stopping; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 512; ++k)
                    buffer.setSample(c, k, 0.2f * (random.nextFloat() - 0.5f));
            automated.setValueNotifyingHost(0.5f + 0.4f * std::sin(0.05f * static_cast<float>(i)));
            processor.processBlock(buffer, midi);
            if (!std::isfinite(buffer.getMagnitude(0, 512)))
                finite = false;
            ++blocks;
            std::this_thread::sleep_for(pause);
        }
    }

    std::atomic<bool> stopping{false};
    std::thread thread;
};
} // namespace test
