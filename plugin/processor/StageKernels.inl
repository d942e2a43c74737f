// A stage's per-bin passes over the widest vector type of the unit that includes this file:
// StageKernels.cpp (baseline) and StageKernelsAvx2.cpp (AVX2). Like the vector layer, this file
// includes only headers without shared inline code, and keeps its own functions in an unnamed
// namespace, so that the two compilations never mix. Every loop runs its tail on one lane with
// the same code, so each bin gets the same bits whatever the width.

#include "framework/dsp/SimdMath.h"
#include "plugin/processor/StageKernels.h"

#include <cstddef>
#include <cstdint>

namespace
{
using namespace vnt::dsp::simd;

/** Line entries are kept as magnitude and phase; this bound keeps a magnitude's square finite. */
constexpr float maxLineMagnitude = 1.0e18f;

// The math functions are large enough that compilers leave them out of line, and every call then
// spills the loop's vector registers: each kernel takes everything it calls inline.
#if defined(__GNUC__)
#define QUORLINTH_STAGE_KERNEL __attribute__((flatten))
#else
#define QUORLINTH_STAGE_KERNEL
#endif

/** x brought into [-pi, pi) by whole turns, in one step however far x lies outside. */
template <typename F> F wrapPhase(F x) noexcept
{
    constexpr float roundingMagic = 12582912.0f;
    const F turns = (x * 0.159154943091895336f + roundingMagic) - roundingMagic;
    F r = x - turns * twoPi;
    const F below = r - twoPi;
    r = select(r >= pi, below, r);
    const F above = r + twoPi;
    return select(r < -pi, above, r);
}

/** Y = A W + (1 - A) X, or X - Y inverted. */
template <bool Invert, typename F> void mixWet(F& re, F& im, F wetRe, F wetIm, F amount) noexcept
{
    const F yRe = amount * wetRe + (1.0f - amount) * re;
    const F yIm = amount * wetIm + (1.0f - amount) * im;
    if constexpr (Invert)
    {
        re = re - yRe;
        im = im - yIm;
    }
    else
    {
        re = yRe;
        im = yIm;
    }
}

template <typename F> F lineMagnitude(F magnitude) noexcept
{
    return flushTiny(select(magnitude < maxLineMagnitude, magnitude, F(maxLineMagnitude)));
}

//==============================================================================
template <typename F> F detection(F magnitude, float scale) noexcept
{
    const F v = magnitude * scale;
    const F floored = select(v > 1.0e-24f, v, F(1.0e-24f));
    return select(floored < 1.0e30f, floored, F(1.0e30f));
}

QUORLINTH_STAGE_KERNEL void applyInputGain(float* bins, const float* gains, float* binMagnitudes, float* m, float scale,
                                           int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 F re, im;
                 deinterleave(bins + 2 * k, re, im);
                 const F g = F::load(gains + k);
                 re = finiteOrZero(re * g);
                 im = finiteOrZero(im * g);
                 interleave(bins + 2 * k, re, im);
                 const F magnitude = sqrt(re * re + im * im);
                 store(binMagnitudes + k, magnitude);
                 store(m + k, detection(magnitude, scale));
             });
}

QUORLINTH_STAGE_KERNEL void detectFromBins(const float* bins, float* m, float scale, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 F re, im;
                 deinterleave(bins + 2 * k, re, im);
                 store(m + k, detection(sqrt(re * re + im * im), scale));
             });
}

QUORLINTH_STAGE_KERNEL void amplitudeDecibelsOf(const float* values, float* row, float offset, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 store(row + k, amplitudeDecibels(F::load(values + k)) + offset);
             });
}

QUORLINTH_STAGE_KERNEL void applyOutputGain(float* bins, const float* gains, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 F re, im;
                 deinterleave(bins + 2 * k, re, im);
                 const F g = F::load(gains + k);
                 interleave(bins + 2 * k, re * g, im * g);
             });
}

//==============================================================================
QUORLINTH_STAGE_KERNEL void downwardsTargets(const float* m, const float* threshold, const float* amount,
                                             float* targets, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F v = F::load(m + k), t = F::load(threshold + k);
                 const F r = select(v < t, v, t) / v;
                 store(targets + k, F::load(amount + k) * (r - 1.0f) + 1.0f);
             });
}

