/*
 * Sets up and refreshes one spectral stage: its parameter group of seven curves and four switches,
 * the per-bin state it allocates when prepared, and the per-frame entry that hands each channel's
 * spectrum to `processFrame`. `prepare` sizes every array to the transform and can release them
 * all, which leaves `numBins` at 0 so that `process` passes frames through. Each block,
 * `refreshParameters` decides whether anything changed and, if so, `computeCurves` evaluates the
 * flagged curves at cached bin positions and `updateCurveCache` turns their values into gains,
 * levels and one-pole coefficients for the frame passes. Snapshot rows are written during a frame
 * and published once every channel is done.
 */
#include "plugin/processor/SpectralDynamicsProcessor.h"

#include "framework/dsp/VectorKernels.h"
#include "framework/parameters/ParameterFactory.h"
#include "framework/state/AudioProcessorStateHolder.h"
#include "plugin/processor/Constants.h"

#include <cmath>
#include <initializer_list>
#include <new>

//==============================================================================
template <size_t... I>
std::array<ParameterCurve, SpectralDynamicsProcessor::numCurves>
SpectralDynamicsProcessor::Parameters::makeCurves(vnt::AudioProcessorStateHolder* holder, const juce::String& stageId,
                                                  std::index_sequence<I...>)
{
    // Expands to one curve per index in 0 … numCurves - 1, each named by the stage id followed by
    // its entry in `constants::curveNames`, in `CurveIndex` order.
    return {ParameterCurve(holder, stageId + constants::curveNames[static_cast<int>(I)])...};
}

SpectralDynamicsProcessor::Parameters::Parameters(vnt::AudioProcessorStateHolder* holder, const juce::String& stageId)
    : vnt::ParameterGroup(stageId), curves(makeCurves(holder, stageId, std::make_index_sequence<numCurves>{})),
      type(holder, stageId + "Type"), invert(holder, stageId + "Invert"), sidechain(holder, stageId + "Sidechain"),
      bypass(holder, stageId + "Bypass")
{
    // The largest transform has `maxBins` bins, so a later `resizeCurves` for any supported order
    // stays within this storage.
    for (auto& values : curveValues)
        values.reserve(static_cast<size_t>(maxBins));
    // Each switch, both intercept ends of every curve and the five parameters of every node are
    // watched; a write to any of them is what lets `refreshParameters` go past its early return.
    parameters = {&type, &invert, &sidechain, &bypass};
    for (auto* p : parameters)
        watch(*p);
    for (auto& curve : curves)
    {
        watch(curve.intercept.l);
        watch(curve.intercept.r);
        for (auto& node : curve.nodes)
            for (vnt::AudioParameter* p :
                 std::initializer_list<vnt::AudioParameter*>{&node.x, &node.y, &node.w, &node.q, &node.on})
                watch(*p);
    }
    // Leaves the group at its initial settings, with every curve marked for evaluation.
    reset();
}

SpectralDynamicsProcessor::Parameters::~Parameters()
{
    // Weak references to this group read as null from here on, before its members are destroyed.
    masterReference.clear();
}

void SpectralDynamicsProcessor::Parameters::reset()
{
    // `applyTypeDefaults` runs last: it reads the type, which this call has just put back to its
    // default.
    resetToDefaults();
    for (auto& curve : curves)
    {
        curve.intercept.reset();
        for (auto& node : curve.nodes)
            node.on.setValueWithGesture(0.0f);
        // Marking every curve and touching the group makes the next refresh evaluate all seven,
        // even if nothing else changed.
        curve.markAllChanged();
    }
    touch();
    applyTypeDefaults();
}

void SpectralDynamicsProcessor::Parameters::applyTypeDefaults()
{
    // Runs on the message thread (stage menu, reset): the value as it is now, without writing the
    // fields the audio thread refreshes.
    float threshold = 0.95f, attack = 0.25f, release = 0.5f;
    // Types without a case keep 0.95, 0.25 and 0.5; for example, a Gate gets a flat Threshold and
    // Attack at 0 and Release at 0.25.
    switch (vnt::convertParameterValue<Type>(type.currentModulatedValue()))
    {
    case Type::Upwards:
        threshold = 0.0f, attack = 0.25f, release = 0.0f;
        break;
    case Type::Gate:
        threshold = 0.0f, attack = 0.0f, release = 0.25f;
        break;
    case Type::Resonator:
        threshold = 0.5f, attack = 0.0f, release = 0.25f;
        break;
    case Type::Downwards:
    case Type::Delay:
    case Type::Morph:
    default:
        break;
    }
    curves[thresholdCurve].setFlat(threshold);
    curves[attackCurve].setFlat(attack);
    curves[releaseCurve].setFlat(release);
}

