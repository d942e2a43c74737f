#pragma once

namespace vnt::dsp
{
/** Smoothing of per-bin values across the bins: a one-pole recursion p = c p + (1 - c) v from the
    lowest bin up and one from the highest down, summed, then scaled so that the largest result
    equals the largest value before (nothing is scaled when every sum is 0 or less). A bin's
    coefficient c is 0 for no smoothing and approaches 1 for the widest. Runs on the vector
    kernels the processor supports. */
class BinSmoothing
{
public:
    /** Smooths `n` values in place; `forward` and `backward` are storage for the two passes, `n`
        floats each. `coefficients` holds the coefficients, or, with `squareRootsOfCoefficients`,
        the values whose square roots they are. */
    static void smooth(float* values, float* forward, float* backward, const float* coefficients,
                       bool squareRootsOfCoefficients, int n) noexcept;
};
} // namespace vnt::dsp