QUORLINTH_STAGE_KERNEL void upwardsTargets(const float* m, const float* threshold, const float* amount, float* targets,
                                           int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F v = F::load(m + k), t = F::load(threshold + k);
                 F r = select(v > t, v, t) / v;
                 // Bins far below the threshold would be boosted without bound: the boost fades out
                 // in proportion to their level below 1/2000.
                 const F scaled = v * 2000.0f;
                 const F scale = select(scaled < 1.0f, scaled, F(1.0f));
                 const F boosted = scale * (r - 1.0f) + 1.0f;
                 r = select(r > 1.0f, boosted, r);
                 store(targets + k, F::load(amount + k) * (r - 1.0f) + 1.0f);
             });
}

QUORLINTH_STAGE_KERNEL void gateTargets(const float* m, const float* threshold, const float* amount, float* targets,
                                        int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F open = select(F::load(threshold + k) <= F::load(m + k), F(1.0f), F(0.0f));
                 store(targets + k, F::load(amount + k) * (open - 1.0f) + 1.0f);
             });
}

template <bool Invert>
QUORLINTH_STAGE_KERNEL void stepGains(float* bins, const float* outputGains, float* gains, const float* targets,
                                      const float* rising, const float* falling, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F target = F::load(targets + k), value = F::load(gains + k);
                 const F c = select(target > value, F::load(rising + k), F::load(falling + k));
                 const F g = flushTiny(target + (value - target) * c);
                 store(gains + k, g);
                 F re, im;
                 deinterleave(bins + 2 * k, re, im);
                 const F output = F::load(outputGains + k);
                 if constexpr (Invert)
                     interleave(bins + 2 * k, (re - re * g) * output, (im - im * g) * output);
                 else
                     interleave(bins + 2 * k, (re * g) * output, (im * g) * output);
             });
}

//==============================================================================
/* Read positions: a position below 0 is turned by the line's length in whole frames, so that the
   fraction is that of the position itself, computed exactly. Turned in double precision instead,
   a position within `endMargin` below 0 rounds onto the line's end, which is the ring's first
   cell: that case is kept. */
template <bool Modulated>
QUORLINTH_STAGE_KERNEL void readPositions(const float* phases, const float* depth, const float* frames, int writeIndex,
                                          int length, float endMargin, int* readIndex, float* fraction, int n) noexcept
{
    // The modulation in a pass of its own, held in `fraction` until the positions replace it.
    if constexpr (Modulated)
        forLanes(n,
                 [=](auto width, int k)
                 {
                     using F = typename decltype(width)::type;
                     F sine, cosine;
                     sincos(F::load(phases + k) * twoPi, sine, cosine);
                     store(fraction + k, exp2Small(F(0.5f) * F::load(depth + k) * sine));
                 });
    const float write = static_cast<float>(writeIndex);
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 using I = typename F::Int;
                 F modulation = 1.0f;
                 if constexpr (Modulated)
                     modulation = F::load(fraction + k);
                 const F position = F(write) - modulation * F::load(frames + k);
                 const F whole = floor(position);
                 F f = position - whole;
                 I i0 = truncateToInt(whole);
                 // One turn suffices: the longest delay (sqrt 2 seconds) is shorter than the line.
                 i0 = select(i0 < I(0), i0 + I(length), i0);
                 const auto ontoEnd = (position < 0.0f) & (-position <= endMargin);
                 i0 = select(ontoEnd, I(0), i0);
                 f = select(ontoEnd, F(0.0f), f);
                 i0 = select(i0 > I(length - 1), i0 - I(length), i0);
                 i0 = select(i0 < I(0), I(0), i0);
                 store(reinterpret_cast<std::int32_t*>(readIndex + k), i0);
                 store(fraction + k, f);
             });
}

void gatherEntries(const float* lineMagnitude, const float* linePhase, const int* readIndex, int length,
                   float* aMagnitude, float* aPhase, float* bMagnitude, float* bPhase, int n) noexcept
{
    const auto rows = static_cast<std::size_t>(n);
    for (int k = 0; k < n; ++k)
    {
        const int i0 = readIndex[k];
        const int i1 = i0 + 1 == length ? 0 : i0 + 1;
        const std::size_t a = static_cast<std::size_t>(i0) * rows + static_cast<std::size_t>(k);
        const std::size_t b = static_cast<std::size_t>(i1) * rows + static_cast<std::size_t>(k);
        aMagnitude[k] = lineMagnitude[a];
        aPhase[k] = linePhase[a];
        bMagnitude[k] = lineMagnitude[b];
        bPhase[k] = linePhase[b];
    }
}

