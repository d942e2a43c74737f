// The per-frame work of a stage. Every per-bin pass is a plain loop over contiguous floats that the
// compiler vectorises; the transcendental functions are inline single-precision approximations
// (well within the accuracy the display and the dynamics need) so that they vectorise too.

#include "plugin/processor/SpectralDynamicsProcessor.h"

#include "framework/dsp/FastLogarithm.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

// Loops marked as kernels are also compiled for AVX2 and picked at load time on processors that
// have it: twice the lanes, the same arithmetic (no fused multiply-add), so the same results.
// Sanitizer builds go without: the load-time choosers run before a sanitizer's runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&                           \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define QUORLINTH_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define QUORLINTH_KERNEL
#endif

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

inline std::int32_t bitsOf(float x) noexcept
{
    std::int32_t i;
    std::memcpy(&i, &x, sizeof(i));
    return i;
}

inline float floatOf(std::int32_t i) noexcept
{
    float x;
    std::memcpy(&x, &i, sizeof(x));
    return x;
}

/** `condition ? a : b` as a bit mask. A plain conditional lets the compiler sink the computation
    of an operand into a branch, and under strict floating-point rules it then refuses to vectorise
    the loop; a mask keeps every value computed and the loop branch-free. */
inline float select(bool condition, float a, float b) noexcept
{
    const std::int32_t mask = -static_cast<std::int32_t>(condition);
    return floatOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask));
}

inline double select(bool condition, double a, double b) noexcept
{
    const std::int64_t mask = -static_cast<std::int64_t>(condition);
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    const std::int64_t r = (ia & mask) | (ib & ~mask);
    double x;
    std::memcpy(&x, &r, sizeof(x));
    return x;
}

/** In-place square roots of n non-negative values. std::sqrt keeps a scalar path for errno, which
    stops the compiler from vectorising any loop that calls it. */
void squareRoots(float* x, int n) noexcept
{
    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(x + k, _mm_sqrt_ps(_mm_loadu_ps(x + k)));
#elif defined(__ARM_NEON) && defined(__aarch64__)
    for (; k + 4 <= n; k += 4)
        vst1q_f32(x + k, vsqrtq_f32(vld1q_f32(x + k)));
#endif
    for (; k < n; ++k)
        x[k] = std::sqrt(x[k]);
}

/** max(20 log10 x, -100) for x > 0, otherwise -100 (NaN included). */
inline float decibels(float x) noexcept
{
    x = select(x > 1.0e-5f, x, 1.0e-5f);
    x = select(x < 1.0e30f, x, 1.0e30f);
    const float d = 2.0f * vnt::dsp::fastlog::tenLog10(x);
    return select(d > -100.0f, d, -100.0f);
}

