#pragma once

#include <juce_dsp/juce_dsp.h>

namespace vnt
{
/** The audio of one processing call. `replacing` refers to `main`, so a context is built in place
    and never copied. */
struct ProcessContext
{
    ProcessContext(int channels, int samples, juce::dsp::AudioBlock<float> mainBlock,
                   juce::dsp::AudioBlock<float> sidechainBlock) noexcept
        : numChannels(channels), numSamples(samples), main(mainBlock), sidechain(sidechainBlock), replacing(main)
    {
    }
    ProcessContext(const ProcessContext&) = delete;
    ProcessContext& operator=(const ProcessContext&) = delete;

    /** A sidechain is present when its block is as long as the main block. */
    bool hasSidechain() const noexcept { return sidechain.getNumSamples() == main.getNumSamples(); }

    int numChannels;
    int numSamples;
    /** Whether this frame's spectra may be shown: the engine clears it for every frame of a block
        but the last, since a display only ever fetches the newest one. */
    bool snapshotRows = true;
    juce::dsp::AudioBlock<float> main;
    juce::dsp::AudioBlock<float> sidechain;
    juce::dsp::ProcessContextReplacing<float> replacing;
};
} // namespace vnt
