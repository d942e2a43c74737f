// The per-frame work of a stage. The per-bin passes are the kernels of StageKernels, compiled for
// the baseline instruction set and for AVX2; this file sequences them and keeps the per-channel
// state they work on.

#include "plugin/processor/SpectralDynamicsProcessor.h"

#include "plugin/processor/StageKernels.h"

#include <cmath>
#include <cstdint>

void SpectralDynamicsProcessor::processFrame(int channel, float* bins, int count, const float* sidechainBins)
{
    if (count != numBins || channel < 0 || channel >= numChannels)
        return;

    const auto& kernels = StageKernels::chosen();
    const int n = numBins;
    float* m = magnitudes.data();
    // The bins' own magnitudes are kept apart: "Resonator" stores them even when the sidechain
    // drives the detection.
    const float inverseSize = 1.0f / static_cast<float>(fftSize); // a power of two: exact
    kernels.applyInputGain(bins, inputGains.data(), binMagnitudes.data(), m, inverseSize, n);
    if (sidechainBins != nullptr && parameters.sidechain.typedModulatedValue)
        kernels.detectFromBins(sidechainBins, m, inverseSize, n);

    auto type = parameters.type.typedModulatedValue.load();
    if (static_cast<int>(type) < 1 || static_cast<int>(type) > 4)
        type = type == Type::Morph ? Type::Morph : Type::Downwards;

    if (type == Type::Downwards || type == Type::Upwards || type == Type::Morph)
        smoothCached(m);

    if (float* row = snapshotRow(inputSnapshot, inputRows, channel))
        kernels.amplitudeDecibels(m, row, 0.0f, n);

    // Every road applies the Output gain in its last pass over the bins. Without delay lines (over
    // the budget at this preparation) "Delay" and "Resonator" skip only their line work: the bins
    // leave the road as they entered it, and the Input and Output curves and the snapshots still
    // apply.
    const bool invert = parameters.invert.typedModulatedValue;
    switch (type)
    {
    case Type::Upwards:
        invert ? runUpwards<true>(channel, bins) : runUpwards<false>(channel, bins);
        break;
    case Type::Gate:
        invert ? runGate<true>(channel, bins) : runGate<false>(channel, bins);
        break;
    case Type::Delay:
        if (delayLinesAvailable)
            invert ? runDelay<true>(channel, bins) : runDelay<false>(channel, bins);
        else
            kernels.applyOutputGain(bins, outputGains.data(), n);
        break;
    case Type::Resonator:
        if (delayLinesAvailable)
            invert ? runResonator<true>(channel, bins) : runResonator<false>(channel, bins);
        else
            kernels.applyOutputGain(bins, outputGains.data(), n);
        break;
    case Type::Downwards:
    case Type::Morph:
    default:
        invert ? runDownwards<true>(channel, bins) : runDownwards<false>(channel, bins);
        break;
    }
    previousType = type;

    if (float* row = snapshotRow(outputSnapshot, outputRows, channel))
        vnt::SpectrumSnapshot::magnitudesToDecibels(bins, row, n, inverseSize);
}

template <bool invert>
void SpectralDynamicsProcessor::finishGains(int channel, float* bins, const float* targets, const float* rising,
                                            const float* falling, float decibelOffset)
{
    float* gains = gainValues[static_cast<size_t>(channel)].data();
    const auto& kernels = StageKernels::chosen();
    kernels.stepGains[invert ? 1 : 0](bins, outputGains.data(), gains, targets, rising, falling, numBins);
    if (float* row = snapshotRow(gainSnapshot, gainRows, channel))
        kernels.amplitudeDecibels(gains, row, decibelOffset, numBins);
}

template <bool invert> void SpectralDynamicsProcessor::runDownwards(int channel, float* bins)
{
    float* targets = scratch[0].data();
    StageKernels::chosen().downwardsTargets(magnitudes.data(), thresholdLevels.data(),
                                            parameters.curveValues[amountCurve].data(), targets, numBins);
    finishGains<invert>(channel, bins, targets, releaseSlow.data(), attackFast.data(), 0.0f);
}

template <bool invert> void SpectralDynamicsProcessor::runUpwards(int channel, float* bins)
{
    float* targets = scratch[0].data();
    StageKernels::chosen().upwardsTargets(magnitudes.data(), thresholdLevels.data(),
                                          parameters.curveValues[amountCurve].data(), targets, numBins);
    // The display shows boosts rising from the bottom of its scale.
    finishGains<invert>(channel, bins, targets, attackSlow.data(), releaseFast.data(), -100.0f);
}

template <bool invert> void SpectralDynamicsProcessor::runGate(int channel, float* bins)
{
    float* targets = gateTargets.data();
    StageKernels::chosen().gateTargets(magnitudes.data(), thresholdLevels.data(),
                                       parameters.curveValues[amountCurve].data(), targets, numBins);
    smoothCached(targets);
    finishGains<invert>(channel, bins, targets, attackFast.data(), releaseSlow.data(), 0.0f);
}