void SpectralDynamicsProcessor::Parameters::resizeCurves(int count)
{
    for (int i = 0; i < numCurves; ++i)
    {
        // Entries added by a larger transform hold the curve's end default until it is evaluated
        // again; shrinking keeps the first `count` values.
        curveValues[static_cast<size_t>(i)].resize(static_cast<size_t>(count), curveEndDefaults[i]);
        curves[static_cast<size_t>(i)].markAllChanged();
    }
    // Without the touch, `refreshParameters` could skip the block and leave the flagged curves
    // unevaluated.
    touch();
}

//==============================================================================
SpectralDynamicsProcessor::SpectralDynamicsProcessor(vnt::AudioProcessorStateHolder* holderToUse,
                                                     const juce::String& idToUse, const juce::String& nameToUse)
    : vnt::SpectralProcessor(holderToUse, idToUse, nameToUse, &parameters), parameters(holderToUse, idToUse),
      random(juce::Time::currentTimeMillis())
{
}

SpectralDynamicsProcessor::~SpectralDynamicsProcessor() = default;

void SpectralDynamicsProcessor::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                              const juce::String& stageId)
{
    // Names are the stage id followed by the curve or switch name, matching the ids `Parameters`
    // looks up; "Type" starts at choice 0, Downwards.
    for (int c = 0; c < constants::numCurves; ++c)
        ParameterCurve::addParameters(layout, stageId + constants::curveNames[c], curveEndDefaults[c]);
    vnt::addChoiceParameter(layout, stageId + "Type", constants::typeNames, 0);
    vnt::addBoolParameter(layout, stageId + "Invert", false);
    vnt::addBoolParameter(layout, stageId + "Sidechain", false);
    vnt::addBoolParameter(layout, stageId + "Bypass", false);
}

//==============================================================================
namespace
{
/** Fills `v` with `n` copies of `value`, keeping its storage when the size is unchanged. */
template <typename T> void refill(std::vector<T>& v, int n, T value)
{
    v.assign(static_cast<size_t>(n), value);
}

template <typename T> void release(std::vector<T>& v)
{
    // Swapping with an empty vector frees the capacity, which `clear` would keep.
    std::vector<T>().swap(v);
}
} // namespace

void SpectralDynamicsProcessor::prepare(vnt::ProcessSpec spec)
{
    // The engine runs orders 8 to 17; beyond 20 the arrays alone would take gigabytes.
    const int order = juce::jlimit(1, 20, spec.fftOrder);
    // Example: fftOrder 11 and hopOrder 9 at 48 kHz give fftSize 2048, hopSize 512, 1025 bins and
    // a frame rate of 93.75 frames per second.
    sampleRate = static_cast<float>(spec.sampleRate);
    fftSize = 1 << order;
    // The hop never exceeds the transform size, so the frame rate is at least the sample rate
    // divided by fftSize.
    hopSize = std::min(1 << juce::jlimit(0, 30, spec.hopOrder), fftSize);
    frameRate = static_cast<float>(spec.sampleRate / static_cast<double>(hopSize));
    numBins = fftSize / 2 + 1;
    numChannels = std::max(0, spec.numChannels);

    try
    {
        // A false return means a non-positive sample rate or no channels; the stage then holds no
        // state, as after a failed allocation.
        if (!allocateState(spec))
            releaseState();
    }
    catch (const std::bad_alloc&)
    {
        // The host keeps running; this stage passes its spectrum through until it is prepared again.
        releaseState();
    }
}

