#pragma once

namespace vnt::dsp
{
/** The framework's vector kernels, compiled once for the baseline instruction set (SSE2 on x86-64,
    NEON on AArch64) and, on x86-64, once more for AVX2 (VectorKernels.inl, included by
    VectorKernels.cpp and VectorKernelsAvx2.cpp). `chosen()` picks one table at its first call;
    both give the same results, bit for bit, except where a function says otherwise. */
struct VectorKernels
{
    /** Smoothing of `n` per-bin values across the bins, in place: a one-pole recursion
        p = c p + (1 - c) v from the lowest bin up and one from the highest down, summed, then
        scaled so that the largest result equals the largest value before (nothing is scaled when
        every sum is 0 or less). A bin's coefficient c is 0 for no smoothing and approaches 1 for
        the widest. `forward` and `backward` are the passes' storage, `n` floats each;
        `coefficients` holds the coefficients, or, with `squareRootsOfCoefficients`, the values
        whose square roots they are. The grouping of the passes follows the vector width: the AVX2
        table differs from the baseline one in the last bits. */
    void (*smoothAcrossBins)(float* values, float* forward, float* backward, const float* coefficients,
                             bool squareRootsOfCoefficients, int n) noexcept;

    /** max(10 log10(|z|^2 scaleSquared), -100) of `numBins` complex values (re, im pairs);
        NaN and powers at or below 1e-10 give exactly -100. The baseline table gives the bits of
        simd::powerDecibels; the AVX2 one fuses the series' multiply-adds (within 1e-5 dB). */
    void (*powerDecibels)(const float* interleaved, float* decibels, int numBins, float scaleSquared) noexcept;

    /** The table for the baseline instruction set. */
    static const VectorKernels& baseline() noexcept;
    /** The table compiled for AVX2, or nullptr where none is built (off x86-64). Only call its
        functions where `hasAvx2()` holds. */
    static const VectorKernels* avx2() noexcept;
    /** The AVX2 table where the processor runs it, otherwise the baseline one; chosen once. */
    static const VectorKernels& chosen() noexcept;
};
} // namespace vnt::dsp