bool sameIndex(const int* readIndex, int n) noexcept
{
    int differences = 0;
    for (int k = 1; k < n; ++k)
        differences |= readIndex[k] ^ readIndex[0];
    return differences == 0;
}

QUORLINTH_STAGE_KERNEL void interpolateDelayed(const float* fraction, const float* aMagnitude, const float* aPhase,
                                               const float* bMagnitude, const float* bPhase, const float* wholeCycles,
                                               const float* expected, float* wRe, float* wIm, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F f = F::load(fraction + k);
                 const F rho = F::load(aMagnitude + k) * (1.0f - f) + F::load(bMagnitude + k) * f;
                 const F a = F::load(aPhase + k), b = F::load(bPhase + k);
                 F delta = b - a;
                 delta = select(delta < 0.0f, delta + twoPi, delta);
                 delta = delta + F::load(wholeCycles + k);
                 delta = select(F::load(expected + k) - b > pi, delta + twoPi, delta);
                 // No wrap of the phase is needed: the sine and cosine reduce it themselves, and
                 // more accurately than whole turns subtracted in single precision.
                 store(wRe + k, rho);
                 store(wIm + k, a + f * delta);
             });
    // Magnitude and phase into the complex value in a pass of its own: one pass with every step
    // would be a chain too long for the processor to overlap many bins of it.
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F rho = F::load(wRe + k);
                 F sine, cosine;
                 sincos(F::load(wIm + k), sine, cosine);
                 store(wRe + k, rho * cosine);
                 store(wIm + k, rho * sine);
             });
}

/* juce::Random's generator: s <- (a s + c) mod 2^48, and nextFloat = (s >> 16, unsigned) / 2^32,
   with 1 mapped to the float below. Eight interleaved streams, each jumping eight steps ahead,
   shorten the generator's dependency chain; the values are turned into floats in vectors, the
   32 bits in two exact halves so that the sum rounds once, as the conversion of the whole does. */
std::uint64_t uniformDraws(std::uint64_t seed, float* out, std::int32_t* bits, int count) noexcept
{
    constexpr std::uint64_t mask = 0xffffffffffffULL, a = 0x5deece66dULL, c = 11;
    constexpr std::uint64_t a2 = (a * a) & mask, c2 = (a * c + c) & mask;
    constexpr std::uint64_t a4 = (a2 * a2) & mask, c4 = (a2 * c2 + c2) & mask;
    constexpr std::uint64_t a8 = (a4 * a4) & mask, c8 = (a4 * c4 + c4) & mask;
    const auto top = [](std::uint64_t state)
    { return static_cast<std::int32_t>(static_cast<std::uint32_t>(state >> 16)); };

    std::uint64_t s = seed & mask;
    int i = 0;
    if (count >= 8)
    {
        std::uint64_t t[8];
        for (int l = 0; l < 8; ++l)
            t[l] = s = (a * s + c) & mask;
        for (; i + 8 <= count; i += 8)
        {
            for (int l = 0; l < 8; ++l)
                bits[i + l] = top(t[l]);
            s = t[7];
            for (int l = 0; l < 8; ++l)
                t[l] = (a8 * t[l] + c8) & mask;
        }
    }
    for (; i < count; ++i)
    {
        s = (a * s + c) & mask;
        bits[i] = top(s);
    }

    forLanes(count,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 using I = typename F::Int;
                 const I b = I::load(bits + k);
                 const F high = toFloat(shiftRightLogical<16>(b)), low = toFloat(b & I(0xffff));
                 const F value = (high * 65536.0f + low) * 2.3283064365386962890625e-10f; // 2^-32
                 store(out + k, select(value == 1.0f, F(1.0f - 1.1920928955078125e-7f), value));
             });
    return s;
}

