#include "plugin/processor/SpectralDynamicsProcessor.h"

#include "framework/AudioProcessorStateHolder.h"
#include "framework/ParameterFactory.h"
#include "framework/dsp/CpuFeatures.h"
#include "plugin/processor/Constants.h"

#include <cmath>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORLINTH_SMOOTH_X86 1
#include <immintrin.h>
#else
#define QUORLINTH_SMOOTH_X86 0
#endif

//==============================================================================
template <size_t... I>
std::array<ParameterCurve, SpectralDynamicsProcessor::numCurves>
SpectralDynamicsProcessor::Parameters::makeCurves(vnt::AudioProcessorStateHolder* holder, const juce::String& stageId,
                                                  std::index_sequence<I...>)
{
    return {ParameterCurve(holder, stageId + constants::curveNames[static_cast<int>(I)])...};
}

SpectralDynamicsProcessor::Parameters::Parameters(vnt::AudioProcessorStateHolder* holder, const juce::String& stageId)
    : vnt::ParameterGroup(stageId), curves(makeCurves(holder, stageId, std::make_index_sequence<numCurves>{})),
      type(holder, stageId + "Type"), invert(holder, stageId + "Invert"), sidechain(holder, stageId + "Sidechain"),
      bypass(holder, stageId + "Bypass")
{
    for (auto& values : curveValues)
        values.reserve(static_cast<size_t>(maxBins));
    parameters = {&type, &invert, &sidechain, &bypass};
    reset();
}

SpectralDynamicsProcessor::Parameters::~Parameters()
{
    masterReference.clear();
}

void SpectralDynamicsProcessor::Parameters::reset()
{
    resetToDefaults();
    for (auto& curve : curves)
    {
        curve.intercept.reset();
        for (auto& node : curve.nodes)
            node.on.setValueWithGesture(0.0f);
        curve.markAllChanged();
    }
    applyTypeDefaults();
}

void SpectralDynamicsProcessor::Parameters::applyTypeDefaults()
{
    type.updateModulatedValue();
    float threshold = 0.95f, attack = 0.25f, release = 0.5f;
    switch (type.typedModulatedValue.load())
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
        curveValues[static_cast<size_t>(i)].resize(static_cast<size_t>(count), curveEndDefaults[i]);
        curves[static_cast<size_t>(i)].markAllChanged();
    }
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
    std::vector<T>().swap(v);
}
} // namespace

