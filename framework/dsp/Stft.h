#pragma once

#include "framework/dsp/Chain.h"
#include "framework/dsp/Fft.h"
#include "framework/dsp/SimdMath.h"
#include "framework/dsp/SpectrumSnapshot.h"
#include "framework/dsp/StftParameters.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace vnt::dsp
{
/** Position of f between start and end on a logarithmic axis (0 at start, 1 at end). */
inline float logFrequencyTo0to1(float start, float end, float f)
{
    const double logStart = std::log10(static_cast<double>(start));
    return static_cast<float>((std::log10(static_cast<double>(f)) - logStart) /
                              (std::log10(static_cast<double>(end)) - logStart));
}

/** The frequency at position u between start and end on a logarithmic axis. */
inline float logFrequencyFrom0to1(float start, float end, float u)
{
    const double logStart = std::log10(static_cast<double>(start));
    return static_cast<float>(
        std::pow(10.0, logStart + static_cast<double>(u) * (std::log10(static_cast<double>(end)) - logStart)));
}

/** The short-time Fourier transform engine, which is also the chain of its spectral stages.

    Every incoming sample enters a ring of the last N samples, and every output sample is the one
    the overlap-add has completed for that position; every `hopSize` samples one frame runs:
    periodic Hann window, forward transform (of the sidechain too when the block carries one), the
    chain's input spectrum into `inputSnapshot`, the active stages in chain order, the output
    spectrum into `outputSnapshot`, inverse transform, window, scaling, overlap-add. With no active
    stage and an overlap of 4 or more the engine is a delay of exactly N samples.

    The transform orders come from the ProcessSpec it is prepared with, limited to 8 … 17 and
    0 … min(fftOrder, 15) (the values the parameters can hold), and are mirrored in "FftOrder" and
    "HopOrder": a host change of either (automation, a reset to defaults, a generic preset) is
    undone at the next block by writing the running values back. The transform goes on as it was:
    a new size is taken only at a preparation. Writes made off the message thread (a host's
    preparing thread, the audio thread) reach the host's copy of the values once the message loop
    has turned (`StftParameters::hostEcho`).

    Before the first preparation `process` outputs silence, and the frequency axis is the one of
    the default transform (2048 points) at 44.1 kHz. */
template <typename C> class Stft : public C
{
public:
    /** The bounds of the transform orders: those that the mirror parameters can hold. */
    static constexpr int minFftOrder = 8;
    static constexpr int maxFftOrder = 17;
    static constexpr int maxHopOrder = 15;

    Stft(AudioProcessorStateHolder* holderToUse, const juce::String& idToUse, const juce::String& nameToUse)
        : C(holderToUse, idToUse, nameToUse), parameters(holderToUse, idToUse)
    {
        setFrequencyAxis(44100.0, 2048);
    }

    /** Adds the two host parameters prefix + "FftOrder" and prefix + "HopOrder" to a layout. */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
    {
        StftParameters::addParameters(layout, prefix);
    }

    /** Sets up transform, window, buffers and frequency axis for the given ProcessSpec, restarts from silence and
        prepares every stage. A spec without transform orders takes them from the parameters.
        Storage of unchanged size is kept. */
    void prepare(ProcessSpec newSpec) override
    {
        runningSpec = newSpec;
        if (runningSpec.fftOrder != 0)
        {
            limitOrders(runningSpec.fftOrder, runningSpec.hopOrder);
            parameters.fftOrder.setValueWithGesture(static_cast<float>(runningSpec.fftOrder));
            parameters.hopOrder.setValueWithGesture(static_cast<float>(runningSpec.hopOrder));
        }
        else
        {
            parameters.fftOrder.updateModulatedValue();
            parameters.hopOrder.updateModulatedValue();
            runningSpec.fftOrder = mirroredFftOrder();
            runningSpec.hopOrder = mirroredHopOrder();
            limitOrders(runningSpec.fftOrder, runningSpec.hopOrder);
        }

        const int channels = juce::jmax(0, runningSpec.numChannels);
        const int n = 1 << runningSpec.fftOrder;
        hopSize = 1 << runningSpec.hopOrder;
        numBins = n / 2 + 1;
        overlap = n / hopSize;
        outputScale = 8.0f / (static_cast<float>(overlap) * 3.0f * static_cast<float>(n));

        if (fft == nullptr || fft->getSize() != n)
        {
            fft.reset();
            fft = std::make_unique<Fft>(n);
        }
        if (fftSize != n)
        {
            analysisWindow.resize(static_cast<size_t>(n) + 1);
            juce::dsp::WindowingFunction<float>::fillWindowingTables(analysisWindow.data(), analysisWindow.size(),
                                                                     juce::dsp::WindowingFunction<float>::hann, false);
            analysisWindow.resize(static_cast<size_t>(n));
            synthesisWindow.resize(static_cast<size_t>(n));
        }
        fftSize = n;
        // The synthesis window carries the output scale, so the overlap-add is one pass.
        juce::FloatVectorOperations::multiply(synthesisWindow.data(), analysisWindow.data(), outputScale, n);

        tiltGains.resize(static_cast<size_t>(numBins), 1.0f);
        inverseTiltGains.resize(static_cast<size_t>(numBins), 1.0f);

        for (auto* buffer : {&inputRing, &sidechainRing, &outputRing})
            buffer->setSize(channels, n);
        for (auto* buffer : {&spectrum, &sidechainSpectrum})
        {
            if (buffer->getNumChannels() != channels || buffer->getNumSamples() != n + 2)
            {
                buffer->setSize(channels, n + 2);
                buffer->clear();
            }
        }

        if (runningSpec.sampleRate > 0.0 && std::isfinite(runningSpec.sampleRate))
            setFrequencyAxis(runningSpec.sampleRate, n);

        for (auto* snapshot : {&inputSnapshot, &outputSnapshot})
        {
            snapshot->numChannels = channels;
            snapshot->numBins = numBins;
            snapshot->reset();
        }

        hopCounter = 0;
        writePosition = 0;
        tiltDirty = true;
        inputRing.clear();
        sidechainRing.clear();
        outputRing.clear();

        C::prepare(runningSpec);
    }

    /** Processes one block in place. A host change of the mirror parameters is undone first. */
    void process(ProcessContext& context) override
    {
        if (fftSize == 0)
        {
            context.main.clear();
            return;
        }

        // The plain values: the mirrors show the running transform, not a modulation of it.
        parameters.fftOrder.updateModulatedValue();
        parameters.hopOrder.updateModulatedValue();
        restoreMirrors();

        const juce::ScopedNoDenormals noDenormals;
        const int channels = juce::jmin(inputRing.getNumChannels(), static_cast<int>(context.main.getNumChannels()));
        const int numSamples = static_cast<int>(context.main.getNumSamples());
        hasSidechain = context.sidechain.getNumSamples() == context.main.getNumSamples() &&
                       static_cast<int>(context.sidechain.getNumChannels()) >= channels;

        int done = 0;
        while (done < numSamples)
        {
            const int count = juce::jmin(numSamples - done, hopSize - hopCounter, fftSize - writePosition);
            for (int c = 0; c < channels; ++c)
            {
                if (hasSidechain)
                    copyFinite(context.sidechain.getChannelPointer(static_cast<size_t>(c)) + done,
                               sidechainRing.getWritePointer(c, writePosition), count);
                exchange(context.main.getChannelPointer(static_cast<size_t>(c)) + done,
                         inputRing.getWritePointer(c, writePosition), outputRing.getWritePointer(c, writePosition),
                         count);
            }

            done += count;
            writePosition += count;
            if (writePosition == fftSize)
                writePosition = 0;
            hopCounter += count;
            if (hopCounter == hopSize)
            {
                hopCounter = 0;
                // Frames that a later one of this block supersedes are never shown.
                rowsThisFrame = numSamples - done < hopSize;
                for (int c = 0; c < channels; ++c)
                {
                    unrollWindowed(inputRing, spectrum, c);
                    if (hasSidechain)
                        unrollWindowed(sidechainRing, sidechainSpectrum, c);
                }
                processStftFrame(channels);
                rowsThisFrame = true;
            }
        }
    }

    /** One frame over the windowed frames in the first N floats of `spectrum` (and
        `sidechainSpectrum`), transformed in place so that a frame touches as little memory as
        possible. */
    void processStftFrame(int channels)
    {
        if (tiltDirty)
            updateTilt();

        const bool inputRows = rowsThisFrame && inputSnapshot.isOpen();
        const bool outputRows = rowsThisFrame && outputSnapshot.isOpen();
        const bool stagesRun = [this]
        {
            const juce::SpinLock::ScopedLockType scope(this->lock);
            return !chainBypassed && this->enabled > 0;
        }();
        if (!stagesRun && !inputRows && !outputRows && !tiltActive)
        {
            // Nothing reads this spectrum: it goes back in the transform's own bin order.
            for (int c = 0; c < channels; ++c)
            {
                float* bins = spectrum.getWritePointer(c);
                fft->forwardUnordered(bins, bins);
                fft->backwardUnordered(bins, bins);
                overlapAdd(c, bins);
            }
            return;
        }

        for (int c = 0; c < channels; ++c)
        {
            if (hasSidechain)
                forwardTransform(sidechainSpectrum, c);
            forwardTransform(spectrum, c);
        }

        bool stagesRan = false;
        const auto spectra =
            juce::dsp::AudioBlock<float>(spectrum).getSubsetChannelBlock(0, static_cast<size_t>(channels));
        const auto scale = 1.0f / static_cast<float>(fftSize);
        if (inputRows)
            inputSnapshot.writeMagnitudes(spectra, scale);
        {
            const auto sidechainBlock = hasSidechain ? juce::dsp::AudioBlock<float>(sidechainSpectrum)
                                                           .getSubsetChannelBlock(0, static_cast<size_t>(channels))
                                                     : juce::dsp::AudioBlock<float>();
            const juce::SpinLock::ScopedLockType scope(this->lock);
            const int stages = chainBypassed ? 0 : this->enabled;
            stagesRan = stages > 0;
            for (int i = 0; i < stages; ++i)
            {
                ProcessContext stageContext(channels, fftSize + 2, spectra, sidechainBlock);
                stageContext.snapshotRows = rowsThisFrame;
                this->processors[static_cast<size_t>(i)]->process(stageContext);
            }
        }
        if (outputRows)
        {
            if (stagesRan || !inputRows)
                outputSnapshot.writeMagnitudes(spectra, scale);
            else
                copyRows(*inputSnapshot.writeBuffer, *outputSnapshot.writeBuffer); // the spectrum is unchanged
            outputSnapshot.publish();
        }
        if (inputRows)
            inputSnapshot.publish();

        for (int c = 0; c < channels; ++c)
        {
            float* bins = spectrum.getWritePointer(c);
            if (tiltActive)
                applyTilt(bins, inverseTiltGains);
            fft->backward(bins, bins);
            overlapAdd(c, bins);
        }
    }

    /** Where `frequency` lies on `frequencyRange`'s logarithmic axis, in single precision: how the
        curves' positions 0 (20 Hz) and 1 (20 kHz) are placed among the bins. */
    float positionOf(float frequency) const noexcept { return positionOf(frequency, minFrequency, maxFrequency); }

    /** The same on the axis from `low` to `high`. */
    static float positionOf(float frequency, float low, float high) noexcept
    {
        const float logLow = std::log10(low);
        return (std::log10(frequency) - logLow) / (std::log10(high) - logLow);
    }

    /** `minFrequency` and `maxFrequency` as one pair. */
    struct FrequencyAxis
    {
        float low = 0.0f;
        float high = 0.0f;
    };

    /** The frequency axis for threads other than the preparing one (the editor's paint and path
        thread): a host may prepare the engine again at any time, and the pair read here is always
        one that a preparation set, never half of two. */
    FrequencyAxis getFrequencyAxis() const noexcept { return frequencyAxis.load(std::memory_order_acquire); }

    StftParameters parameters;
    SpectrumSnapshot inputSnapshot;
    SpectrumSnapshot outputSnapshot;
    int fftSize = 0;
    int numBins = 0;
    int overlap = 0;
    int hopSize = 0;
    std::vector<float> tiltGains;
    std::vector<float> inverseTiltGains;
    float tiltSlope = 0.0f;
    bool tiltDirty = false;
    float outputScale = 0.0f;
    std::unique_ptr<Fft> fft;
    /** The periodic Hann window of N points (the first N of a symmetric one of N + 1). */
    std::vector<float> analysisWindow;
    /** The window times `outputScale`. */
    std::vector<float> synthesisWindow;
    int hopCounter = 0;
    int writePosition = 0;
    juce::AudioBuffer<float> inputRing;
    juce::AudioBuffer<float> sidechainRing;
    juce::AudioBuffer<float> outputRing;
    juce::AudioBuffer<float> spectrum;
    juce::AudioBuffer<float> sidechainSpectrum;
    juce::NormalisableRange<float> frequencyRange;
    float minFrequency = 0.0f;
    float maxFrequency = 0.0f;
    std::atomic<FrequencyAxis> frequencyAxis{FrequencyAxis{}};
    static_assert(std::atomic<FrequencyAxis>::is_always_lock_free);
    ProcessSpec runningSpec;
    bool hasSidechain = false;
    /** Frames skip the stages while set (the host's bypass): the engine stays an exact delay of N
        samples and keeps its rings, so the stream goes on unbroken either way. Set by the owner on
        the processing thread before `process`. */
    bool chainBypassed = false;

private:
    /** Whether the next frame's spectra may be shown (see ProcessContext::snapshotRows). */
    bool rowsThisFrame = true;
    bool tiltActive = false;

    static void limitOrders(int& fftOrder, int& hopOrder) noexcept
    {
        fftOrder = juce::jlimit(minFftOrder, maxFftOrder, fftOrder);
        hopOrder = juce::jlimit(0, juce::jmin(fftOrder, maxHopOrder), hopOrder);
    }

    int mirroredFftOrder() const noexcept { return parameters.fftOrder.typedValue; }
    int mirroredHopOrder() const noexcept { return parameters.hopOrder.typedValue; }

    /** Writes the running orders back into a mirror parameter that differs from them: two
        parameter writes, and only after a host changed one. */
    void restoreMirrors()
    {
        if (mirroredFftOrder() != runningSpec.fftOrder)
            parameters.fftOrder.setValueWithGesture(static_cast<float>(runningSpec.fftOrder));
        if (mirroredHopOrder() != runningSpec.hopOrder)
            parameters.hopOrder.setValueWithGesture(static_cast<float>(runningSpec.hopOrder));
    }

    void setFrequencyAxis(double sampleRate, int n)
    {
        const auto low = static_cast<float>(sampleRate / n);
        const auto high = static_cast<float>(sampleRate * 0.5);
        // Readers on other threads may hold on to the range: leave it alone when nothing changed.
        if (low == minFrequency && high == maxFrequency)
            return;
        minFrequency = low;
        maxFrequency = high;
        frequencyAxis.store({low, high}, std::memory_order_release);
        frequencyRange =
            juce::NormalisableRange<float>(minFrequency, maxFrequency, logFrequencyFrom0to1, logFrequencyTo0to1, {});
    }

    void updateTilt()
    {
        tiltDirty = false;
        tiltActive = tiltSlope != 0.0f;
        for (int k = 1; k < numBins; ++k)
        {
            const auto f = static_cast<float>(static_cast<double>(k) * runningSpec.sampleRate / fftSize);
            const float d = (std::log2(f) - std::log2(110.0f)) * tiltSlope;
            const auto i = static_cast<size_t>(k);
            tiltGains[i] = d > -100.0f ? std::pow(10.0f, d * 0.05f) : 0.0f;
            inverseTiltGains[i] = 1.0f / tiltGains[i];
        }
    }

    void applyTilt(float* bins, const std::vector<float>& gains) const noexcept
    {
        simd::forLanes(numBins,
                       [bins, g = gains.data()](auto width, int k)
                       {
                           using F = typename decltype(width)::type;
                           F re, im;
                           simd::deinterleave(bins + 2 * k, re, im);
                           const F gain = F::load(g + k);
                           simd::interleave(bins + 2 * k, re * gain, im * gain);
                       });
    }

    void forwardTransform(juce::AudioBuffer<float>& spectra, int channel)
    {
        float* bins = spectra.getWritePointer(channel);
        fft->forward(bins, bins);
        if (tiltActive)
            applyTilt(bins, tiltGains);
    }

    /** Adds a frame of N samples times the synthesis window to the output ring: cell
        (writePosition + n) mod N gains frame sample n. */
    void overlapAdd(int channel, const float* frame) noexcept
    {
        float* ring = outputRing.getWritePointer(channel);
        const int head = fftSize - writePosition;
        juce::FloatVectorOperations::addWithMultiply(ring + writePosition, frame, synthesisWindow.data(), head);
        juce::FloatVectorOperations::addWithMultiply(ring, frame + head, synthesisWindow.data() + head, writePosition);
    }

    /** The ring unrolled from `writePosition` (oldest sample first), times the window. */
    void unrollWindowed(const juce::AudioBuffer<float>& ring, juce::AudioBuffer<float>& frames, int channel) noexcept
    {
        const float* source = ring.getReadPointer(channel);
        float* frame = frames.getWritePointer(channel);
        const int head = fftSize - writePosition;
        juce::FloatVectorOperations::multiply(frame, source + writePosition, analysisWindow.data(), head);
        juce::FloatVectorOperations::multiply(frame + head, source, analysisWindow.data() + head, writePosition);
    }

    static void copyRows(const SpectrumSnapshot::Rows& source, SpectrumSnapshot::Rows& destination) noexcept
    {
        for (size_t r = 0; r < std::min(source.size(), destination.size()); ++r)
            std::copy_n(source[r].begin(), std::min(source[r].size(), destination[r].size()), destination[r].begin());
    }

    /** In one pass: the block's samples enter the input ring (non-finite ones as 0), the completed
        output replaces them, and the output ring's cells are cleared for the next overlap-add. */
    static void exchange(float* io, float* input, float* output, int count) noexcept
    {
        simd::forLanes(count,
                       [=](auto width, int i)
                       {
                           using F = typename decltype(width)::type;
                           simd::store(input + i, simd::finiteOrZero(F::load(io + i)));
                           simd::store(io + i, F::load(output + i));
                           simd::store(output + i, F::zero());
                       });
    }

    /** Copies samples, replacing NaN and infinities by 0 so that they never reach the per-bin state. */
    static void copyFinite(const float* source, float* destination, int count) noexcept
    {
        simd::forLanes(count,
                       [=](auto width, int i)
                       {
                           using F = typename decltype(width)::type;
                           simd::store(destination + i, simd::finiteOrZero(F::load(source + i)));
                       });
    }
};
} // namespace vnt::dsp
