/*
 * Test helpers for the framework's processor: a small parameter layout, a processor that records
 * what its engine is given, a play head that reports a fixed position and a way to pump the
 * message loop. RecordingProcessor leaves the audio untouched. Instead it counts prepare and
 * process calls and keeps the last spec, channel count, sidechain and bypass state for tests to
 * inspect.
 */
#pragma once

#include "framework/AudioProcessor.h"
#include "framework/parameters/ParameterFactory.h"

#include <atomic>
#include <vector>

namespace test
{
/** A handful of parameters of every kind the framework makes. */
inline juce::AudioProcessorValueTreeState::ParameterLayout smallLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Integer parameter with range 8 to 17, starting at 12; the other entries likewise give min,
    // max, default or the default choice index.
    vnt::addMetaIntParameter(layout, "i", 8, 17, 12);
    vnt::addFloatParameter(layout, "f", 0.0f, 1.0f, 0.5f);
    vnt::addFloatParameter(layout, "q", 1.0f, 10.0f, 2.0f);
    vnt::addBoolParameter(layout, "b", false);
    vnt::addChoiceParameter(layout, "t", {"A", "B", "C", "D", "E", "F"}, 0);
    return layout;
}

/** A host processor whose engine passes audio through and records the sizes it was given. */
class RecordingProcessor : public vnt::AudioProcessor
{
public:
    explicit RecordingProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout = smallLayout(),
                                bool keepAlive = false)
        : vnt::AudioProcessor(std::move(layout)), wantsKeepAlive(keepAlive)
    {
        // The capacity check in process stops recording once 1024 sizes are stored, so the audio
        // callback never makes the vector reallocate.
        partSizes.reserve(1024);
    }
    ~RecordingProcessor() override
    {
        stopTimer();
        keepAliveEnabled = false;
        // Taking and releasing the base's processing lock waits for any process call that holds
        // it, before the members it writes are destroyed.
        const juce::SpinLock::ScopedLockType sl(processingLock);
    }

    void prepare(vnt::ProcessSpec s) override
    {
        lastSpec = s;
        ++prepareCount;
        // Keep-alive starts only when the processor was built with keepAlive set, and it restarts
        // on every prepare.
        if (wantsKeepAlive)
        {
            keepAliveEnabled = true;
            restartKeepAlive();
        }
    }

    void process(vnt::ProcessContext& context) override
    {
        ++processCount;
        if (recordParts && partSizes.size() < partSizes.capacity())
            partSizes.push_back(context.numSamples);
        lastHadSidechain = context.hasSidechain();
        lastChannels = context.numChannels;
        lastBypassed = hostBypassed;
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    using vnt::AudioProcessor::applyPendingState;

    const bool wantsKeepAlive;
    vnt::ProcessSpec lastSpec;
    // The counters are atomic because the audio thread increments them while test code reads them.
    std::atomic<int> prepareCount{0};
    std::atomic<int> processCount{0};
    bool recordParts = true;
    std::vector<int> partSizes;
    bool lastHadSidechain = false;
    int lastChannels = 0;
    std::atomic<bool> lastBypassed{false};
};

/** A play head reporting a fixed position and tempo. */
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setPpqPosition(ppq);
        info.setBpm(bpm);
        return info;
    }
    double ppq = 0.0;
    double bpm = 120.0;
};

/** Lets posted calls (such as a state application after a fade-out) run. */
inline void pumpMessages(int ms = 20)
{
    // Runs the message loop for the given milliseconds so that calls posted to it are carried out
    // before the test checks their effects.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
} // namespace test