/** atan2(y, x) in (-pi, pi] within about 2e-7 radians; 0 for the origin. */
inline float fastAtan2(float y, float x) noexcept
{
    const float ax = std::abs(x), ay = std::abs(y);
    const float big = select(ax > ay, ax, ay);
    const float small = select(ax > ay, ay, ax);
    const float a = small / select(big > 0.0f, big, 1.0f); // 0..1
    // Beyond tan(pi/8), atan(a) = pi/4 + atan((a - 1) / (a + 1)).
    const bool upper = a > 0.414213562373095f;
    const float reduced = (a - 1.0f) / (a + 1.0f);
    const float t = select(upper, reduced, a);
    const float z = t * t;
    float r = ((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f;
    r = r * z * t + t + select(upper, 0.25f * pi, 0.0f);
    const float complement = halfPi - r;
    r = select(ay > ax, complement, r);
    const float mirrored = pi - r;
    r = select(x < 0.0f, mirrored, r);
    const float negated = -r;
    return select(y < 0.0f, negated, r);
}

/** sin and cos of x (|x| up to about 1e5) within about 1e-7, by reduction to a quarter turn
    (Cody-Waite with a three-part pi/2) and Cephes' polynomials. */
inline void fastSinCos(float x, float& sine, float& cosine) noexcept
{
    constexpr float roundingMagic = 12582912.0f; // 1.5 x 2^23: adding it rounds to an integer
    const float q = (x * 0.636619772367581343f + roundingMagic) - roundingMagic;
    const std::int32_t quadrant = static_cast<std::int32_t>(q);
    const float r = ((x - q * 1.5703125f) - q * 4.837512969970703125e-4f) - q * 7.54978995489188216e-8f;
    const float z = r * r;
    const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float c =
        ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z - 0.5f * z + 1.0f;
    const bool swap = (quadrant & 1) != 0;
    const float sv = select(swap, c, s);
    const float cv = select(swap, s, c);
    const float negatedSine = -sv, negatedCosine = -cv;
    sine = select((quadrant & 2) != 0, negatedSine, sv);
    cosine = select(((quadrant + 1) & 2) != 0, negatedCosine, cv);
}

/** 2^x for |x| <= 0.5 within about 1e-7 relative (Cephes' polynomial). */
inline float fastExp2Small(float x) noexcept
{
    float p = 1.535336188319500e-4f;
    p = p * x + 1.339887440266574e-3f;
    p = p * x + 9.618437357674640e-3f;
    p = p * x + 5.550332471162809e-2f;
    p = p * x + 2.402264791363012e-1f;
    p = p * x + 6.931472028550421e-1f;
    return p * x + 1.0f;
}

/** A non-negative state value that has decayed below 1e-30 (-600 dB) becomes 0, so that state never
    decays into denormals, whatever the thread's floating-point mode. */
inline float flushTiny(float v) noexcept
{
    return select(v < 1.0e-30f, 0.0f, v);
}

/** A value that may enter per-bin state: non-finite values become silence. */
inline float finiteOrZero(float v) noexcept
{
    return select(std::abs(v) <= FLT_MAX, v, 0.0f);
}

} // namespace

//==============================================================================
namespace
{
/** The Input gain; a non-finite part (a host's NaN, an overflow upstream) is taken as silence so
    that nothing non-finite reaches the per-bin state. Also writes each bin's squared magnitude. */
QUORLINTH_KERNEL void applyInputGain(float* __restrict bins, const float* __restrict gains, float* __restrict squares,
                                     int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float re = finiteOrZero(bins[2 * k] * gains[k]);
        const float im = finiteOrZero(bins[2 * k + 1] * gains[k]);
        bins[2 * k] = re;
        bins[2 * k + 1] = im;
        squares[k] = re * re + im * im;
    }
}

QUORLINTH_KERNEL void squaredMagnitudes(const float* __restrict bins, float* __restrict squares, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        squares[k] = bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1];
}

/** Detection magnitudes from squared ones: |z| / N, floored at 1e-24 (a non-finite sidechain value
    lands there) and limited to 1e30, which keeps ratios and the sums of the smoothing finite. */
QUORLINTH_KERNEL void limitMagnitudes(float* __restrict m, float scale, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float v = m[k] * scale;
        const float floored = select(v > 1.0e-24f, v, 1.0e-24f);
        m[k] = select(floored < 1.0e30f, floored, 1.0e30f);
    }
}

QUORLINTH_KERNEL void decibelsOf(const float* __restrict values, float* __restrict row, float offset, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        row[k] = decibels(values[k]) + offset;
}

QUORLINTH_KERNEL void applyOutputGain(float* __restrict bins, const float* __restrict gains, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        bins[2 * k] *= gains[k];
        bins[2 * k + 1] *= gains[k];
    }
}
} // namespace

float* SpectralDynamicsProcessor::snapshotRow(vnt::SpectrumSnapshot& snapshot, int channel) noexcept
{
    auto& rows = *snapshot.writeBuffer;
    if (channel < static_cast<int>(rows.size()) &&
        static_cast<int>(rows[static_cast<size_t>(channel)].size()) >= numBins)
        return rows[static_cast<size_t>(channel)].data();
    return nullptr;
}