void SpectralDynamicsProcessor::prepare(vnt::ProcessSpec spec)
{
    // The engine runs orders 8 to 17; beyond 20 the arrays alone would take gigabytes.
    const int order = juce::jlimit(1, 20, spec.fftOrder);
    sampleRate = static_cast<float>(spec.sampleRate);
    fftSize = 1 << order;
    hopSize = std::min(1 << juce::jlimit(0, 30, spec.hopOrder), fftSize);
    frameRate = static_cast<float>(spec.sampleRate / static_cast<double>(hopSize));
    numBins = fftSize / 2 + 1;
    numChannels = std::max(0, spec.numChannels);

    try
    {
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
    if (!(spec.sampleRate > 0.0) || numChannels == 0)
        return false;

    const int n = numBins;
    parameters.resizeCurves(n);
    binPositions.resize(static_cast<size_t>(n));
    positionsKey = {};

    refill(smoothForward, n, 0.0f);
    refill(smoothBackward, n, 0.0f);
    refill(magnitudes, n, 0.0f);
    refill(gateTargets, n, 1.0f);

    binFrequencies.resize(static_cast<size_t>(n));
    expectedAdvance.resize(static_cast<size_t>(n));
    wholeCycleAdvance.resize(static_cast<size_t>(n));
    fractionalAdvance.resize(static_cast<size_t>(n));
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int k = 0; k < n; ++k)
    {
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
    hertzPerRadian = static_cast<float>(static_cast<double>(frameRate) / twoPi);

    const bool resonator = parameters.type.typedModulatedValue.load() == Type::Resonator;
    const auto channels = static_cast<size_t>(numChannels);
    gainValues.resize(channels);
    lfoPhases.resize(channels);
    resonatorFrequencies.resize(channels);
    resonatorPhases.resize(channels);
    for (size_t c = 0; c < channels; ++c)
    {
        refill(gainValues[c], n, resonator ? 0.0f : 1.0f);
        lfoPhases[c].resize(static_cast<size_t>(n));
        for (auto& phase : lfoPhases[c])
            phase = random.nextFloat();
        resonatorFrequencies[c] = binFrequencies;
        resonatorPhases[c].resize(static_cast<size_t>(n));
        for (auto& phase : resonatorPhases[c])
            phase = random.nextFloat();
    }

    // Two seconds of frames plus one, so that the longest modulated delay stays inside the line.
    const double length = std::floor(2.0 * static_cast<double>(frameRate)) + 1.0;
    const double bytes = length * n * numChannels * static_cast<double>(sizeof(LineEntry));
    delayLinesAvailable = bytes <= static_cast<double>(delayLineBudgetBytes);
    if (delayLinesAvailable)
    {
        lineLength = static_cast<int>(length);
        const size_t cells = static_cast<size_t>(lineLength) * static_cast<size_t>(n) * channels;
        if (delayLines.size() == cells)
            std::fill(delayLines.begin(), delayLines.end(), LineEntry{});
        else
        {
            release(delayLines);
            delayLines.resize(cells);
        }
    }
    else
    {
        lineLength = 0;
        release(delayLines);
    }
    refill(writeIndices, numChannels, 0);

    for (auto* cache : {&inputGains, &outputGains, &smoothRoots, &delayDepths, &resonatorRuns, &thresholdLevels,
                        &attackFast, &attackSlow, &releaseFast, &releaseSlow, &delayFrames})
        refill(*cache, n, 0.0f);
    refill(readIndices, n, 0);
    for (auto& s : scratch)
        refill(s, n, 0.0f);
    refill(randomDraws, 2 * n, 0.0f);
    updateCurveCaches();

    for (auto* snapshot : {&inputSnapshot, &gainSnapshot, &outputSnapshot})
    {
        snapshot->numChannels = numChannels;
        snapshot->numBins = n;
        snapshot->reset();
    }
    return true;
}

void SpectralDynamicsProcessor::releaseState()
{
    numBins = 0;
    lineLength = 0;
    delayLinesAvailable = false;
    for (auto* v :
         {&smoothForward, &smoothBackward, &magnitudes, &gateTargets, &binFrequencies, &expectedAdvance,
          &wholeCycleAdvance, &fractionalAdvance, &inputGains, &outputGains, &smoothRoots, &delayDepths, &resonatorRuns,
          &thresholdLevels, &attackFast, &attackSlow, &releaseFast, &releaseSlow, &delayFrames})
        release(*v);
    for (auto* v : {&gainValues, &lfoPhases, &resonatorFrequencies, &resonatorPhases})
        std::vector<std::vector<float>>().swap(*v);
    for (auto& s : scratch)
        release(s);
    release(randomDraws);
    release(readIndices);
    release(delayLines);
    release(writeIndices);
}

//==============================================================================
void SpectralDynamicsProcessor::computeCurves(const juce::NormalisableRange<float>& frequencyRange, float lowPosition,
                                              float highPosition)
{
    // Every curve is evaluated at the same bin positions, which change only with the transform:
    // work them out once instead of once per curve and node.
    const int count = static_cast<int>(parameters.curveValues[0].size());
    const PositionsKey key{frequencyRange.start, frequencyRange.end, lowPosition, highPosition, count};
    if (!(key == positionsKey))
    {
        if (binPositions.size() != static_cast<size_t>(count))
            binPositions.resize(static_cast<size_t>(count));
        ParameterCurve::computePositions(binPositions.data(), count, frequencyRange, lowPosition, highPosition);
        positionsKey = key;
    }

    for (int i = 0; i < numCurves; ++i)
    {
        auto& curve = parameters.curves[static_cast<size_t>(i)];
        if (curve.refresh())
        {
            auto& values = parameters.curveValues[static_cast<size_t>(i)];
            curve.evaluate(values.data(), binPositions.data(), static_cast<int>(values.size()));
            updateCurveCache(i);
        }
    }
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
    return frames > 0.0f ? std::exp(-1.0f / frames) : 0.0f;
}
} // namespace

