/*
 * Prepares the processor at sample rates no device gives (zero, negative, NaN, both infinities,
 * and magnitudes near or past the float limit). It checks that the frequency axis ends and every
 * rendered sample stay finite. It then prepares again at 48 kHz and checks that the output is the
 * input delayed by 2048 samples.
 */
#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int blockSize = 512;

// Seeded with 5, so every call returns the same samples, each within ±0.25.
juce::AudioBuffer<float> noise(int samples)
{
    juce::AudioBuffer<float> buffer(2, samples);
    juce::Random random(5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, 0.5f * (random.nextFloat() - 0.5f));
    return buffer;
}

juce::AudioBuffer<float> render(QuorlinthAudioProcessor& p, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    // The loop steps a whole block at a time, so the input length must be a whole number of
    // blocks, as the 8 and 16 block inputs are. Each part refers to output's own channel memory
    // from start, so processing writes straight into output.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> part(output.getArrayOfWritePointers(), 2, start, blockSize);
        p.processBlock(part, midi);
    }
    return output;
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

class OddSampleRate : public ::testing::TestWithParam<double>
{
};
} // namespace

// A host may pass any number as its sample rate: the instance neither crashes nor outputs anything
// but finite samples, and a later preparation at a real rate makes it an exact delay again.
TEST_P(OddSampleRate, GivesFiniteOutputAndRecoversAtTheNextPreparation)
{
    QuorlinthAudioProcessor p;
    p.prepareToPlay(GetParam(), blockSize);
    p.stopTimer(); // the keep-alive would process between the blocks
    const auto axis = p.engine.getFrequencyAxis();
    EXPECT_TRUE(std::isfinite(axis.low) && std::isfinite(axis.high));
    EXPECT_TRUE(allFinite(render(p, noise(8 * blockSize))));

    p.prepareToPlay(48000.0, blockSize);
    p.stopTimer();
    const auto in = noise(16 * blockSize);
    const auto out = render(p, in);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 2048; i < in.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(out.getSample(c, i) - in.getSample(c, i - 2048)));
    EXPECT_LT(worst, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P(Rates, OddSampleRate,
                         ::testing::Values(0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e9,
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 3.0e38, -3.0e38,
                                           1.0e39)); // beyond single precision
