#pragma once

#include "framework/dsp/Stft.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"
#include "support/StateHolderProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace stagetest
{
using Type = SpectralDynamicsProcessor::Type;

/** A state holder with every parameter of the plug-in (p0 … p4 and the transform's). */
inline std::unique_ptr<test::StateHolderProcessor> makeHolder()
{
    return std::make_unique<test::StateHolderProcessor>(QuorlinthAudioProcessor::createParameterLayout());
}

/** A logarithmic frequency axis like the transform engine's. */
inline juce::NormalisableRange<float> logRange(float start, float end)
{
    return {start, end, vnt::dsp::logFrequencyFrom0to1, vnt::dsp::logFrequencyTo0to1, {}};
}

/** Proportion of f on a logarithmic axis from start to end. */
inline float logPosition(float start, float end, float f)
{
    return static_cast<float>(std::log10(static_cast<double>(f) / start) /
                              std::log10(static_cast<double>(end) / start));
}

inline vnt::ProcessSpec makeSpec(double sampleRate, int fftOrder, int hopOrder, int channels = 2)
{
    vnt::ProcessSpec spec;
    spec.sampleRate = sampleRate;
    spec.blockSize = 512;
    spec.numChannels = channels;
    spec.fftOrder = fftOrder;
    spec.hopOrder = hopOrder;
    return spec;
}

inline void setType(SpectralDynamicsProcessor& stage, Type type)
{
    stage.parameters.type.setValueWithGesture(static_cast<float>(static_cast<int>(type)));
    stage.parameters.updateAll();
}

inline void setSwitch(SpectralDynamicsProcessor& stage, vnt::Parameter<bool>& parameter, bool on)
{
    parameter.setValueWithGesture(on ? 1.0f : 0.0f);
    stage.parameters.updateAll();
}

/** Channels of N + 2 floats, the transform engine's spectrum layout, with a block over them. */
struct SpectrumBuffer
{
    SpectrumBuffer(int channels, int numBins)
        : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(2 * numBins)))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }

    juce::dsp::AudioBlock<float> block()
    {
        return {pointers.data(), pointers.size(), data.empty() ? 0 : data[0].size()};
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

/** Opens the snapshots as a display does: the stage makes rows only for open ones. */
inline void openSnapshots(SpectralDynamicsProcessor& stage)
{
    for (auto* snapshot : {&stage.inputSnapshot, &stage.gainSnapshot, &stage.outputSnapshot})
        if (!snapshot->isOpen())
            snapshot->fetch();
}

/** Runs one frame through `stage.process`, with a sidechain when `sidechain` is not null, with the
    stage's snapshots open. */
inline void processFrame(SpectralDynamicsProcessor& stage, SpectrumBuffer& main, SpectrumBuffer* sidechain)
{
    openSnapshots(stage);
    auto mainBlock = main.block();
    const juce::dsp::AudioBlock<float> sideBlock =
        sidechain != nullptr ? sidechain->block() : juce::dsp::AudioBlock<float>();
    vnt::ProcessContext context(static_cast<int>(main.data.size()), static_cast<int>(mainBlock.getNumSamples()),
                                mainBlock, sideBlock);
    stage.process(context);
}

/** Noise whose bin levels spread evenly over -120 … 0 dB (relative to N), with random phases. */
inline void fillNoise(SpectrumBuffer& buffer, juce::Random& random, int fftSize)
{
    for (auto& channel : buffer.data)
        for (size_t k = 0; k + 1 < channel.size(); k += 2)
        {
            const float magnitude = static_cast<float>(fftSize) * std::pow(10.0f, -6.0f * random.nextFloat());
            const float phase = juce::MathConstants<float>::twoPi * random.nextFloat();
            channel[k] = magnitude * std::cos(phase);
            channel[k + 1] = magnitude * std::sin(phase);
        }
}
} // namespace stagetest
