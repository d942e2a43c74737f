// Included by SimdMathProbe.cpp and SimdMathProbeAvx2.cpp: only the layer and C headers, and every
// function in an unnamed namespace, so the two compilations never mix.

#include "framework/dsp/SimdMath.h"
#include "tests/framework/dsp/SimdMathProbe.h"

namespace
{
using namespace vnt::dsp::simd;
using Probe = vnt::dsp::test::SimdMathProbe;

template <typename F> void evaluate(Probe::Function function, F a, F b, F& first, F& second) noexcept
{
    using I = typename F::Int;
    switch (function)
    {
    case Probe::atan2:
        first = atan2(a, b);
        break;
    case Probe::sincos:
        sincos(a, first, second);
        break;
    case Probe::exp2Small:
        first = exp2Small(a);
        break;
    case Probe::tenLog10:
        first = tenLog10(a);
        break;
    case Probe::amplitudeDecibels:
        first = amplitudeDecibels(a);
        break;
    case Probe::powerDecibels:
        first = powerDecibels(a);
        break;
    case Probe::flushTiny:
        first = flushTiny(a);
        break;
    case Probe::finiteOrZero:
        first = finiteOrZero(a);
        break;
    case Probe::squareRoot:
        first = sqrt(a);
        break;
    case Probe::floorAndRound:
        first = floor(a);
        second = round(a);
        break;
    case Probe::truncate:
        first = toFloat(truncateToInt(a));
        break;
    case Probe::minAndMax:
        first = min(a, b);
        second = max(a, b);
        break;
    case Probe::gather:
    {
        static const float table[64] = {0.5f,  1.5f,  2.5f,  3.5f,  4.5f,  5.5f,  6.5f,  7.5f,  8.5f,  9.5f,  10.5f,
                                        11.5f, 12.5f, 13.5f, 14.5f, 15.5f, 16.5f, 17.5f, 18.5f, 19.5f, 20.5f, 21.5f,
                                        22.5f, 23.5f, 24.5f, 25.5f, 26.5f, 27.5f, 28.5f, 29.5f, 30.5f, 31.5f, 32.5f,
                                        33.5f, 34.5f, 35.5f, 36.5f, 37.5f, 38.5f, 39.5f, 40.5f, 41.5f, 42.5f, 43.5f,
                                        44.5f, 45.5f, 46.5f, 47.5f, 48.5f, 49.5f, 50.5f, 51.5f, 52.5f, 53.5f, 54.5f,
                                        55.5f, 56.5f, 57.5f, 58.5f, 59.5f, 60.5f, 61.5f, 62.5f, 63.5f};
        first = gather(table, truncateToInt(abs(a)) & I(63));
        break;
    }
    case Probe::arithmetic:
        first = (a + b) * a / b;
        second = -(a - b);
        break;
    case Probe::integers:
    {
        const I x = asInt(a), y = asInt(b);
        const I sum = shiftLeft<3>(x + y) ^ shiftRight<5>(x - y);
        const I logical = shiftRightLogical<7>(x) | (x & y);
        const I chosen = select((x < y) | (x == y), logical, select(x > y, sum, I(0)));
        first = asFloat(sum);
        second = asFloat(chosen);
        break;
    }
    case Probe::count:
        break;
    }
}

template <typename F, Probe::Function function>
void applyOver(const float* a, const float* b, float* first, float* second, int n)
{
    int k = 0;
    for (; k + F::lanes <= n; k += F::lanes)
    {
        F r1 = 0.0f, r2 = 0.0f;
        evaluate<F>(function, F::load(a + k), F::load(b + k), r1, r2);
        store(first + k, r1);
        store(second + k, r2);
    }
    for (; k < n; ++k)
    {
        Float1 r1 = 0.0f, r2 = 0.0f;
        evaluate<Float1>(function, Float1::load(a + k), Float1::load(b + k), r1, r2);
        store(first + k, r1);
        store(second + k, r2);
    }
}

template <typename F> void swapComplexOver(const float* in, float* out, float* norms, int n)
{
    int k = 0;
    for (; k + F::lanes <= n; k += F::lanes)
    {
        F re, im;
        deinterleave(in + 2 * k, re, im);
        interleave(out + 2 * k, im, re);
        F squares;
        loadSquaredMagnitudes(in + 2 * k, squares);
        store(norms + k, squares);
    }
    for (; k < n; ++k)
    {
        Float1 re, im;
        deinterleave(in + 2 * k, re, im);
        interleave(out + 2 * k, im, re);
        Float1 squares;
        loadSquaredMagnitudes(in + 2 * k, squares);
        store(norms + k, squares);
    }
}

template <typename F, int... I> constexpr Probe makeProbe(std::integer_sequence<int, I...>)
{
    return {{applyOver<F, static_cast<Probe::Function>(I)>...}, swapComplexOver<F>, F::lanes};
}

template <typename F> constexpr Probe makeProbe()
{
    return makeProbe<F>(std::make_integer_sequence<int, Probe::count>{});
}
} // namespace