void SpectralDynamicsProcessor::processFrame(int channel, float* bins, int count, const float* sidechainBins)
{
    if (count != numBins || channel < 0 || channel >= numChannels)
        return;

    const int n = numBins;
    float* m = magnitudes.data();
    applyInputGain(bins, inputGains.data(), m, n);
    if (sidechainBins != nullptr && parameters.sidechain.typedModulatedValue)
        squaredMagnitudes(sidechainBins, m, n);
    squareRoots(m, n);
    const float inverseSize = 1.0f / static_cast<float>(fftSize); // a power of two: exact
    limitMagnitudes(m, inverseSize, n);

    auto type = parameters.type.typedModulatedValue.load();
    if (static_cast<int>(type) < 1 || static_cast<int>(type) > 4)
        type = type == Type::Morph ? Type::Morph : Type::Downwards;

    if (type == Type::Downwards || type == Type::Upwards || type == Type::Morph)
        smoothCached(m);

    if (float* row = snapshotRow(inputSnapshot, channel))
        decibelsOf(m, row, 0.0f, n);

    // Without delay lines (over the budget at this preparation) "Delay" and "Resonator" skip only
    // their line work: the bins leave the road as they entered it, and the Input and Output curves
    // and the snapshots still apply.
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
        break;
    case Type::Resonator:
        if (delayLinesAvailable)
            invert ? runResonator<true>(channel, bins) : runResonator<false>(channel, bins);
        break;
    case Type::Downwards:
    case Type::Morph:
    default:
        invert ? runDownwards<true>(channel, bins) : runDownwards<false>(channel, bins);
        break;
    }
    previousType = type;

    applyOutputGain(bins, outputGains.data(), n);
    if (float* row = snapshotRow(outputSnapshot, channel))
        vnt::SpectrumSnapshot::magnitudesToDecibels(bins, row, n, inverseSize);
}

//==============================================================================
namespace
{
/** x brought into [-pi, pi) by whole turns, in one step however far x lies outside. */
inline float wrapPhase(float x) noexcept
{
    constexpr float roundingMagic = 12582912.0f;
    const float turns = (x * 0.159154943091895336f + roundingMagic) - roundingMagic;
    float r = x - turns * twoPi;
    const float below = r - twoPi;
    r = select(r >= pi, below, r);
    const float above = r + twoPi;
    return select(r < -pi, above, r);
}

/** The one-pole step of every bin's gain towards its target, applied to the bins (or, inverted,
    the part the gain removes), with the gain's decibels (plus `offset`) for the display. */
template <bool invert>
QUORLINTH_KERNEL void stepGains(float* __restrict bins, float* __restrict gains, const float* __restrict targets,
                                const float* __restrict rising, const float* __restrict falling, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float target = targets[k];
        const float value = gains[k];
        const float up = rising[k], down = falling[k];
        const float c = select(target > value, up, down);
        const float g = flushTiny(target + (value - target) * c);
        gains[k] = g;
        const float re = bins[2 * k], im = bins[2 * k + 1];
        if constexpr (invert)
        {
            bins[2 * k] = re - re * g;
            bins[2 * k + 1] = im - im * g;
        }
        else
        {
            bins[2 * k] = re * g;
            bins[2 * k + 1] = im * g;
        }
    }
}

/** Y = A W + (1 - A) X, or X - Y inverted, into the bin. */
template <bool invert> inline void mixWet(float* bin, float wetRe, float wetIm, float amount) noexcept
{
    const float re = bin[0], im = bin[1];
    const float yRe = amount * wetRe + (1.0f - amount) * re;
    const float yIm = amount * wetIm + (1.0f - amount) * im;
    bin[0] = invert ? re - yRe : yRe;
    bin[1] = invert ? im - yIm : yIm;
}

// The kernels below take their arrays as restrict pointers: they touch too many arrays for the
// compiler to prove them apart at run time, and without that they would not vectorise.

/** Line entries are kept as magnitude and phase, which is how every reader uses them; this bound
    keeps a magnitude's square finite. */
constexpr float maxLineMagnitude = 1.0e18f;

/** Read positions of the delay lines: the delay of At^2 seconds, stretched by up to half an
    octave either way by the modulation. */