bool SpectralDynamicsProcessor::allocateState(const vnt::ProcessSpec& spec)
{
    // The negated comparison also rejects a NaN sample rate.
    if (!(spec.sampleRate > 0.0) || numChannels == 0)
        return false;

    const int n = numBins;
    parameters.resizeCurves(n);
    binPositions.resize(static_cast<size_t>(n));
    // The default key's count of -1 matches no real size, so the next `computeCurves` works out
    // the positions again.
    positionsKey = {};

    refill(smoothForward, n, 0.0f);
    refill(smoothBackward, n, 0.0f);
    refill(magnitudes, n, 0.0f);
    refill(binMagnitudes, n, 0.0f);
    // Gate targets start at 1, unity gain.
    refill(gateTargets, n, 1.0f);

    binFrequencies.resize(static_cast<size_t>(n));
    expectedAdvance.resize(static_cast<size_t>(n));
    wholeCycleAdvance.resize(static_cast<size_t>(n));
    fractionalAdvance.resize(static_cast<size_t>(n));
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int k = 0; k < n; ++k)
    {
        // Example at 48 kHz, fftSize 2048 and hop 512: bin 10 is 234.375 Hz, 2.5 cycles per frame,
        // so the whole advance is 4 pi and the fractional advance pi.
        const float f = static_cast<float>(k) * sampleRate / static_cast<float>(fftSize);
        binFrequencies[static_cast<size_t>(k)] = f;
        const double cycles = static_cast<double>(f) / static_cast<double>(frameRate);
        const double whole = static_cast<double>(static_cast<int>(static_cast<float>(cycles)));
        expectedAdvance[static_cast<size_t>(k)] = static_cast<float>(twoPi * cycles);
        wholeCycleAdvance[static_cast<size_t>(k)] = static_cast<float>(twoPi * whole);
        // Whole cycles do not change a phase: the estimates work with the remainder, which keeps
        // them accurate in single precision where the whole advance reaches thousands of radians.
        fractionalAdvance[static_cast<size_t>(k)] = static_cast<float>(twoPi * (cycles - std::floor(cycles)));
    }
    // Turns a phase deviation per frame into hertz: at 93.75 frames per second, one radian is
    // about 14.9 Hz.
    hertzPerRadian = static_cast<float>(static_cast<double>(frameRate) / twoPi);

    const bool resonator = parameters.type.typedModulatedValue.load() == Type::Resonator;
    const auto channels = static_cast<size_t>(numChannels);
    gainValues.resize(channels);
    lfoPhases.resize(channels);
    resonatorFrequencies.resize(channels);
    resonatorPhases.resize(channels);
    for (size_t c = 0; c < channels; ++c)
    {
        // Resonator levels start silent; the gain types start at unity gain.
        refill(gainValues[c], n, resonator ? 0.0f : 1.0f);
        lfoPhases[c].resize(static_cast<size_t>(n));
        // Random phases in [0, 1) per channel and bin.
        for (auto& phase : lfoPhases[c])
            phase = random.nextFloat();
        // Each resonator oscillator starts at its bin's centre frequency.
        resonatorFrequencies[c] = binFrequencies;
        resonatorPhases[c].resize(static_cast<size_t>(n));
        for (auto& phase : resonatorPhases[c])
            phase = random.nextFloat();
    }

    // Two seconds of frames plus one, so that the longest modulated delay stays inside the line.
    const double length = std::floor(2.0 * static_cast<double>(frameRate)) + 1.0;
    // A magnitude and a phase per entry.
    const double bytes = length * n * numChannels * static_cast<double>(2 * sizeof(float));
    // Example: 93.75 frames per second gives 188 entries; with 1025 bins and two channels that is
    // about 3 MB, far below the budget.
    delayLinesAvailable = bytes <= static_cast<double>(delayLineBudgetBytes);
    if (delayLinesAvailable)
    {
        lineLength = static_cast<int>(length);
        const size_t cells = static_cast<size_t>(lineLength) * static_cast<size_t>(n) * channels;
        for (auto* line : {&lineMagnitudes, &linePhases})
        {
            // A line of the same size is zeroed in place; otherwise it is freed before resizing,
            // so old and new storage are never held at once.
            if (line->size() == cells)
                std::fill(line->begin(), line->end(), 0.0f);
            else
            {
                release(*line);
                line->resize(cells);
            }
        }
    }
    else
    {
        lineLength = 0;
        release(lineMagnitudes);
        release(linePhases);
    }
    // One write index per channel, all starting at entry 0.
    refill(writeIndices, numChannels, 0);

    for (auto* cache : {&inputGains, &outputGains, &smoothRoots, &delayDepths, &resonatorRuns, &thresholdLevels,
                        &attackFast, &attackSlow, &releaseFast, &releaseSlow, &delayFrames})
        refill(*cache, n, 0.0f);
    refill(readIndices, n, 0);
    for (auto& s : scratch)
        refill(s, n, 0.0f);
    refill(randomDraws, 2 * n, 0.0f);
    refill(randomBits, 2 * n, std::int32_t(0));
    // Runs after the caches are sized, since `updateCurveCache` writes no more entries than
    // `inputGains` holds.
    updateCurveCaches();

    for (auto* snapshot : {&inputSnapshot, &gainSnapshot, &outputSnapshot})
    {
        // Snapshot sizes follow the new transform, and reset clears what they held.
        snapshot->numChannels = numChannels;
        snapshot->numBins = n;
        snapshot->reset();
    }
    return true;
}