void SpectralDynamicsProcessor::updateCurveCache(int curve)
{
    const auto& values = parameters.curveValues[static_cast<size_t>(curve)];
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
        float* gains = (curve == inputCurve ? inputGains : outputGains).data();
        for (size_t k = 0; k < n; ++k)
            gains[k] = gainOfCurveValue(v[k]);
        break;
    }
    case smoothCurve:
        smoothIsZero = true;
        for (size_t k = 0; k < n; ++k)
        {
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
            resonatorRuns[k] = static_cast<float>(1.0 - std::pow(1.0 - static_cast<double>(v[k]), 8.0));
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
            const float t = v[k] * 100.0f - 100.0f;
            thresholdLevels[k] = t > -100.0f ? std::pow(10.0f, t / 20.0f) : 0.0f;
        }
        break;
    case attackCurve:
        for (size_t k = 0; k < n; ++k)
        {
            delayFrames[k] = v[k] * v[k] * frameRate;
            if (sameAsPrevious(k))
            {
                attackFast[k] = attackFast[k - 1];
                attackSlow[k] = attackSlow[k - 1];
                continue;
            }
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
void SpectralDynamicsProcessor::process(vnt::ProcessContext& context)
{
    if (parameters.bypass.typedModulatedValue || numBins == 0)
        return;

    const size_t samples = static_cast<size_t>(2 * numBins);
    if (context.main.getNumSamples() < samples)
        return;

    const bool sidechainPresent = context.hasSidechain();
    const int channels = std::min({context.numChannels, numChannels, static_cast<int>(context.main.getNumChannels())});
    for (int c = 0; c < channels; ++c)
    {
        const float* sidechain = nullptr;
        if (sidechainPresent && c < static_cast<int>(context.sidechain.getNumChannels()))
            sidechain = context.sidechain.getChannelPointer(static_cast<size_t>(c));
        processFrame(c, context.main.getChannelPointer(static_cast<size_t>(c)), numBins, sidechain);
    }

    inputSnapshot.publish();
    gainSnapshot.publish();
    outputSnapshot.publish();
}

//==============================================================================
void SpectralDynamicsProcessor::applyGainCurve(float* bins, const float* curve, int n)
{
    for (int k = 0; k < n; ++k)
    {
        const float g = gainOfCurveValue(curve[k]);
        bins[2 * k] *= g;
        bins[2 * k + 1] *= g;
    }
}

namespace
{
/* Smoothing across bins: one one-pole recursion from the lowest bin and one from the highest, per bin
   p = c p + (1 - c) v. A plain loop waits for every bin's multiply and add in turn. The vector passes
   take the bins a block at a time (4 lanes, or 8 where AVX2 and FMA are present): within a block,
   log2(lanes) rounds of a scan compose the steps into p_k = A_k p + B_k, where p is the value just
   before the block, A_k the product of the block's coefficients up to bin k and B_k what the block's
   own values contribute. That vectorises; only the hand-over from block to block stays serial, one
   multiply and add per block. The forward pass over block i and the backward pass over the block as
   far from the top run in the same loop, so their two chains overlap. Bins past the last whole block
   take the plain recursion. The regrouping, and the fused multiply-adds of the 8-lane passes, change
   the rounding only in the last bits, so results differ that little between processors. */

/** The coefficients of a pass: given directly, or as Smooth values whose square roots they are. */
struct SmoothCoefficients
{
    const float* source;
    bool roots;

    float operator[](int k) const noexcept { return roots ? std::sqrt(source[k]) : source[k]; }
};

/** The larger of 0 and every value before the passes, and of 0 and every sum after them. */
struct SmoothPeaks
{
    float in = 0.0f, out = 0.0f;
};

float plainForwardPass(const float* values, float* forward, SmoothCoefficients c, float p, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const float ck = c[k];
        p = ck * p + (1.0f - ck) * values[k];
        forward[k] = p;
    }
    return p;
}

float plainBackwardPass(const float* values, float* backward, SmoothCoefficients c, float q, int from, int to) noexcept
{
    for (int k = to; k-- > from;)
    {
        const float ck = c[k];
        q = ck * q + (1.0f - ck) * values[k];
        backward[k] = q;
    }
    return q;
}

SmoothPeaks plainSum(float* values, const float* forward, const float* backward, SmoothPeaks peaks, int from,
                     int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        peaks.in = std::max(peaks.in, values[k]);
        values[k] = forward[k] + backward[k];
        peaks.out = std::max(peaks.out, values[k]);
    }
    return peaks;
}

