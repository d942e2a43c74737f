#pragma once

#include "framework/dsp/Fft.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The yardstick of every benchmark here: the forward and backward pffft transforms that the
    engine performs for a number of frames, on frames of noise, without anything around them. */
class BareTransforms
{
public:
    BareTransforms(int fftSize, int numChannels);

    /** Runs `frameCount` frames on every channel; returns the seconds they took. */
    double run(long long frameCount);

private:
    vnt::dsp::Fft fft;
    juce::AudioBuffer<float> frames, spectra, outputs;
};