void SpectralDynamicsProcessor::releaseState()
{
    // With `numBins` at 0, `process` returns before touching any of the released arrays.
    numBins = 0;
    lineLength = 0;
    delayLinesAvailable = false;
    for (auto* v : {&smoothForward,  &smoothBackward,  &magnitudes,        &binMagnitudes,     &gateTargets,
                    &binFrequencies, &expectedAdvance, &wholeCycleAdvance, &fractionalAdvance, &inputGains,
                    &outputGains,    &smoothRoots,     &delayDepths,       &resonatorRuns,     &thresholdLevels,
                    &attackFast,     &attackSlow,      &releaseFast,       &releaseSlow,       &delayFrames})
        release(*v);
    // Per-channel arrays are freed whole, the inner vectors with them.
    for (auto* v : {&gainValues, &lfoPhases, &resonatorFrequencies, &resonatorPhases})
        std::vector<std::vector<float>>().swap(*v);
    for (auto& s : scratch)
        release(s);
    release(randomDraws);
    release(randomBits);
    release(readIndices);
    release(lineMagnitudes);
    release(linePhases);
    release(writeIndices);
}

//==============================================================================
void SpectralDynamicsProcessor::refreshParameters(const juce::NormalisableRange<float>& frequencyRange,
                                                  float lowPosition, float highPosition)
{
    // Taken before the refresh: a write during it sets the flag again for the next part.
    const bool touched = parameters.takeTouched();
    const auto& modulators = holder->modulators;
    // Acquire loads pair with the writers' release stores, so a change in connections is seen
    // together with what it connects.
    const unsigned connectionChanges = modulators.connectionChanges.load(std::memory_order_acquire);
    const bool modulated = modulators.anyConnections.load(std::memory_order_acquire);
    const PositionsKey key{frequencyRange.start, frequencyRange.end, lowPosition, highPosition,
                           static_cast<int>(parameters.curveValues[0].size())};
    // The key covers the curve array size too, so a preparation for another transform forces a
    // refresh even when nothing was written.
    if (!touched && !modulated && !curvesPending && connectionChanges == seenConnectionChanges && key == positionsKey)
        return;

    seenConnectionChanges = connectionChanges;
    ++refreshCounts.refreshes;
    parameters.updateAll();
    // A true result means a curve may still carry a flag, so the next call refreshes again even
    // when nothing else changed.
    curvesPending = computeCurves(frequencyRange, lowPosition, highPosition);
}

bool SpectralDynamicsProcessor::computeCurves(const juce::NormalisableRange<float>& frequencyRange, float lowPosition,
                                              float highPosition)
{
    // Every curve is evaluated at the same bin positions, which change only with the transform:
    // work them out once instead of once per curve and node.
    const int count = static_cast<int>(parameters.curveValues[0].size());
    const PositionsKey key{frequencyRange.start, frequencyRange.end, lowPosition, highPosition, count};
    // Bin positions depend only on the frequency range, the 20 Hz and 20 kHz positions and the bin
    // count, so a changed key is the only reason to work them out again.
    if (!(key == positionsKey))
    {
        if (binPositions.size() != static_cast<size_t>(count))
            binPositions.resize(static_cast<size_t>(count));
        ParameterCurve::computePositions(binPositions.data(), count, frequencyRange, lowPosition, highPosition);
        positionsKey = key;
    }

    bool evaluated = false;
    for (int i = 0; i < numCurves; ++i)
    {
        auto& curve = parameters.curves[static_cast<size_t>(i)];
        // Only curves whose flag was set are evaluated and have their caches rebuilt; the rest
        // keep their values.
        if (curve.refresh())
        {
            auto& values = parameters.curveValues[static_cast<size_t>(i)];
            curve.evaluate(values.data(), binPositions.data(), static_cast<int>(values.size()));
            updateCurveCache(i);
            ++refreshCounts.curveEvaluations;
            evaluated = true;
        }
    }
    return evaluated;
}