template <bool invert> void SpectralDynamicsProcessor::runDelay(int channel, float* bins)
{
    const auto& kernels = StageKernels::chosen();
    const int n = numBins;
    const int length = lineLength;
    const int writeIndex = writeIndices[static_cast<size_t>(channel)];
    const size_t channelStart = static_cast<size_t>(channel) * static_cast<size_t>(length) * static_cast<size_t>(n);
    float* lineMagnitude = lineMagnitudes.data() + channelStart;
    float* linePhase = linePhases.data() + channelStart;
    const auto row = [n](int index) { return static_cast<size_t>(index) * static_cast<size_t>(n); };
    const float* m = magnitudes.data();
    const float* threshold = thresholdLevels.data();
    const float* depth = delayDepths.data();
    float* phases = lfoPhases[static_cast<size_t>(channel)].data();
    int* readIndex = readIndices.data();
    float* fraction = scratch[0].data();
    float* wRe = scratch[5].data();
    float* wIm = scratch[6].data();
    float* angle = scratch[7].data();
    float* increment = scratch[8].data();

    // Half the gap between the line's length and the double below it: a negative position no
    // further below 0 than this rounds onto the line's end when the length is added to it.
    const double lengthAsDouble = static_cast<double>(length);
    const auto endMargin = static_cast<float>(0.5 * (lengthAsDouble - std::nextafter(lengthAsDouble, 0.0)));
    // With every depth 0 the modulation is exactly 1 and every scatter angle exactly 0: the kernels
    // skip both.
    const int modulated = delayDepthIsZero ? 0 : 1;
    kernels.readPositions[modulated](phases, depth, delayFrames.data(), writeIndex, length, endMargin, readIndex,
                                     fraction, n);

    // Where every bin reads the same two entries (a flat Attack without modulation), they are two
    // rows of the line, read in place.
    const float *aMagnitude = scratch[1].data(), *aPhase = scratch[2].data();
    const float *bMagnitude = scratch[3].data(), *bPhase = scratch[4].data();
    if (kernels.sameIndex(readIndex, n))
    {
        const int i0 = readIndex[0];
        const int i1 = i0 + 1 == length ? 0 : i0 + 1;
        aMagnitude = lineMagnitude + row(i0);
        aPhase = linePhase + row(i0);
        bMagnitude = lineMagnitude + row(i1);
        bPhase = linePhase + row(i1);
    }
    else
        kernels.gatherEntries(lineMagnitude, linePhase, readIndex, length, scratch[1].data(), scratch[2].data(),
                              scratch[3].data(), scratch[4].data(), n);
    kernels.interpolateDelayed(fraction, aMagnitude, aPhase, bMagnitude, bPhase, wholeCycleAdvance.data(),
                               expectedAdvance.data(), wRe, wIm, n);

    // Every random value of the stage comes from its generator, in the order the draws are made
    // one by one: the kernels jump ahead in it and leave it at the state after the last draw.
    const int above = kernels.drawIndices(m, threshold, readIndex, n);
    float* draws = randomDraws.data();
    const auto seed = static_cast<std::uint64_t>(random.getSeed());
    random.setSeed(static_cast<juce::int64>(kernels.uniformDraws(seed, draws, randomBits.data(), n + above)));
    kernels.assignDraws[modulated](draws, readIndex, m, threshold, depth, angle, increment, n);
    // The new entries go to the row after the write index, which no read above needs any more.
    const int next = writeIndex + 1 == length ? 0 : writeIndex + 1;
    kernels.mixDelayed[invert ? 1 : 0][modulated](
        bins, outputGains.data(), wRe, wIm, parameters.curveValues[releaseCurve].data(), angle, increment, m, threshold,
        parameters.curveValues[amountCurve].data(), phases, lineMagnitude + row(next), linePhase + row(next), n);
    writeIndices[static_cast<size_t>(channel)] = next;
}

template <bool invert> void SpectralDynamicsProcessor::runResonator(int channel, float* bins)
{
    if (previousType != Type::Resonator)
        for (auto& gains : gainValues)
            std::fill(gains.begin(), gains.end(), 0.0f);

    const auto& kernels = StageKernels::chosen();
    const int n = numBins;
    const int length = lineLength;
    const int previous = writeIndices[static_cast<size_t>(channel)];
    const int current = previous + 1 == length ? 0 : previous + 1;
    const size_t channelStart = static_cast<size_t>(channel) * static_cast<size_t>(length) * static_cast<size_t>(n);
    const size_t currentStart = channelStart + static_cast<size_t>(current) * static_cast<size_t>(n);
    // A one-entry line reads back the entry just written, as the ring's index arithmetic says.
    const bool sameEntry = previous == current;
    const float* previousPhase =
        linePhases.data() + channelStart + static_cast<size_t>(previous) * static_cast<size_t>(n);

    float* levels = gainValues[static_cast<size_t>(channel)].data();
    kernels.runOscillators[invert ? 1 : 0](
        bins, outputGains.data(), lineMagnitudes.data() + currentStart, linePhases.data() + currentStart,
        binMagnitudes.data(), previousPhase, sameEntry, magnitudes.data(), thresholdLevels.data(), resonatorRuns.data(),
        parameters.curveValues[amountCurve].data(), attackFast.data(), releaseSlow.data(), binFrequencies.data(),
        fractionalAdvance.data(), levels, resonatorFrequencies[static_cast<size_t>(channel)].data(),
        resonatorPhases[static_cast<size_t>(channel)].data(), 1.0f / hertzPerRadian, hertzPerRadian,
        static_cast<float>(fftSize), n);

    if (float* gainRow = snapshotRow(gainSnapshot, gainRows, channel))
        kernels.amplitudeDecibels(levels, gainRow, 0.0f, n);
    writeIndices[static_cast<size_t>(channel)] = current;
}