SmoothPeaks smoothPlain(float* values, float* forward, float* backward, SmoothCoefficients c, int n) noexcept
{
    // The two recursions depend only on themselves; one loop overlaps their latency.
    float p = values[0];
    float q = values[n - 1];
    for (int i = 0; i < n; ++i)
    {
        const int j = n - 1 - i;
        const float cp = c[i];
        const float cq = c[j];
        p = cp * p + (1.0f - cp) * values[i];
        q = cq * q + (1.0f - cq) * values[j];
        forward[i] = p;
        backward[j] = q;
    }
    return plainSum(values, forward, backward, {}, 0, n);
}

#if QUORLINTH_SMOOTH_X86
template <int Bytes> inline __m128 shiftedUp(__m128 x) noexcept
{
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), Bytes));
}

template <int Bytes> inline __m128 shiftedDown(__m128 x) noexcept
{
    return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(x), Bytes));
}

template <bool Roots>
SmoothPeaks smoothSse2(float* values, float* forward, float* backward, const float* source, int n) noexcept
{
    const SmoothCoefficients plain{source, Roots};
    const int blocks = n / 4, whole = 4 * blocks;
    const __m128 one = _mm_set1_ps(1.0f);
    // Ones shifted into the products where a shift leaves a lane empty.
    const __m128 firstOne = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), firstTwo = _mm_setr_ps(1.0f, 1.0f, 0.0f, 0.0f);
    const __m128 lastOne = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f), lastTwo = _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f);

    __m128 p = _mm_set1_ps(values[0]);
    __m128 q = _mm_set1_ps(plainBackwardPass(values, backward, plain, values[n - 1], whole, n));
    for (int i = 0; i < blocks; ++i)
    {
        {
            const int k = 4 * i;
            __m128 a = _mm_loadu_ps(source + k);
            if (Roots)
                a = _mm_sqrt_ps(a);
            __m128 b = _mm_mul_ps(_mm_sub_ps(one, a), _mm_loadu_ps(values + k));
            b = _mm_add_ps(b, _mm_mul_ps(a, shiftedUp<4>(b)));
            a = _mm_mul_ps(a, _mm_or_ps(shiftedUp<4>(a), firstOne));
            b = _mm_add_ps(b, _mm_mul_ps(a, shiftedUp<8>(b)));
            a = _mm_mul_ps(a, _mm_or_ps(shiftedUp<8>(a), firstTwo));
            const __m128 y = _mm_add_ps(b, _mm_mul_ps(a, p));
            _mm_storeu_ps(forward + k, y);
            p = _mm_shuffle_ps(y, y, 0xff);
        }
        {
            const int k = 4 * (blocks - 1 - i);
            __m128 a = _mm_loadu_ps(source + k);
            if (Roots)
                a = _mm_sqrt_ps(a);
            __m128 b = _mm_mul_ps(_mm_sub_ps(one, a), _mm_loadu_ps(values + k));
            b = _mm_add_ps(b, _mm_mul_ps(a, shiftedDown<4>(b)));
            a = _mm_mul_ps(a, _mm_or_ps(shiftedDown<4>(a), lastOne));
            b = _mm_add_ps(b, _mm_mul_ps(a, shiftedDown<8>(b)));
            a = _mm_mul_ps(a, _mm_or_ps(shiftedDown<8>(a), lastTwo));
            const __m128 y = _mm_add_ps(b, _mm_mul_ps(a, q));
            _mm_storeu_ps(backward + k, y);
            q = _mm_shuffle_ps(y, y, 0x00);
        }
    }
    plainForwardPass(values, forward, plain, _mm_cvtss_f32(p), whole, n);

    // Two maxima per peak: a single one would wait on its own latency every four bins.
    __m128 in0 = _mm_setzero_ps(), in1 = in0, out0 = in0, out1 = in0;
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const __m128 s0 = _mm_add_ps(_mm_loadu_ps(forward + k), _mm_loadu_ps(backward + k));
        const __m128 s1 = _mm_add_ps(_mm_loadu_ps(forward + k + 4), _mm_loadu_ps(backward + k + 4));
        // maxps returns its second operand when the first is NaN, as std::max(peak, value) does.
        in0 = _mm_max_ps(_mm_loadu_ps(values + k), in0);
        in1 = _mm_max_ps(_mm_loadu_ps(values + k + 4), in1);
        out0 = _mm_max_ps(s0, out0);
        out1 = _mm_max_ps(s1, out1);
        _mm_storeu_ps(values + k, s0);
        _mm_storeu_ps(values + k + 4, s1);
    }
    alignas(16) float in[4], out[4];
    _mm_store_ps(in, _mm_max_ps(in0, in1));
    _mm_store_ps(out, _mm_max_ps(out0, out1));
    SmoothPeaks peaks;
    for (int l = 0; l < 4; ++l)
    {
        peaks.in = std::max(peaks.in, in[l]);
        peaks.out = std::max(peaks.out, out[l]);
    }
    return plainSum(values, forward, backward, peaks, k, n);
}