void SpectralDynamicsProcessor::updateCurveCaches()
{
    for (int i = 0; i < numCurves; ++i)
        updateCurveCache(i);
}

namespace
{
/** exp(-1 / (v^2 x tau x frameRate)): a one-pole coefficient; v = 0 gives 0, an instant step. */
float onePoleCoefficient(float v, float tauMilliseconds, float frameRate) noexcept
{
    const float frames = v * v * tauMilliseconds / 1000.0f * frameRate;
    // Example: v = 0.5 with a 1000 ms tau at 93.75 frames per second gives about 23.4 frames and a
    // coefficient of about 0.958.
    return frames > 0.0f ? std::exp(-1.0f / frames) : 0.0f;
}
} // namespace

void SpectralDynamicsProcessor::updateCurveCache(int curve)
{
    const auto& values = parameters.curveValues[static_cast<size_t>(curve)];
    // Bounded by the cache size as well, so a curve array longer than the prepared caches, or
    // released caches, are never overrun.
    const size_t n = std::min(values.size(), inputGains.size());
    const float* v = values.data();

    // Curves are mostly flat or nearly so: where a bin's value equals the one before it, its
    // derived values are copied instead of computed again (the same results, far fewer
    // transcendental functions, which matters for the 65,537 bins of the largest transform).
    const auto sameAsPrevious = [v](size_t k) { return k > 0 && v[k] == v[k - 1]; };

    switch (curve)
    {
    case inputCurve:
    case outputCurve:
    {
        // Gains are computed for every bin; 0.5 maps to 1, 0.25 to 0.25 and 1 to 8.
        float* gains = (curve == inputCurve ? inputGains : outputGains).data();
        for (size_t k = 0; k < n; ++k)
            gains[k] = gainOfCurveValue(v[k]);
        break;
    }
    case smoothCurve:
        // Both flags start true and fall once any bin has a nonzero value or depth.
        smoothIsZero = true;
        delayDepthIsZero = true;
        for (size_t k = 0; k < n; ++k)
        {
            // Tested for every bin, including the copied ones, so one nonzero value anywhere
            // enables smoothing.
            smoothIsZero = smoothIsZero && v[k] == 0.0f;
            if (sameAsPrevious(k))
            {
                smoothRoots[k] = smoothRoots[k - 1];
                delayDepths[k] = delayDepths[k - 1];
                resonatorRuns[k] = resonatorRuns[k - 1];
                continue;
            }
            smoothRoots[k] = std::sqrt(v[k]);
            delayDepths[k] = std::pow(v[k], 8.0f);
            // In double precision, then narrowed: Smooth 0.5 gives a run of 1 - 1/256, about
            // 0.996.
            resonatorRuns[k] = static_cast<float>(1.0 - std::pow(1.0 - static_cast<double>(v[k]), 8.0));
            // A bin copied from the one before it has that bin's depth, already counted here.
            delayDepthIsZero = delayDepthIsZero && delayDepths[k] == 0.0f;
        }
        break;
    case thresholdCurve:
        for (size_t k = 0; k < n; ++k)
        {
            if (sameAsPrevious(k))
            {
                thresholdLevels[k] = thresholdLevels[k - 1];
                continue;
            }
            // Maps 0 … 1 to -100 … 0 dB: 1 gives level 1, 0.5 about 0.0032, and 0 exactly 0,
            // treated as no threshold.
            const float t = v[k] * 100.0f - 100.0f;
            thresholdLevels[k] = t > -100.0f ? std::pow(10.0f, t / 20.0f) : 0.0f;
        }
        break;
    case attackCurve:
        for (size_t k = 0; k < n; ++k)
        {
            // Computed for every bin, copied or not: Attack 0.5 at 93.75 frames per second gives
            // about 23.4 frames of delay.
            delayFrames[k] = v[k] * v[k] * frameRate;
            if (sameAsPrevious(k))
            {
                attackFast[k] = attackFast[k - 1];
                attackSlow[k] = attackSlow[k - 1];
                continue;
            }
            // The same value gives a slower coefficient with the 3000 ms tau than with the 1000 ms
            // one.
            attackFast[k] = onePoleCoefficient(v[k], 1000.0f, frameRate);
            attackSlow[k] = onePoleCoefficient(v[k], 3000.0f, frameRate);
        }
        break;
    case releaseCurve:
        for (size_t k = 0; k < n; ++k)
        {
            if (sameAsPrevious(k))
            {
                releaseFast[k] = releaseFast[k - 1];
                releaseSlow[k] = releaseSlow[k - 1];
                continue;
            }
            releaseFast[k] = onePoleCoefficient(v[k], 1000.0f, frameRate);
            releaseSlow[k] = onePoleCoefficient(v[k], 3000.0f, frameRate);
        }
        break;
    default:
        break;
    }
}