QUORLINTH_KERNEL void readPositions(const float* __restrict phases, const float* __restrict depth,
                                    const float* __restrict frames, int writeIndex, int length,
                                    int* __restrict readIndex, float* __restrict fraction, int n) noexcept
{
    const double lengthAsDouble = static_cast<double>(length);
    for (int k = 0; k < n; ++k)
    {
        float sine, cosine;
        fastSinCos(twoPi * phases[k], sine, cosine);
        const float modulation = fastExp2Small(0.5f * depth[k] * sine);
        const float readPosition = static_cast<float>(writeIndex) - modulation * frames[k];
        // One turn suffices: the longest delay (sqrt 2 seconds) is shorter than the line.
        double p = static_cast<double>(readPosition);
        const double turned = p + lengthAsDouble;
        p = select(p < 0.0, turned, p);
        int i0 = static_cast<int>(p);
        fraction[k] = static_cast<float>(p - static_cast<double>(i0));
        // A position a hair below the line's end may round onto it: that is the ring's first cell.
        i0 = i0 >= length ? i0 - length : i0;
        readIndex[k] = i0 < 0 ? 0 : i0;
    }
}

/** The delayed value of every bin: magnitude and unwrapped phase interpolated between the two
    line entries around the read position. */
QUORLINTH_KERNEL void interpolateDelayed(const float* __restrict fraction, const float* __restrict aMagnitude,
                                         const float* __restrict aPhase, const float* __restrict bMagnitude,
                                         const float* __restrict bPhase, const float* __restrict wholeCycles,
                                         const float* __restrict expected, float* __restrict wRe, float* __restrict wIm,
                                         int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float f = fraction[k];
        const float rho = aMagnitude[k] * (1.0f - f) + bMagnitude[k] * f;
        float delta = bPhase[k] - aPhase[k];
        delta = select(delta < 0.0f, delta + twoPi, delta);
        delta += wholeCycles[k];
        delta = select(expected[k] - bPhase[k] > pi, delta + twoPi, delta);
        // No wrap of the phase is needed: the sine and cosine reduce it themselves, and more
        // accurately than whole turns subtracted in single precision.
        float sine, cosine;
        fastSinCos(aPhase[k] + f * delta, sine, cosine);
        wRe[k] = rho * cosine;
        wIm[k] = rho * sine;
    }
}

/** The new line entries (the input plus feedback, turned by the scatter angle, above the
    threshold; the feedback alone below it), the delayed value mixed into the bins, and the
    modulation phases advanced. */
template <bool invert>
QUORLINTH_KERNEL void mixDelayed(float* __restrict bins, const float* __restrict wRe, const float* __restrict wIm,
                                 const float* __restrict feedback, const float* __restrict angle,
                                 const float* __restrict increment, const float* __restrict magnitudes,
                                 const float* __restrict threshold, const float* __restrict amount,
                                 float* __restrict phases, float* __restrict newRe, float* __restrict newIm,
                                 float* __restrict newSquare, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float fRe = feedback[k] * wRe[k], fIm = feedback[k] * wIm[k];
        const float eRe = bins[2 * k] + fRe, eIm = bins[2 * k + 1] + fIm;
        float sine, cosine;
        fastSinCos(angle[k], sine, cosine);
        const bool above = magnitudes[k] > threshold[k];
        const float rotatedRe = eRe * cosine - eIm * sine, rotatedIm = eRe * sine + eIm * cosine;
        const float re = finiteOrZero(select(above, rotatedRe, fRe));
        const float im = finiteOrZero(select(above, rotatedIm, fIm));
        newRe[k] = re;
        newIm[k] = im;
        newSquare[k] = re * re + im * im;
        mixWet<invert>(bins + 2 * k, wRe[k], wIm[k], amount[k]);

        const double advanced =
            static_cast<double>(phases[k]) + (0.011694 + static_cast<double>(increment[k]) * 1.9678e-5);
        const float phase = static_cast<float>(advanced);
        const float turned = phase - 1.0f;
        phases[k] = select(phase >= 1.0f, turned, phase);
    }
}

/** Stores complex values as line entries: `magnitudes` holds their magnitudes. */
QUORLINTH_KERNEL void storeEntries(const float* __restrict re, const float* __restrict im,
                                   const float* __restrict magnitudes, float* __restrict row, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        row[2 * k] = flushTiny(select(magnitudes[k] < maxLineMagnitude, magnitudes[k], maxLineMagnitude));
        row[2 * k + 1] = fastAtan2(im[k], re[k]);
    }
}

/** The resonator's per-bin oscillators: frequency and level follow the bin while it is above the
    threshold; the output mixes the oscillator into the bin. Also stores the bin as the line's new
    entry (`inputMagnitude` holds its magnitude); `previousPhase` holds the phases of the previous
    entries, or, when the line has a single entry (`sameEntry`), is ignored. */
