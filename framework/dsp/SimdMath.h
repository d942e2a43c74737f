#pragma once

// Single-precision approximations written once over the vector types of SimdVector.h, so that a
// loop's one-lane tail gives exactly the bits of its vector lanes, on every instruction set. No
// fused multiply-add: each formula keeps its operation order, and the project compiles with
// contraction off, so the results are the same wherever they run.

#include "framework/dsp/SimdVector.h"

#include <cstdint>

namespace vnt::dsp::fastlog
{
// 10 log10(p) = e ln(2) k + ln(m) k with k = 10 / ln(10), p = m 2^e, m in [sqrt(1/2), sqrt(2)), and
// ln(m) = 2 atanh(t) = 2 (t + t^3/3 + t^5/5 + t^7/7 + ...), t = (m - 1) / (m + 1), |t| < 0.172: the
// series to t^7 is exact to float precision. k and the factor 2 are folded into the coefficients.
constexpr float k = 4.342944819032518f;
constexpr float ln2k = 0.6931471805599453f * k;
constexpr float d1 = 2.0f * k;
constexpr float d3 = 2.0f * k / 3.0f;
constexpr float d5 = 2.0f * k / 5.0f;
constexpr float d7 = 2.0f * k / 7.0f;
constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;
} // namespace vnt::dsp::fastlog

namespace vnt::dsp::simd
{
inline namespace VNT_SIMD_NAMESPACE
{
constexpr float pi = 3.14159265358979323846f;
constexpr float halfPi = 1.57079632679489661923f;
constexpr float twoPi = 6.28318530717958647692f;
constexpr float largestFloat = 3.40282346638528859812e+38f;

/** 10 log10(p) for a positive, normal, finite p, within about 1e-5 dB (plus the rounding of large
    results). */
template <typename F> F tenLog10(F p) noexcept
{
    using namespace fastlog;
    using I = typename F::Int;
    const I bits = asInt(p);
    const I exponent = shiftRight<23>(bits - I(sqrtHalfBits));
    const F mantissa = asFloat(bits - shiftLeft<23>(exponent));
    const F t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const F t2 = t * t;
    return toFloat(exponent) * ln2k + t * (F(d1) + t2 * (F(d3) + t2 * (F(d5) + t2 * d7)));
}

/** max(20 log10 x, -100) for x > 0, otherwise -100 (NaN included). */
template <typename F> F amplitudeDecibels(F x) noexcept
{
    // max(a, b) is a > b ? a : b and min(a, b) is a < b ? a : b, NaN rule included.
    x = min(max(x, F(1.0e-5f)), F(1.0e30f));
    const F d = 2.0f * tenLog10(x);
    return max(d, F(-100.0f));
}

/** max(10 log10 p, -100) for a power p; NaN and powers at or below 1e-10 give exactly -100. */
template <typename F> F powerDecibels(F p) noexcept
{
    // NaN and powers at or below 0.99e-10 become 0.99e-10, about -100.04 dB, which the limit
    // turns into -100; every power in (0.99e-10, 1e-10] gives -100 as well (checked for each).
    p = max(p, F(0.99e-10f));
    return max(tenLog10(p), F(-100.0f));
}

/** atan2(y, x) in (-pi, pi] within about 2e-7 radians; 0 for the origin. */
template <typename F> F atan2(F y, F x) noexcept
{
    const F ax = abs(x), ay = abs(y);
    const F big = max(ax, ay);
    const F small = min(ay, ax);
    const F a = small / select(big > 0.0f, big, 1.0f); // 0..1
    // Beyond tan(pi/8), atan(a) = pi/4 + atan((a - 1) / (a + 1)).
    const auto upper = a > 0.414213562373095f;
    const F reduced = (a - 1.0f) / (a + 1.0f);
    const F t = select(upper, reduced, a);
    const F z = t * t;
    F r = ((F(8.05374449538e-2f) * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f;
    r = r * z * t + t + select(upper, F(0.25f * pi), F(0.0f));
    const F complement = halfPi - r;
    r = select(ay > ax, complement, r);
    const F mirrored = pi - r;
    r = select(x < 0.0f, mirrored, r);
    const F negated = -r;
    return select(y < 0.0f, negated, r);
}

/** sin and cos of x (|x| up to about 1e5) within about 2e-7 (1e-6 towards 1e5), by reduction to a quarter turn
    (Cody-Waite with a three-part pi/2) and Cephes' polynomials. */
template <typename F> void sincos(F x, F& sine, F& cosine) noexcept
{
    using I = typename F::Int;
    constexpr float roundingMagic = 12582912.0f; // 1.5 x 2^23: adding it rounds to an integer
    const F q = (x * 0.636619772367581343f + roundingMagic) - roundingMagic;
    const I quadrant = truncateToInt(q);
    const F r = ((x - q * 1.5703125f) - q * 4.837512969970703125e-4f) - q * 7.54978995489188216e-8f;
    const F z = r * r;
    const F s = ((F(-1.9515295891e-4f) * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const F c = ((F(2.443315711809948e-5f) * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                F(0.5f) * z + 1.0f;
    const auto swap = (quadrant & I(1)) == I(1);
    const F sv = select(swap, c, s);
    const F cv = select(swap, s, c);
    const F negatedSine = -sv, negatedCosine = -cv;
    sine = select((quadrant & I(2)) == I(2), negatedSine, sv);
    cosine = select(((quadrant + I(1)) & I(2)) == I(2), negatedCosine, cv);
}

/** 2^x for |x| <= 0.5 within about 1e-7 relative (Cephes' polynomial). */
template <typename F> F exp2Small(F x) noexcept
{
    F p = 1.535336188319500e-4f;
    p = p * x + 1.339887440266574e-3f;
    p = p * x + 9.618437357674640e-3f;
    p = p * x + 5.550332471162809e-2f;
    p = p * x + 2.402264791363012e-1f;
    p = p * x + 6.931472028550421e-1f;
    return p * x + 1.0f;
}

/** A non-negative state value that has decayed below 1e-30 (-600 dB) becomes 0, so that state never
    decays into denormals, whatever the thread's floating-point mode. */
template <typename F> F flushTiny(F v) noexcept
{
    return select(v < 1.0e-30f, F(0.0f), v);
}

/** A value that may enter per-bin state: non-finite values (NaN included) become 0. */
template <typename F> F finiteOrZero(F v) noexcept
{
    return select(abs(v) <= largestFloat, v, F(0.0f));
}
} // namespace VNT_SIMD_NAMESPACE
} // namespace vnt::dsp::simd
