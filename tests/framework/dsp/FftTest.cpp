/*
 * Checks the real FFT wrapper two ways. A forward and backward pass over random input must give
 * the input scaled by the size, within 1e-5 after dividing. A forward pass of a DC offset plus one
 * cosine plus a Nyquist alternation must put each part where the packed layout says.
 */
#include "framework/dsp/Fft.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Forward then backward multiplies by N, for sizes with and without a separate work area.
TEST(Fft, RoundTripMultipliesByTheSize)
{
    for (int size : {256, 4096, 8192, 131072})
    {
        juce::AudioBuffer<float> buffers;
        buffers.setSize(3, size);
        float* input = buffers.getWritePointer(0);
        float* spectrum = buffers.getWritePointer(1);
        float* output = buffers.getWritePointer(2);
        // Seeding with the size makes each size's input the same on every run.
        juce::Random random(size);
        for (int i = 0; i < size; ++i)
            input[i] = random.nextFloat() * 2.0f - 1.0f;

        vnt::dsp::Fft fft(size);
        fft.forward(input, spectrum);
        fft.backward(spectrum, output);

        double maxError = 0.0;
        for (int i = 0; i < size; ++i)
            maxError = std::max(maxError, std::abs(output[i] / static_cast<double>(size) - input[i]));
        EXPECT_LT(maxError, 1.0e-5) << "size " << size;
    }
}

// The ordered layout: DC and Nyquist first, then bin k as (re, im) at 2k, 2k + 1.
TEST(Fft, OrderedLayoutPlacesBinsInPairs)
{
    const int size = 4096;
    const int bin = 37;
    juce::AudioBuffer<float> buffers;
    buffers.setSize(2, size);
    float* input = buffers.getWritePointer(0);
    float* spectrum = buffers.getWritePointer(1);
    for (int i = 0; i < size; ++i)
        input[i] = 0.25f + std::cos(2.0 * juce::MathConstants<double>::pi * bin * i / size) + ((i & 1) ? -0.5f : 0.5f);

    vnt::dsp::Fft(size).forward(input, spectrum);
    // At size 4096, the DC of 0.25 gives 1024 in slot 0 and the ±0.5 alternation gives 2048 at
    // Nyquist in slot 1. The unit cosine gives N/2 = 2048 as the real part of bin 37, in slot 74.
    EXPECT_NEAR(spectrum[0], 0.25f * size, 1.0e-2);
    EXPECT_NEAR(spectrum[1], 0.5f * size, 1.0e-2);
    EXPECT_NEAR(spectrum[2 * bin], 0.5f * size, 1.0e-2);
    EXPECT_NEAR(spectrum[2 * bin + 1], 0.0f, 1.0e-2);
    EXPECT_NEAR(spectrum[2 * (bin + 1)], 0.0f, 1.0e-2);
}
