/*
 * Counts the prepare and process calls it gets and keeps the last spec, block size, channel count
 * and sidechain flag, so a test can check what a chain handed each stage. Its id is "p" plus its
 * number, e.g. 2 gives "p2".
 */
#pragma once

#include "framework/Processor.h"

#include <vector>

namespace test
{
/** A chain stage that records how it is prepared and run and scales what it processes by `gain`. */
class TestStage : public vnt::Processor
{
public:
    TestStage(vnt::AudioProcessorStateHolder* holderToUse, int number)
        : vnt::Processor(holderToUse, "p" + juce::String(number), "Spectral Processor " + juce::String(number),
                         nullptr),
          index(number)
    {
    }

    void prepare(vnt::ProcessSpec spec) override
    {
        lastSpec = spec;
        ++prepareCount;
    }

    void process(vnt::ProcessContext& context) override
    {
        ++processCount;
        lastSamples = context.numSamples;
        lastChannels = context.numChannels;
        lastHadSidechain = context.hasSidechain();
        if (runOrder != nullptr)
            runOrder->push_back(index);
        // At the default gain of 1 the buffer is left untouched.
        if (gain != 1.0f)
            context.main.multiplyBy(gain);
    }

    const int index;
    float gain = 1.0f;
    // Null unless a test hands several stages one vector; each process call then appends this
    // stage's index, giving the run order.
    std::vector<int>* runOrder = nullptr;
    vnt::ProcessSpec lastSpec;
    int prepareCount = 0;
    int processCount = 0;
    int lastSamples = 0;
    int lastChannels = 0;
    bool lastHadSidechain = false;
};
} // namespace test
