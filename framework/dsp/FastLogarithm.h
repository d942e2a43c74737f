#pragma once

#include <cstdint>
#include <cstring>

namespace vnt::dsp::fastlog
{
// 10 log10(p) = e ln(2) k + ln(m) k with k = 10 / ln(10), p = m 2^e, m in [sqrt(1/2), sqrt(2)), and
// ln(m) = 2 atanh(t) = 2 (t + t^3/3 + t^5/5 + t^7/7 + ...), t = (m - 1) / (m + 1), |t| < 0.172: the
// series to t^7 is exact to float precision. k and the factor 2 are folded into the coefficients.
// The constants are shared with the vectorised forms of the same formula.
constexpr float k = 4.342944819032518f;
constexpr float ln2k = 0.6931471805599453f * k;
constexpr float d1 = 2.0f * k;
constexpr float d3 = 2.0f * k / 3.0f;
constexpr float d5 = 2.0f * k / 5.0f;
constexpr float d7 = 2.0f * k / 7.0f;
constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;

/** 10 log10(p) for a positive, normal, finite p, within about 1e-5 dB. */
inline float tenLog10(float p) noexcept
{
    std::int32_t bits;
    std::memcpy(&bits, &p, sizeof(bits));
    const std::int32_t exponent = (bits - sqrtHalfBits) >> 23;
    const std::int32_t mantissaBits = bits - static_cast<std::int32_t>(static_cast<std::uint32_t>(exponent) << 23);
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const float t2 = t * t;
    return static_cast<float>(exponent) * ln2k + t * (d1 + t2 * (d3 + t2 * (d5 + t2 * d7)));
}
} // namespace vnt::dsp::fastlog