/* The count of bins above the threshold is a running sum. A vector holds it for the bins of the
   block before (count k - lanes + l in lane l): adding, for each lane, how many of the `lanes`
   bins up to its own are above gives the block's counts, with no chain across the lanes. */
QUORLINTH_STAGE_KERNEL int drawIndices(const float* m, const float* threshold, std::int32_t* index, int n) noexcept
{
    using I = Float::Int;
    constexpr int lanes = Float::lanes;
    static_assert(lanes <= 8, "lane offsets");
    constexpr std::int32_t laneOffsets[8] = {0, 1, 2, 3, 4, 5, 6, 7};

    int above = 0, k = 0;
    for (; k < n && k < lanes; ++k)
    {
        above += m[k] > threshold[k] ? 1 : 0;
        index[k] = k + above;
    }
    if (k + lanes <= n)
    {
        const I offsets = I::load(laneOffsets);
        I counts = I::load(index) - offsets;
        for (; k + lanes <= n; k += lanes)
        {
            I window = 0;
            for (int j = 0; j < lanes; ++j)
                window = window + select(Float::load(m + k - j) > Float::load(threshold + k - j), I(1), I(0));
            counts = counts + window;
            store(index + k, counts + offsets + I(k));
        }
        above = index[k - 1] - (k - 1);
    }
    for (; k < n; ++k)
    {
        above += m[k] > threshold[k] ? 1 : 0;
        index[k] = k + above;
    }
    return above;
}

template <bool Scattered>
QUORLINTH_STAGE_KERNEL void assignDraws(const float* draws, const std::int32_t* index, const float* m,
                                        const float* threshold, const float* depth, float* angle, float* increment,
                                        int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 using I = typename F::Int;
                 const I at = I::load(index + k);
                 store(increment + k, gather(draws, at));
                 if constexpr (Scattered)
                 {
                     // The angle's draw comes just before the increment's; below the threshold there
                     // is none, and the angle is not used.
                     const auto above = F::load(m + k) > F::load(threshold + k);
                     const F draw = gather(draws, select(above, at - I(1), at));
                     store(angle + k, draw * F::load(depth + k) * twoPi);
                 }
             });
}

/* Without scatter every angle is 0, and the rotation by it changes a value only where one of its
   parts is infinite: the product of that part with the zero sine is NaN, and both parts become
   silence. That is kept. */
template <bool Invert, bool Scattered>
QUORLINTH_STAGE_KERNEL void mixDelayed(float* bins, const float* outputGains, const float* wRe, const float* wIm,
                                       const float* feedback, const float* angle, const float* increment,
                                       const float* m, const float* threshold, const float* amount, float* phases,
                                       float* rowMagnitude, float* rowPhase, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 F xRe, xIm;
                 deinterleave(bins + 2 * k, xRe, xIm);
                 const F wetRe = F::load(wRe + k), wetIm = F::load(wIm + k);
                 const F r = F::load(feedback + k);
                 const F fRe = r * wetRe, fIm = r * wetIm;
                 const F eRe = xRe + fRe, eIm = xIm + fIm;
                 F rotatedRe, rotatedIm;
                 if constexpr (Scattered)
                 {
                     F sine, cosine;
                     sincos(F::load(angle + k), sine, cosine);
                     rotatedRe = eRe * cosine - eIm * sine;
                     rotatedIm = eRe * sine + eIm * cosine;
                 }
                 else
                 {
                     const auto finite = (abs(eRe) <= largestFloat) & (abs(eIm) <= largestFloat);
                     rotatedRe = select(finite, eRe, F(0.0f));
                     rotatedIm = select(finite, eIm, F(0.0f));
                 }
                 const auto above = F::load(m + k) > F::load(threshold + k);
                 // The new entry's parts, made polar in the pass below.
                 store(rowMagnitude + k, finiteOrZero(select(above, rotatedRe, fRe)));
                 store(rowPhase + k, finiteOrZero(select(above, rotatedIm, fIm)));

                 mixWet<Invert>(xRe, xIm, wetRe, wetIm, F::load(amount + k));
                 const F output = F::load(outputGains + k);
                 interleave(bins + 2 * k, xRe * output, xIm * output);
             });
    // The modulation's phases advance by a step worked out in double precision, which single
    // precision would round differently (and the difference would move the read positions).
    // Plain loops: the compiler vectorises both (the wrap is a select).
    for (int k = 0; k < n; ++k)
        phases[k] = static_cast<float>(static_cast<double>(phases[k]) +
                                       (0.011694 + static_cast<double>(increment[k]) * 1.9678e-5));
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F phase = F::load(phases + k);
                 const F turned = phase - 1.0f;
                 store(phases + k, select(phase >= 1.0f, turned, phase));
             });
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F re = F::load(rowMagnitude + k), im = F::load(rowPhase + k);
                 store(rowMagnitude + k, lineMagnitude(sqrt(re * re + im * im)));
                 store(rowPhase + k, atan2(im, re));
             });
}