template <bool invert>
QUORLINTH_KERNEL void
runOscillators(float* __restrict bins, float* __restrict currentRow, const float* __restrict inputMagnitude,
               const float* __restrict previousPhase, bool sameEntry, const float* __restrict magnitudes,
               const float* __restrict threshold, const float* __restrict runs, const float* __restrict amount,
               const float* __restrict rising, const float* __restrict falling, const float* __restrict centre,
               const float* __restrict advance, float* __restrict levels, float* __restrict frequencies,
               float* __restrict phases, float radiansPerHertz, float hertzPerRadian, float scale, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float xRe = bins[2 * k], xIm = bins[2 * k + 1];
        const float argX = fastAtan2(xIm, xRe);
        currentRow[2 * k] =
            flushTiny(select(inputMagnitude[k] < maxLineMagnitude, inputMagnitude[k], maxLineMagnitude));
        currentRow[2 * k + 1] = argX;
        const float argPrevious = select(sameEntry, argX, previousPhase[k]);
        const bool above = magnitudes[k] > threshold[k];

        // Phase-vocoder estimate: the deviation of this frame's phase advance from the bin
        // centre's. Whole cycles of the expected advance vanish in the wrap, so only its
        // fraction is used, which keeps single precision accurate.
        const float deviation = wrapPhase(argX - argPrevious - advance[k]);
        const float estimate = deviation * hertzPerRadian + centre[k];
        const float frequency = select(above, estimate, frequencies[k]);
        frequencies[k] = frequency;

        const float target = select(above, magnitudes[k], 0.0f);
        const float value = levels[k];
        const float up = rising[k], down = falling[k];
        const float level = flushTiny(target + (value - target) * select(target > value, up, down));
        levels[k] = level;

        const float running = wrapPhase(phases[k] + (frequency - centre[k]) * radiansPerHertz + advance[k]);
        const float run = runs[k];
        const float locked = argX * (1.0f - run) + running * run;
        const float phase = select(above, locked, running);
        phases[k] = phase;

        float sine, cosine;
        fastSinCos(phase, sine, cosine);
        const float magnitude = scale * level;
        mixWet<invert>(bins + 2 * k, magnitude * cosine, magnitude * sine, amount[k]);
    }
}

/** `count` values of juce::Random's `nextFloat` sequence from `random`, which is left at the state
    after them. Four interleaved streams, each jumping four steps ahead, shorten the dependency
    chain of the generator. */
void drawUniform(juce::Random& random, float* out, int count) noexcept
{
    constexpr std::uint64_t mask = 0xffffffffffffULL, a = 0x5deece66dULL, c = 11;
    constexpr std::uint64_t a2 = (a * a) & mask, c2 = (a * c + c) & mask;
    constexpr std::uint64_t a4 = (a2 * a2) & mask, c4 = (a2 * c2 + c2) & mask;
    auto value = [](std::uint64_t state)
    {
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(state >> 16));
        const float result = static_cast<float>(bits) / (static_cast<float>(0xffffffffu) + 1.0f);
        return result == 1.0f ? 1.0f - FLT_EPSILON : result;
    };

    std::uint64_t s = static_cast<std::uint64_t>(random.getSeed()) & mask;
    int i = 0;
    if (count >= 4)
    {
        std::uint64_t s0 = (a * s + c) & mask;
        std::uint64_t s1 = (a * s0 + c) & mask;
        std::uint64_t s2 = (a * s1 + c) & mask;
        std::uint64_t s3 = (a * s2 + c) & mask;
        for (; i + 4 <= count; i += 4)
        {
            out[i] = value(s0);
            out[i + 1] = value(s1);
            out[i + 2] = value(s2);
            out[i + 3] = value(s3);
            s = s3;
            s0 = (a4 * s0 + c4) & mask;
            s1 = (a4 * s1 + c4) & mask;
            s2 = (a4 * s2 + c4) & mask;
            s3 = (a4 * s3 + c4) & mask;
        }
    }
    for (; i < count; ++i)
    {
        s = (a * s + c) & mask;
        out[i] = value(s);
    }
    random.setSeed(static_cast<juce::int64>(s));
}
} // namespace

