/*
 * Limits output peaks in two passes over the same block. updateEnvelope writes a per-sample
 * envelope into the work buffer, and applyCeiling then reads that buffer to scale those samples,
 * so the calls must come in that order. prepare must run first to size the buffer and set the
 * coefficients. The envelope level carries over from one block to the next.
 */
#include "plugin/processor/OutputLimiter.h"

#include <cmath>

void OutputLimiter::prepare(double sampleRate, int blockSize)
{
    if (workBuffer.getNumChannels() != 1 || workBuffer.getNumSamples() != blockSize)
        workBuffer.setSize(1, blockSize);
    limiterSampleRate = static_cast<float>(sampleRate);
    attackMs = 0.0f;
    attackCoefficient = std::exp(-1.0f / (limiterSampleRate * 0.0f)); // exp(-inf): follows a rise at once
    releaseMs = 60.0f;
    // One-pole release of 0.06 s: at 48 kHz this is exp(-1 / 2880), about 0.99965 per sample.
    releaseCoefficient = std::exp(-1.0f / (limiterSampleRate * 0.06f));
}

void OutputLimiter::updateEnvelope(const juce::dsp::AudioBlock<float>& block)
{
    // A part is never longer than the prepared block, but the work buffer must not be overrun even
    // if one were: only the samples it can hold are followed.
    const int m = std::min(static_cast<int>(block.getNumSamples()), workBuffer.getNumSamples());
    if (m <= 0)
        return;
    float* work = workBuffer.getWritePointer(0);
    juce::FloatVectorOperations::clear(work, m);

    // The loudest channel at each sample drives the envelope, so every channel is scaled by the
    // same factor.
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const float* x = block.getChannelPointer(c);
        for (int k = 0; k < m; ++k)
            work[k] = std::max(work[k], std::abs(x[k]));
    }

    float e = envelope.load(std::memory_order_relaxed);
    if (!std::isfinite(e))
        e = 0.0f;
    for (int k = 0; k < m; ++k)
    {
        const float a = work[k];
        const float c = e < a ? attackCoefficient : releaseCoefficient;
        // With the attack coefficient at 0, a rise sets e to a at once, while a fall decays
        // towards a by the release coefficient.
        e = a + (e - a) * c;
        work[k] = e;
    }
    envelope.store(e, std::memory_order_relaxed);
}

void OutputLimiter::applyCeiling(juce::dsp::AudioBlock<float>& block) const
{
    const int m = std::min(static_cast<int>(block.getNumSamples()), workBuffer.getNumSamples());
    const float* work = workBuffer.getReadPointer(0);
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        float* x = block.getChannelPointer(c);
        // An envelope of 2 under a ceiling of 1 halves the sample. Samples at or below the ceiling
        // are left untouched.
        for (int k = 0; k < m; ++k)
            if (ceiling < work[k])
                x[k] *= ceiling / work[k];
    }
}