#define QUORLINTH_SMOOTH_AVX2 __attribute__((target("avx2,fma")))

/** Each 128-bit half moved up (towards its higher lanes) or down by `Bytes`, zeros shifted in. */
template <int Bytes> QUORLINTH_SMOOTH_AVX2 inline __m256 halvesShiftedUp(__m256 x) noexcept
{
    return _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(x), Bytes));
}

template <int Bytes> QUORLINTH_SMOOTH_AVX2 inline __m256 halvesShiftedDown(__m256 x) noexcept
{
    return _mm256_castsi256_ps(_mm256_srli_si256(_mm256_castps_si256(x), Bytes));
}

template <bool Roots>
QUORLINTH_SMOOTH_AVX2 SmoothPeaks smoothAvx2(float* values, float* forward, float* backward, const float* source,
                                             int n) noexcept
{
    const SmoothCoefficients plain{source, Roots};
    const int blocks = n / 8, whole = 8 * blocks;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 firstOne = _mm256_setr_ps(1, 0, 0, 0, 1, 0, 0, 0), firstTwo = _mm256_setr_ps(1, 1, 0, 0, 1, 1, 0, 0);
    const __m256 lastOne = _mm256_setr_ps(0, 0, 0, 1, 0, 0, 0, 1), lastTwo = _mm256_setr_ps(0, 0, 1, 1, 0, 0, 1, 1);
    // The first two rounds scan each half; the third carries the lower half's end into the upper
    // half (forward) or the upper half's start into the lower half (backward).
    const __m256i lowerEnd = _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3);
    const __m256i upperStart = _mm256_setr_epi32(4, 4, 4, 4, 0, 0, 0, 0);
    const __m256i last = _mm256_set1_epi32(7);

    __m256 p = _mm256_set1_ps(values[0]);
    __m256 q = _mm256_set1_ps(plainBackwardPass(values, backward, plain, values[n - 1], whole, n));
    for (int i = 0; i < blocks; ++i)
    {
        {
            const int k = 8 * i;
            __m256 a = _mm256_loadu_ps(source + k);
            if (Roots)
                a = _mm256_sqrt_ps(a);
            const __m256 v = _mm256_loadu_ps(values + k);
            __m256 b = _mm256_fnmadd_ps(a, v, v);
            b = _mm256_fmadd_ps(a, halvesShiftedUp<4>(b), b);
            a = _mm256_mul_ps(a, _mm256_or_ps(halvesShiftedUp<4>(a), firstOne));
            b = _mm256_fmadd_ps(a, halvesShiftedUp<8>(b), b);
            a = _mm256_mul_ps(a, _mm256_or_ps(halvesShiftedUp<8>(a), firstTwo));
            b = _mm256_fmadd_ps(a, _mm256_blend_ps(_mm256_permutevar8x32_ps(b, lowerEnd), zero, 0x0f), b);
            a = _mm256_mul_ps(a, _mm256_blend_ps(_mm256_permutevar8x32_ps(a, lowerEnd), one, 0x0f));
            const __m256 y = _mm256_fmadd_ps(a, p, b);
            _mm256_storeu_ps(forward + k, y);
            p = _mm256_permutevar8x32_ps(y, last);
        }
        {
            const int k = 8 * (blocks - 1 - i);
            __m256 a = _mm256_loadu_ps(source + k);
            if (Roots)
                a = _mm256_sqrt_ps(a);
            const __m256 v = _mm256_loadu_ps(values + k);
            __m256 b = _mm256_fnmadd_ps(a, v, v);
            b = _mm256_fmadd_ps(a, halvesShiftedDown<4>(b), b);
            a = _mm256_mul_ps(a, _mm256_or_ps(halvesShiftedDown<4>(a), lastOne));
            b = _mm256_fmadd_ps(a, halvesShiftedDown<8>(b), b);
            a = _mm256_mul_ps(a, _mm256_or_ps(halvesShiftedDown<8>(a), lastTwo));
            b = _mm256_fmadd_ps(a, _mm256_blend_ps(_mm256_permutevar8x32_ps(b, upperStart), zero, 0xf0), b);
            a = _mm256_mul_ps(a, _mm256_blend_ps(_mm256_permutevar8x32_ps(a, upperStart), one, 0xf0));
            const __m256 y = _mm256_fmadd_ps(a, q, b);
            _mm256_storeu_ps(backward + k, y);
            q = _mm256_broadcastss_ps(_mm256_castps256_ps128(y));
        }
    }
    plainForwardPass(values, forward, plain, _mm256_cvtss_f32(p), whole, n);

    __m256 in0 = _mm256_setzero_ps(), in1 = in0, out0 = in0, out1 = in0;
    int k = 0;
    for (; k + 16 <= n; k += 16)
    {
        const __m256 s0 = _mm256_add_ps(_mm256_loadu_ps(forward + k), _mm256_loadu_ps(backward + k));
        const __m256 s1 = _mm256_add_ps(_mm256_loadu_ps(forward + k + 8), _mm256_loadu_ps(backward + k + 8));
        in0 = _mm256_max_ps(_mm256_loadu_ps(values + k), in0);
        in1 = _mm256_max_ps(_mm256_loadu_ps(values + k + 8), in1);
        out0 = _mm256_max_ps(s0, out0);
        out1 = _mm256_max_ps(s1, out1);
        _mm256_storeu_ps(values + k, s0);
        _mm256_storeu_ps(values + k + 8, s1);
    }
    alignas(32) float in[8], out[8];
    _mm256_store_ps(in, _mm256_max_ps(in0, in1));
    _mm256_store_ps(out, _mm256_max_ps(out0, out1));
    SmoothPeaks peaks;
    for (int l = 0; l < 8; ++l)
    {
        peaks.in = std::max(peaks.in, in[l]);
        peaks.out = std::max(peaks.out, out[l]);
    }
    return plainSum(values, forward, backward, peaks, k, n);
}