namespace
{
QUORLINTH_KERNEL void downwardsTargets(const float* __restrict m, const float* __restrict threshold,
                                       const float* __restrict amount, float* __restrict targets, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float r = select(m[k] < threshold[k], m[k], threshold[k]) / m[k];
        targets[k] = amount[k] * (r - 1.0f) + 1.0f;
    }
}

QUORLINTH_KERNEL void upwardsTargets(const float* __restrict m, const float* __restrict threshold,
                                     const float* __restrict amount, float* __restrict targets, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        float r = select(m[k] > threshold[k], m[k], threshold[k]) / m[k];
        // Bins far below the threshold would be boosted without bound: the boost fades out in
        // proportion to their level below 1/2000.
        const float scaled = 2000.0f * m[k];
        const float scale = select(scaled < 1.0f, scaled, 1.0f);
        const float boosted = 1.0f + scale * (r - 1.0f);
        r = select(r > 1.0f, boosted, r);
        targets[k] = amount[k] * (r - 1.0f) + 1.0f;
    }
}

QUORLINTH_KERNEL void gateTargetsOf(const float* __restrict m, const float* __restrict threshold,
                                    const float* __restrict amount, float* __restrict targets, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float open = select(threshold[k] <= m[k], 1.0f, 0.0f);
        targets[k] = amount[k] * (open - 1.0f) + 1.0f;
    }
}
} // namespace

template <bool invert>
void SpectralDynamicsProcessor::finishGains(int channel, float* bins, const float* targets, const float* rising,
                                            const float* falling, float decibelOffset)
{
    float* gains = gainValues[static_cast<size_t>(channel)].data();
    stepGains<invert>(bins, gains, targets, rising, falling, numBins);
    if (float* row = snapshotRow(gainSnapshot, channel))
        decibelsOf(gains, row, decibelOffset, numBins);
}

template <bool invert> void SpectralDynamicsProcessor::runDownwards(int channel, float* bins)
{
    float* targets = scratch[0].data();
    downwardsTargets(magnitudes.data(), thresholdLevels.data(), parameters.curveValues[amountCurve].data(), targets,
                     numBins);
    finishGains<invert>(channel, bins, targets, releaseSlow.data(), attackFast.data(), 0.0f);
}

template <bool invert> void SpectralDynamicsProcessor::runUpwards(int channel, float* bins)
{
    float* targets = scratch[0].data();
    upwardsTargets(magnitudes.data(), thresholdLevels.data(), parameters.curveValues[amountCurve].data(), targets,
                   numBins);
    // The display shows boosts rising from the bottom of its scale.
    finishGains<invert>(channel, bins, targets, attackSlow.data(), releaseFast.data(), -100.0f);
}

template <bool invert> void SpectralDynamicsProcessor::runGate(int channel, float* bins)
{
    float* targets = gateTargets.data();
    gateTargetsOf(magnitudes.data(), thresholdLevels.data(), parameters.curveValues[amountCurve].data(), targets,
                  numBins);
    smoothCached(targets);
    finishGains<invert>(channel, bins, targets, attackFast.data(), releaseSlow.data(), 0.0f);
}

