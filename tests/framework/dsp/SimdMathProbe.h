#pragma once

namespace vnt::dsp::test
{
/** The vector layer's functions applied over arrays, compiled for one instruction set each (the
    baseline in SimdMathProbe.cpp, AVX2 in SimdMathProbeAvx2.cpp), so that tests can compare the
    forms bit for bit. */
struct SimdMathProbe
{
    enum Function
    {
        atan2,             // first = atan2(a, b)
        sincos,            // first = sin(a), second = cos(a)
        exp2Small,         // first = 2^a
        tenLog10,          // first = 10 log10(a)
        amplitudeDecibels, // first = max(20 log10(a), -100)
        powerDecibels,     // first = max(10 log10(a), -100)
        flushTiny,         // first = a, or 0 below 1e-30
        finiteOrZero,      // first = a, or 0 where not finite
        squareRoot,        // first = sqrt(a)
        floorAndRound,     // first = floor(a), second = round(a)
        truncate,          // first = float(int(a))
        minAndMax,         // first = min(a, b), second = max(a, b)
        gather,            // first = b[int(|a|) % 64]
        arithmetic,        // first = (a + b) * a / b, second = -(a - b)
        integers,          // first, second: bit patterns of integer operations on the bits of a and b
        count
    };

    /** Applies a function to n pairs (a, b) into n results `first` and `second`. */
    using Apply = void (*)(const float* a, const float* b, float* first, float* second, int n);
    Apply apply[count];
    /** Deinterleaves n complex values and interleaves them back as (im, re); also writes their
        squared magnitudes. */
    void (*swapComplex)(const float* in, float* out, float* squaredMagnitudes, int n);
    /** The number of lanes of the vector form. */
    int lanes;

    /** The widest vector of the baseline instruction set, with one-lane tails. */
    static const SimdMathProbe& baseline();
    /** The one-lane form only. */
    static const SimdMathProbe& oneLane();
    /** The AVX2 form, or nullptr where none is built. */
    static const SimdMathProbe* avx2();
};
} // namespace vnt::dsp::test
