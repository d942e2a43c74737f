// The framework's vector kernels over the widest vector type of the unit that includes this file:
// VectorKernels.cpp (baseline) and VectorKernelsAvx2.cpp (AVX2). Like the layer, this file must only
// include headers without shared inline code (SimdMath.h, SimdVector.h, C headers), and keeps its
// own functions in an unnamed namespace, so the two compilations never mix.

#include "framework/dsp/SimdMath.h"
#include "framework/dsp/VectorKernels.h"

namespace
{
using namespace vnt::dsp::simd;

//==============================================================================
/* Smoothing across bins: one one-pole recursion from the lowest bin and one from the highest, per bin
   p = c p + (1 - c) v. A plain loop waits for every bin's multiply and add in turn. The vector passes
   take the bins a block of lanes at a time: within a block, the layer's compose functions turn the
   steps into p_k = A_k p + B_k, where p is the value just before the block, A_k the product of the
   block's coefficients up to bin k and B_k what the block's own values contribute. That vectorises;
   only the hand-over from block to block stays serial, one multiply and add per block. The forward
   pass over block i and the backward pass over the block as far from the top run in the same loop,
   so their two chains overlap. Bins past the last whole block take the plain recursion (the same
   code on one lane). The regrouping, and the fused multiply-adds of the AVX2 form (the one place
   where it uses them: they shorten the serial chain), change the rounding only in the last bits. */

template <typename F, bool Roots> VNT_SIMD_FUSED F smoothingCoefficients(const float* source) noexcept
{
    const F a = F::load(source);
    if constexpr (Roots)
        return sqrt(a);
    else
        return a;
}

template <typename F, bool Roots>
VNT_SIMD_FUSED F forwardBlock(const float* values, float* forward, const float* source, int k, F p) noexcept
{
    F a = smoothingCoefficients<F, Roots>(source + k);
    F b = (1.0f - a) * F::load(values + k);
    composeForward(a, b);
    const F y = multiplyAdd(a, p, b);
    store(forward + k, y);
    return broadcastLast(y);
}

template <typename F, bool Roots>
VNT_SIMD_FUSED F backwardBlock(const float* values, float* backward, const float* source, int k, F q) noexcept
{
    F a = smoothingCoefficients<F, Roots>(source + k);
    F b = (1.0f - a) * F::load(values + k);
    composeBackward(a, b);
    const F y = multiplyAdd(a, q, b);
    store(backward + k, y);
    return broadcastFirst(y);
}

/** The larger of two peaks, as std::max(peak, value) takes it (a NaN value leaves the peak). */
inline float largerPeak(float peak, float value) noexcept
{
    return value > peak ? value : peak;
}

template <bool Roots>
VNT_SIMD_FUSED void smoothAcrossBins(float* values, float* forward, float* backward, const float* source,
                                     int n) noexcept
{
    constexpr int lanes = Float::lanes;
    const int blocks = n / lanes, whole = lanes * blocks;

    Float1 q1 = values[n - 1];
    for (int k = n; k-- > whole;)
        q1 = backwardBlock<Float1, Roots>(values, backward, source, k, q1);
    Float p = values[0];
    Float q = q1.v;
    for (int i = 0; i < blocks; ++i)
    {
        p = forwardBlock<Float, Roots>(values, forward, source, lanes * i, p);
        q = backwardBlock<Float, Roots>(values, backward, source, lanes * (blocks - 1 - i), q);
    }
    Float1 p1 = firstLane(p);
    for (int k = whole; k < n; ++k)
        p1 = forwardBlock<Float1, Roots>(values, forward, source, k, p1);

    // The sums replace the values; the larger of 0 and every value before, and of 0 and every
    // sum after, give the rescale that keeps the peak. Two maxima per peak: a single one would
    // wait on its own latency every block.
    Float in0 = Float::zero(), in1 = in0, out0 = in0, out1 = in0;
    int k = 0;
    for (; k + 2 * lanes <= n; k += 2 * lanes)
    {
        const Float s0 = Float::load(forward + k) + Float::load(backward + k);
        const Float s1 = Float::load(forward + k + lanes) + Float::load(backward + k + lanes);
        // The comparison's rule: a NaN value leaves the peak as it was.
        in0 = max(Float::load(values + k), in0);
        in1 = max(Float::load(values + k + lanes), in1);
        out0 = max(s0, out0);
        out1 = max(s1, out1);
        store(values + k, s0);
        store(values + k + lanes, s1);
    }
    float in[lanes], out[lanes];
    store(in, max(in0, in1));
    store(out, max(out0, out1));
    float peakIn = 0.0f, peakOut = 0.0f;
    for (int l = 0; l < lanes; ++l)
    {
        peakIn = largerPeak(peakIn, in[l]);
        peakOut = largerPeak(peakOut, out[l]);
    }
    for (; k < n; ++k)
    {
        peakIn = largerPeak(peakIn, values[k]);
        values[k] = forward[k] + backward[k];
        peakOut = largerPeak(peakOut, values[k]);
    }

    if (!(peakOut > 0.0f))
        return;
    const float ratio = peakIn / peakOut;
    k = 0;
    for (; k + lanes <= n; k += lanes)
        store(values + k, Float::load(values + k) * ratio);
    for (; k < n; ++k)
        values[k] *= ratio;
}

VNT_SIMD_FUSED void smoothAcrossBinsKernel(float* values, float* forward, float* backward, const float* coefficients,
                                           bool squareRootsOfCoefficients, int n) noexcept
{
    if (n <= 0)
        return;
    if (squareRootsOfCoefficients)
        smoothAcrossBins<true>(values, forward, backward, coefficients, n);
    else
        smoothAcrossBins<false>(values, forward, backward, coefficients, n);
}

//==============================================================================
/** SimdMath's powerDecibels, with the multiply-adds of the series fused in the AVX2 form (where
    they save a fifth of the work); elsewhere the same operations and bits. */
template <typename F> VNT_SIMD_FUSED F fusedPowerDecibels(F p) noexcept
{
    using namespace vnt::dsp::fastlog;
    using I = typename F::Int;
    p = max(p, F(0.99e-10f));
    const I bits = asInt(p);
    const I exponent = shiftRight<23>(bits - I(sqrtHalfBits));
    const F mantissa = asFloat(bits - shiftLeft<23>(exponent));
    const F t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const F t2 = t * t;
    const F series = multiplyAdd(t2, multiplyAdd(t2, multiplyAdd(t2, F(d7), F(d5)), F(d3)), F(d1));
    return max(multiplyAdd(toFloat(exponent), F(ln2k), t * series), F(-100.0f));
}

template <typename F>
VNT_SIMD_FUSED void powerDecibelsBlock(const float* interleaved, float* decibels, float scaleSquared) noexcept
{
    F squares;
    loadSquaredMagnitudes(interleaved, squares);
    store(decibels, fusedPowerDecibels(squares * scaleSquared));
}

VNT_SIMD_FUSED void powerDecibelsKernel(const float* interleaved, float* decibels, int numBins,
                                        float scaleSquared) noexcept
{
    int i = 0;
    for (; i + Float::lanes <= numBins; i += Float::lanes)
        powerDecibelsBlock<Float>(interleaved + 2 * i, decibels + i, scaleSquared);
    for (; i < numBins; ++i)
        powerDecibelsBlock<Float1>(interleaved + 2 * i, decibels + i, scaleSquared);
}

constexpr vnt::dsp::VectorKernels kernelTable{smoothAcrossBinsKernel, powerDecibelsKernel};
} // namespace