template <bool invert> void SpectralDynamicsProcessor::runDelay(int channel, float* bins)
{
    const int n = numBins;
    const int length = lineLength;
    const int writeIndex = writeIndices[static_cast<size_t>(channel)];
    const LineEntry* lines =
        delayLines.data() + static_cast<size_t>(channel) * static_cast<size_t>(length) * static_cast<size_t>(n);
    const float* m = magnitudes.data();
    const float* threshold = thresholdLevels.data();
    const float* depth = delayDepths.data();
    float* phases = lfoPhases[static_cast<size_t>(channel)].data();
    int* readIndex = readIndices.data();
    float* fraction = scratch[0].data();
    float* aMagnitude = scratch[1].data();
    float* aPhase = scratch[2].data();
    float* bMagnitude = scratch[3].data();
    float* bPhase = scratch[4].data();
    float* wRe = scratch[5].data();
    float* wIm = scratch[6].data();
    float* angle = scratch[7].data();
    float* increment = scratch[8].data();
    float* newRe = scratch[9].data();
    float* newIm = scratch[10].data();
    float* newMagnitude = scratch[11].data();

    readPositions(phases, depth, delayFrames.data(), writeIndex, length, readIndex, fraction, n);
    for (int k = 0; k < n; ++k)
    {
        const int i0 = readIndex[k];
        const int i1 = i0 + 1 == length ? 0 : i0 + 1;
        const LineEntry& a = lines[static_cast<size_t>(i0) * static_cast<size_t>(n) + static_cast<size_t>(k)];
        const LineEntry& b = lines[static_cast<size_t>(i1) * static_cast<size_t>(n) + static_cast<size_t>(k)];
        aMagnitude[k] = a.magnitude;
        aPhase[k] = a.phase;
        bMagnitude[k] = b.magnitude;
        bPhase[k] = b.phase;
    }
    interpolateDelayed(fraction, aMagnitude, aPhase, bMagnitude, bPhase, wholeCycleAdvance.data(),
                       expectedAdvance.data(), wRe, wIm, n);

    // The random values follow the stage generator's order: per bin the scatter angle (only for a
    // bin above the threshold), then the modulation's increment.
    int above = 0;
    for (int k = 0; k < n; ++k)
        above += m[k] > threshold[k] ? 1 : 0;
    float* draws = randomDraws.data();
    drawUniform(random, draws, n + above);
    for (int k = 0, d = 0; k < n; ++k)
    {
        angle[k] = m[k] > threshold[k] ? draws[d++] * depth[k] * twoPi : 0.0f;
        increment[k] = draws[d++];
    }

    mixDelayed<invert>(bins, wRe, wIm, parameters.curveValues[releaseCurve].data(), angle, increment, m, threshold,
                       parameters.curveValues[amountCurve].data(), phases, newRe, newIm, newMagnitude, n);
    squareRoots(newMagnitude, n);
    const int next = writeIndex + 1 == length ? 0 : writeIndex + 1;
    storeEntries(
        newRe, newIm, newMagnitude,
        reinterpret_cast<float*>(delayLines.data() + (static_cast<size_t>(channel) * static_cast<size_t>(length) +
                                                      static_cast<size_t>(next)) *
                                                         static_cast<size_t>(n)),
        n);
    writeIndices[static_cast<size_t>(channel)] = next;
}

template <bool invert> void SpectralDynamicsProcessor::runResonator(int channel, float* bins)
{
    if (previousType != Type::Resonator)
        for (auto& gains : gainValues)
            std::fill(gains.begin(), gains.end(), 0.0f);

    const int n = numBins;
    const int length = lineLength;
    const int previous = writeIndices[static_cast<size_t>(channel)];
    const int current = previous + 1 == length ? 0 : previous + 1;
    LineEntry* lines =
        delayLines.data() + static_cast<size_t>(channel) * static_cast<size_t>(length) * static_cast<size_t>(n);
    const LineEntry* previousRow = lines + static_cast<size_t>(previous) * static_cast<size_t>(n);
    float* previousPhase = scratch[0].data();
    for (int k = 0; k < n; ++k)
        previousPhase[k] = previousRow[k].phase;
    float* inputMagnitude = scratch[1].data();
    squaredMagnitudes(bins, inputMagnitude, n);
    squareRoots(inputMagnitude, n);

    float* levels = gainValues[static_cast<size_t>(channel)].data();
    // A one-entry line reads back the entry just written, as the ring's index arithmetic says.
    runOscillators<invert>(
        bins, reinterpret_cast<float*>(lines + static_cast<size_t>(current) * static_cast<size_t>(n)), inputMagnitude,
        previousPhase, previous == current, magnitudes.data(), thresholdLevels.data(), resonatorRuns.data(),
        parameters.curveValues[amountCurve].data(), attackFast.data(), releaseSlow.data(), binFrequencies.data(),
        fractionalAdvance.data(), levels, resonatorFrequencies[static_cast<size_t>(channel)].data(),
        resonatorPhases[static_cast<size_t>(channel)].data(), 1.0f / hertzPerRadian, hertzPerRadian,
        static_cast<float>(fftSize), n);

    if (float* gainRow = snapshotRow(gainSnapshot, channel))
        decibelsOf(levels, gainRow, 0.0f, n);
    writeIndices[static_cast<size_t>(channel)] = current;
}
