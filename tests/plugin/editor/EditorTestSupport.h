#pragma once

#include "plugin/editor/QuorlinthAudioProcessorEditor.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace test
{
/** A host's audio thread: calls processBlock with stereo blocks from `source` until destroyed.
    With `realTime` set it keeps to the blocks' duration, else it runs about five times faster. */
class RunningAudio
{
public:
    using Source = std::function<void(juce::AudioBuffer<float>&)>;

    RunningAudio(juce::AudioProcessor& processor, Source source, int blockSize = 512, bool realTime = false,
                 double sampleRate = 48000.0)
        : thread(
              [this, &processor, source = std::move(source), blockSize, realTime, sampleRate]
              {
                  juce::AudioBuffer<float> buffer(2, blockSize);
                  juce::MidiBuffer midi;
                  const auto blockTime = std::chrono::duration<double>(blockSize / sampleRate);
                  auto next = std::chrono::steady_clock::now();
                  while (!stop)
                  {
                      source(buffer);
                      const auto start = std::chrono::steady_clock::now();
                      processor.processBlock(buffer, midi);
                      processNanos +=
                          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                              .count();
                      ++blocks;
                      if (realTime)
                      {
                          next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
                          std::this_thread::sleep_until(next);
                      }
                      else
                          std::this_thread::sleep_for(blockTime / 5);
                  }
              })
    {
    }

    ~RunningAudio()
    {
        stop = true;
        thread.join();
    }

    /** Waits until at least `count` more blocks went through. */
    void waitForBlocks(int count)
    {
        const int target = blocks + count;
        while (blocks < target)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::atomic<int> blocks{0};
    /** Time spent inside processBlock, for measurements. */
    std::atomic<long long> processNanos{0};

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

/** A sine of `frequency` Hz at amplitude `gain` on both channels, continuous across blocks. */
inline RunningAudio::Source sine(double frequency, float gain, double sampleRate = 48000.0)
{
    auto phase = std::make_shared<double>(0.0);
    return [phase, frequency, gain, sampleRate](juce::AudioBuffer<float>& buffer)
    {
        const double step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = gain * static_cast<float>(std::sin(*phase));
            *phase = std::fmod(*phase + step, juce::MathConstants<double>::twoPi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample(c, i, v);
        }
    };
}

/** The samples of an audio file, looped, on both channels (a mono file on both). */
inline RunningAudio::Source fileLoop(const juce::AudioBuffer<float>& samples)
{
    auto position = std::make_shared<int>(0);
    return [position, &samples](juce::AudioBuffer<float>& buffer)
    {
        const int length = samples.getNumSamples();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample(c, i, samples.getSample(std::min(c, samples.getNumChannels() - 1), *position));
            *position = (*position + 1) % length;
        }
    };
}

/** Reads a whole audio file; an empty buffer when it cannot. */
inline juce::AudioBuffer<float> readAudioFile(const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    juce::AudioBuffer<float> samples(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&samples, 0, samples.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return samples;
}

inline std::unique_ptr<QuorlinthAudioProcessorEditor> openEditor(QuorlinthAudioProcessor& processor)
{
    return std::unique_ptr<QuorlinthAudioProcessorEditor>(
        dynamic_cast<QuorlinthAudioProcessorEditor*>(processor.createEditor()));
}

/** One frame of the whole window as the host would see it. */
inline juce::Image paintEditor(QuorlinthAudioProcessorEditor& editor)
{
    juce::Image image(juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g(image);
    editor.paintEntireComponent(g, true);
    return image;
}

/** Paints frame after frame for `ms` milliseconds, about every 16 ms as the window's timer does,
    so that the path generator builds and its levels settle; returns the last frame. */
inline juce::Image paintFor(QuorlinthAudioProcessorEditor& editor, int ms)
{
    juce::Image frame;
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    do
    {
        frame = paintEditor(editor);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(16);
    } while (juce::Time::getMillisecondCounter() < end);
    return paintEditor(editor);
}
/** Waits on this thread until `condition` holds or `deadlineMs` has passed; whether it holds. For
    another thread's work, which a loaded machine may delay by seconds. */
inline bool waitUntil(const std::function<bool()>& condition, int deadlineMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Paints frame after frame, as paintFor does, until `condition` holds after a frame or
    `deadlineMs` has passed; returns the last frame. For what the path thread and the smoothing
    reach in their own time, which a loaded machine stretches. */
inline juce::Image paintUntil(QuorlinthAudioProcessorEditor& editor, const std::function<bool()>& condition,
                              int deadlineMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(deadlineMs);
    auto frame = paintEditor(editor);
    while (!condition() && juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(16);
        frame = paintEditor(editor);
    }
    return frame;
}

/** Whether every curve slot of the display holds an outline. */
inline bool everyCurveBuilt(QuorlinthAudioProcessorEditor& editor)
{
    const juce::SpinLock::ScopedLockType sl(editor.pathGenerator.lock);
    for (auto& slot : editor.pathGenerator.slots)
        if (slot.front().isEmpty())
            return false;
    return true;
}

/** The display snapshots that a reader holds open: the chain's input and output and every stage's. */
inline int openSnapshots(QuorlinthAudioProcessor& processor)
{
    int open = (processor.engine.inputSnapshot.isOpen() ? 1 : 0) + (processor.engine.outputSnapshot.isOpen() ? 1 : 0);
    for (auto& stage : processor.stages)
        for (auto* snapshot : {&stage->inputSnapshot, &stage->gainSnapshot, &stage->outputSnapshot})
            open += snapshot->isOpen() ? 1 : 0;
    return open;
}
} // namespace test
