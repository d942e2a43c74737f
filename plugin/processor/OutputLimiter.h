#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** A peak limiter with instant attack and a 60 ms release that keeps every output sample at or
    below full scale. */
class OutputLimiter
{
public:
    void prepare(double sampleRate, int blockSize);
    /** Follows the block's peak across channels into the per-sample envelope. */
    void updateEnvelope(const juce::dsp::AudioBlock<float>& block);
    /** Scales every sample whose envelope exceeds the ceiling. */
    void applyCeiling(juce::dsp::AudioBlock<float>& block) const;
    void releaseBuffer() { workBuffer.setSize(0, 0); }

    float limiterSampleRate = 44100.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    std::atomic<float> attackMs{0.0f};
    std::atomic<float> releaseMs{0.0f};
    std::atomic<float> envelope{0.0f};
    juce::AudioBuffer<float> workBuffer;
    float ceiling = 1.0f;
};