//==============================================================================
template <bool Invert>
QUORLINTH_STAGE_KERNEL void
runOscillators(float* bins, const float* outputGains, float* rowMagnitude, float* rowPhase, const float* binMagnitudes,
               const float* previousPhase, bool sameEntry, const float* m, const float* threshold, const float* runs,
               const float* amount, const float* rising, const float* falling, const float* centre,
               const float* advance, float* levels, float* frequencies, float* phases, float radiansPerHertz,
               float hertzPerRadian, float scale, int n) noexcept
{
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 F xRe, xIm;
                 deinterleave(bins + 2 * k, xRe, xIm);
                 store(rowMagnitude + k, lineMagnitude(F::load(binMagnitudes + k)));
                 store(rowPhase + k, atan2(xIm, xRe));
             });
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 const F argX = F::load(rowPhase + k);
                 const F argPrevious = sameEntry ? argX : F::load(previousPhase + k);
                 const F v = F::load(m + k);
                 const auto above = v > F::load(threshold + k);
                 const F binCentre = F::load(centre + k), binAdvance = F::load(advance + k);

                 // Phase-vocoder estimate: the deviation of this frame's phase advance from the bin
                 // centre's. Whole cycles of the expected advance vanish in the wrap, so only its
                 // fraction is used, which keeps single precision accurate.
                 const F deviation = wrapPhase(argX - argPrevious - binAdvance);
                 const F estimate = deviation * hertzPerRadian + binCentre;
                 const F frequency = select(above, estimate, F::load(frequencies + k));
                 store(frequencies + k, frequency);

                 const F target = select(above, v, F(0.0f));
                 const F value = F::load(levels + k);
                 const F c = select(target > value, F::load(rising + k), F::load(falling + k));
                 const F level = flushTiny(target + (value - target) * c);
                 store(levels + k, level);

                 const F running =
                     wrapPhase(F::load(phases + k) + (frequency - binCentre) * radiansPerHertz + binAdvance);
                 const F run = F::load(runs + k);
                 const F locked = argX * (1.0f - run) + running * run;
                 const F phase = select(above, locked, running);
                 store(phases + k, phase);
             });
    // The oscillators' output in a pass of its own: one pass with every step would be a chain too
    // long for the processor to overlap many bins of it.
    forLanes(n,
             [=](auto width, int k)
             {
                 using F = typename decltype(width)::type;
                 F sine, cosine;
                 sincos(F::load(phases + k), sine, cosine);
                 const F magnitude = F::load(levels + k) * scale;
                 F xRe, xIm;
                 deinterleave(bins + 2 * k, xRe, xIm);
                 mixWet<Invert>(xRe, xIm, magnitude * cosine, magnitude * sine, F::load(amount + k));
                 const F output = F::load(outputGains + k);
                 interleave(bins + 2 * k, xRe * output, xIm * output);
             });
}

constexpr StageKernels kernelTable{
    applyInputGain,
    detectFromBins,
    amplitudeDecibelsOf,
    applyOutputGain,
    downwardsTargets,
    upwardsTargets,
    gateTargets,
    {stepGains<false>, stepGains<true>},
    {readPositions<false>, readPositions<true>},
    gatherEntries,
    sameIndex,
    interpolateDelayed,
    uniformDraws,
    drawIndices,
    {assignDraws<false>, assignDraws<true>},
    {{mixDelayed<false, false>, mixDelayed<false, true>}, {mixDelayed<true, false>, mixDelayed<true, true>}},
    {runOscillators<false>, runOscillators<true>}};
} // namespace

#undef QUORLINTH_STAGE_KERNEL
