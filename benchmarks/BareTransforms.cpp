/*
 * Times the bare transform pair. The constructor fills each channel with seeded noise. run() then
 * does a forward transform into the spectra buffer and a backward one into the outputs buffer, for
 * each channel and frame.
 */
#include "BareTransforms.h"

#include <benchmark/benchmark.h>

#include <chrono>

BareTransforms::BareTransforms(int fftSize, int numChannels) : fft(fftSize)
{
    // Sized with setSize(), which keeps every channel aligned for pffft.
    frames.setSize(numChannels, fftSize);
    outputs.setSize(numChannels, fftSize);
    spectra.setSize(numChannels, fftSize + 2);
    juce::Random random(2);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < fftSize; ++i)
            frames.setSample(c, i, random.nextFloat() - 0.5f);
}

double BareTransforms::run(long long frameCount)
{
    const auto start = std::chrono::steady_clock::now();
    for (long long f = 0; f < frameCount; ++f)
        for (int c = 0; c < frames.getNumChannels(); ++c)
        {
            fft.forward(frames.getReadPointer(c), spectra.getWritePointer(c));
            fft.backward(spectra.getReadPointer(c), outputs.getWritePointer(c));
        }
    // Keeps the compiler from dropping the transforms, whose results are otherwise never read.
    benchmark::DoNotOptimize(outputs.getReadPointer(0));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
