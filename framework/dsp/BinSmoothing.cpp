/*
 * Forwards the across-bin smoothing, with every argument passed through unchanged, to the kernel
 * object that VectorKernels::chosen() returns.
 */
#include "framework/dsp/BinSmoothing.h"

#include "framework/dsp/VectorKernels.h"

namespace vnt::dsp
{
void BinSmoothing::smooth(float* values, float* forward, float* backward, const float* coefficients,
                          bool squareRootsOfCoefficients, int n) noexcept
{
    VectorKernels::chosen().smoothAcrossBins(values, forward, backward, coefficients, squareRootsOfCoefficients, n);
}
} // namespace vnt::dsp