//==============================================================================
float* SpectralDynamicsProcessor::snapshotRow(vnt::SpectrumSnapshot& snapshot, bool wanted, int channel) noexcept
{
    if (!wanted)
        return nullptr;
    auto& rows = *snapshot.writeBuffer;
    // A row is given only when the display's buffer has one for this channel and it holds at least
    // `numBins` values, as when it was sized for a smaller transform.
    if (channel < static_cast<int>(rows.size()) &&
        static_cast<int>(rows[static_cast<size_t>(channel)].size()) >= numBins)
        return rows[static_cast<size_t>(channel)].data();
    return nullptr;
}

void SpectralDynamicsProcessor::process(vnt::ProcessContext& context)
{
    const bool bypassed = parameters.bypass.typedModulatedValue;
    // A bypassed stage publishes nothing: a display opening its spectra shows what they hold.
    for (auto* snapshot : {&inputSnapshot, &gainSnapshot, &outputSnapshot})
        snapshot->setWriterIdle(bypassed);
    // Snapshots learn of the bypass before the early return, so a bypassed stage still marks its
    // writers idle.
    if (bypassed || numBins == 0)
        return;

    // A frame is `numBins` complex values stored as pairs; a shorter channel is left untouched.
    const size_t samples = static_cast<size_t>(2 * numBins);
    if (context.main.getNumSamples() < samples)
        return;

    // Asked once per frame, so that every channel's row of a published frame is written.
    inputRows = context.snapshotRows && inputSnapshot.isOpen();
    gainRows = context.snapshotRows && gainSnapshot.isOpen();
    outputRows = context.snapshotRows && outputSnapshot.isOpen();

    const bool sidechainPresent = context.hasSidechain();
    // Only channels present in the context, in the prepared state and in the buffer are processed.
    const int channels = std::min({context.numChannels, numChannels, static_cast<int>(context.main.getNumChannels())});
    for (int c = 0; c < channels; ++c)
    {
        // A sidechain channel is passed only when one exists for this channel; otherwise the frame
        // gets nullptr.
        const float* sidechain = nullptr;
        if (sidechainPresent && c < static_cast<int>(context.sidechain.getNumChannels()))
            sidechain = context.sidechain.getChannelPointer(static_cast<size_t>(c));
        processFrame(c, context.main.getChannelPointer(static_cast<size_t>(c)), numBins, sidechain);
    }

    // Publishing after every channel has been written keeps a published frame complete across
    // channels.
    if (inputRows)
        inputSnapshot.publish();
    if (gainRows)
        gainSnapshot.publish();
    if (outputRows)
        outputSnapshot.publish();
}

//==============================================================================
void SpectralDynamicsProcessor::applyGainCurve(float* bins, const float* curve, int n)
{
    for (int k = 0; k < n; ++k)
    {
        // Gains are computed per call here, unlike the cached Input and Output gains.
        const float g = gainOfCurveValue(curve[k]);
        bins[2 * k] *= g;
        bins[2 * k + 1] *= g;
    }
}

void SpectralDynamicsProcessor::smoothAcrossBins(float* values, float* forward, float* backward, const float* smooth,
                                                 int n)
{
    // Passes the raw Smooth values with the flag set, where `smoothCached` passes the cached roots
    // with it clear.
    vnt::dsp::VectorKernels::chosen().smoothAcrossBins(values, forward, backward, smooth, true, n);
}

void SpectralDynamicsProcessor::smoothCached(float* values)
{
    // With every coefficient 0 both passes return the values, and the sum and rescale by exactly
    // one half give them back unchanged.
    if (smoothIsZero)
        return;
    // The forward and backward arrays are the stage's own scratch, sized to `numBins` at
    // preparation.
    vnt::dsp::VectorKernels::chosen().smoothAcrossBins(values, smoothForward.data(), smoothBackward.data(),
                                                       smoothRoots.data(), false, numBins);
}