// Below this many bins the plain loop is as fast.
constexpr int smoothVectorMinimum = 16;

const bool smoothWithAvx2 = vnt::dsp::hasAvx2WithFma();
#undef QUORLINTH_SMOOTH_AVX2
#endif

void smoothWith(float* values, float* forward, float* backward, SmoothCoefficients c, int n)
{
    if (n <= 0)
        return;

    SmoothPeaks peaks;
#if QUORLINTH_SMOOTH_X86
    if (n >= smoothVectorMinimum)
    {
        if (smoothWithAvx2)
            peaks = (c.roots ? smoothAvx2<true> : smoothAvx2<false>)(values, forward, backward, c.source, n);
        else
            peaks = (c.roots ? smoothSse2<true> : smoothSse2<false>)(values, forward, backward, c.source, n);
    }
    else
#endif
        peaks = smoothPlain(values, forward, backward, c, n);

    if (peaks.out > 0.0f)
        juce::FloatVectorOperations::multiply(values, peaks.in / peaks.out, n);
}
} // namespace

void SpectralDynamicsProcessor::smoothAcrossBins(float* values, float* forward, float* backward, const float* smooth,
                                                 int n)
{
    smoothWith(values, forward, backward, {smooth, true}, n);
}

void SpectralDynamicsProcessor::smoothCached(float* values)
{
    // With every coefficient 0 both passes return the values, and the sum and rescale by exactly
    // one half give them back unchanged.
    if (smoothIsZero)
        return;
    smoothWith(values, smoothForward.data(), smoothBackward.data(), {smoothRoots.data(), false}, numBins);
}
