/*
 * Tests the vector math layer through probes. Single values through the one-lane form are checked
 * against double-precision references and fixed edge cases. The baseline and AVX2 forms then run
 * over input sets chosen per function, and their bits must match the one-lane form's exactly. The
 * rest tests each runnable VectorKernels table: its power-to-decibels conversion against the
 * one-lane formula, and its two-pass smoothing across bins against a double-precision reference.
 * Probe::oneLane is the yardstick throughout, so a change to its results moves every comparison.
 */
#include "framework/dsp/CpuFeatures.h"
#include "framework/dsp/SimdMath.h"
#include "framework/dsp/VectorKernels.h"
#include "tests/framework/dsp/SimdMathProbe.h"

#include "support/Draws.h"
#include "support/KernelTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace vnt::dsp;
using Probe = vnt::dsp::test::SimdMathProbe;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using ::test::bitsOf;
using ::test::Draws;

// Runs one function on a single pair through the one-lane form. b defaults to 1 for functions of a
// alone, and the second result is handed back only when a pointer is given.
float one(Probe::Function function, float a, float b = 1.0f, float* second = nullptr)
{
    float first = 0.0f, other = 0.0f;
    Probe::oneLane().apply[function](&a, &b, &first, &other, 1);
    if (second != nullptr)
        *second = other;
    return first;
}

// A NaN matches any NaN, whatever its payload or sign. Other values must match bit for bit, so 0
// and -0 differ.
void expectSameFloat(float expected, float actual, const std::string& what)
{
    if (std::isnan(expected))
    {
        EXPECT_TRUE(std::isnan(actual)) << what;
    }
    else
    {
        EXPECT_EQ(bitsOf(expected), bitsOf(actual)) << what << ": " << expected << " against " << actual;
    }
}
} // namespace

//==============================================================================
TEST(SimdMath, Atan2FollowsTheReferenceWithZeroForTheOrigin)
{
    // Signed zeros and tiny, ordinary and near-overflow values, tried as y and x in every pair:
    // 196 pairs.
    const float values[] = {0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.0e-5f,  0.3f,    -0.7f,
                            1.0f, -1.0f, 2.5f,     1.0e5f,    -1.0e20f, 3.0e38f, -3.0e38f};
    double worst = 0.0;
    for (float y : values)
        for (float x : values)
        {
            // Zeros count as positive: atan2(-0, -1) is pi, and the origin gives 0.
            const double yr = y == 0.0f ? 0.0 : y, xr = x == 0.0f ? 0.0 : x;
            const float r = one(Probe::atan2, y, x);
            worst = std::max(worst, std::abs(static_cast<double>(r) - std::atan2(yr, xr)));
            if (y == 0.0f && x == 0.0f)
            {
                // The origin gives exactly 0 for every sign combination of the two zeros.
                EXPECT_EQ(r, 0.0f);
            }
        }
    Draws draws;
    for (int i = 0; i < 20000; ++i)
    {
        const float y = draws.anyDecade(-20.0f, 20.0f), x = draws.anyDecade(-20.0f, 20.0f);
        worst = std::max(worst, std::abs(static_cast<double>(one(Probe::atan2, y, x)) - std::atan2(y, x)));
    }
    // The bound is absolute error, over the grid and the 20000 random pairs together.
    EXPECT_LT(worst, 4.0e-7);
    // The exact float pi, not just a value within the tolerance.
    EXPECT_EQ(one(Probe::atan2, -0.0f, -1.0f), simd::pi);
}

TEST(SimdMath, SineAndCosineFollowTheReference)
{
    struct Range
    {
        float limit;
        double tolerance;
    };
    // The argument is exact; the reduction's error grows with the number of quarter turns.
    for (const auto range : {Range{4.0f, 2.0e-7}, Range{1000.0f, 2.0e-7}, Range{1.0e5f, 1.5e-6}})
    {
        Draws draws;
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            const float x = draws.between(-range.limit, range.limit);
            float cosine = 0.0f;
            const float sine = one(Probe::sincos, x, 1.0f, &cosine);
            worst = std::max(worst, std::abs(sine - std::sin(static_cast<double>(x))));
            worst = std::max(worst, std::abs(cosine - std::cos(static_cast<double>(x))));
        }
        EXPECT_LT(worst, range.tolerance) << "|x| up to " << range.limit;
    }
    float cosine = 0.0f;
    // At zero both results are exact: sine 0 and cosine 1.
    EXPECT_EQ(one(Probe::sincos, 0.0f, 1.0f, &cosine), 0.0f);
    EXPECT_EQ(cosine, 1.0f);
}

TEST(SimdMath, Exp2AndLogarithmFollowTheReference)
{
    Draws draws;
    double worstExp2 = 0.0, worstLog = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = draws.between(-0.5f, 0.5f);
        const double exact = std::exp2(static_cast<double>(x));
        // Relative error, since 2^x here ranges from about 0.71 to 1.41.
        worstExp2 = std::max(worstExp2, std::abs(one(Probe::exp2Small, x) - exact) / exact);
        // Within 1e-5 dB, plus the rounding of a result as large as 380 dB.
        const float p = std::abs(draws.anyDecade(-37.0f, 38.0f));
        const double exactLog = 10.0 * std::log10(static_cast<double>(p));
        // At 380 dB the divisor is 1 + 3.8 = 4.8, which allows 4.8e-5 dB. At 0 dB it is 1, which
        // allows 1e-5.
        worstLog = std::max(worstLog, std::abs(one(Probe::tenLog10, p) - exactLog) / (1.0 + 0.01 * std::abs(exactLog)));
    }
    EXPECT_LT(worstExp2, 2.0e-7);
    EXPECT_LT(worstLog, 1.0e-5);
    EXPECT_EQ(one(Probe::exp2Small, 0.0f), 1.0f);
    // Single edge powers: the smallest normal float, 1, 2, the float square roots of one half and
    // of 2, and the largest float.
    for (float p : {FLT_MIN, 1.0f, 2.0f, 0.70710677f, 1.4142135f, FLT_MAX})
        EXPECT_NEAR(one(Probe::tenLog10, p), 10.0 * std::log10(static_cast<double>(p)), 2.0e-5) << p;
}

TEST(SimdMath, DecibelsAndStateGuardsKeepTheirEdges)
{
    struct Case
    {
        Probe::Function function;
        float input;
        float expected; // NaN: compared within 1e-4 of `reference` instead
        double reference;
    };
    // Both decibel forms floor at -100 for zero, negative and NaN inputs and below the floor;
    // amplitude 1e-6 would be -120 dB. Amplitudes 1e35 (700 dB by the formula) and infinity are
    // both expected at 600. Power 1e-10 sits exactly on the floor. flushTiny zeroes -5, which is
    // below 1e-30. finiteOrZero keeps -0 and the subnormal 1e-40. truncate of -0.5 must give +0,
    // because comparison is by bits.
    const Case cases[] = {
        {Probe::amplitudeDecibels, 0.0f, -100.0f, 0},
        {Probe::amplitudeDecibels, -1.0f, -100.0f, 0},
        {Probe::amplitudeDecibels, notANumber, -100.0f, 0},
        {Probe::amplitudeDecibels, 1.0e-6f, -100.0f, 0},
        {Probe::amplitudeDecibels, 1.0f, notANumber, 0.0},
        {Probe::amplitudeDecibels, 0.5f, notANumber, -6.020599913},
        {Probe::amplitudeDecibels, 1.0e35f, notANumber, 600.0},
        {Probe::amplitudeDecibels, inf, notANumber, 600.0},
        {Probe::powerDecibels, 0.0f, -100.0f, 0},
        {Probe::powerDecibels, -1.0f, -100.0f, 0},
        {Probe::powerDecibels, notANumber, -100.0f, 0},
        {Probe::powerDecibels, 1.0e-10f, -100.0f, 0},
        {Probe::powerDecibels, 1.0e-20f, -100.0f, 0},
        {Probe::powerDecibels, 2.0e-10f, notANumber, -96.98970004},
        {Probe::powerDecibels, 2.0f, notANumber, 3.010299957},
        {Probe::flushTiny, 1.0e-31f, 0.0f, 0},
        {Probe::flushTiny, 1.0e-30f, 1.0e-30f, 0},
        {Probe::flushTiny, -5.0f, 0.0f, 0},
        {Probe::flushTiny, 0.25f, 0.25f, 0},
        {Probe::finiteOrZero, inf, 0.0f, 0},
        {Probe::finiteOrZero, -inf, 0.0f, 0},
        {Probe::finiteOrZero, notANumber, 0.0f, 0},
        {Probe::finiteOrZero, FLT_MAX, FLT_MAX, 0},
        {Probe::finiteOrZero, -FLT_MAX, -FLT_MAX, 0},
        {Probe::finiteOrZero, -0.0f, -0.0f, 0},
        {Probe::finiteOrZero, 1.0e-40f, 1.0e-40f, 0},
        {Probe::squareRoot, 2.0f, 1.41421354f, 0},
        {Probe::squareRoot, -0.0f, -0.0f, 0},
        {Probe::truncate, 1.9f, 1.0f, 0},
        {Probe::truncate, -1.9f, -1.0f, 0},
        {Probe::truncate, -0.5f, 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        const float r = one(c.function, c.input);
        const auto what = "function " + std::to_string(c.function) + " of " + std::to_string(c.input);
        if (std::isnan(c.expected))
        {
            EXPECT_NEAR(r, c.reference, 1.0e-4) << what;
        }
        else
        {
            expectSameFloat(c.expected, r, what);
        }
    }
}

TEST(SimdVector, RoundingMinMaxAndGatherKeepTheirRules)
{
    struct Case
    {
        float input, floor, round;
    };
    // Floor goes toward minus infinity. Round breaks ties to even and keeps the sign of zero, so
    // -0.5 rounds to -0 and 2.5 to 2. 0.49999997, the float just below one half, must round to 0.
    // 8388607.5 (2^23 - 0.5) ties up to the even 8388608. From 2^23 up, as with 8388609, every
    // float is already whole and comes back unchanged.
    const Case cases[] = {{-0.5f, -1.0f, -0.0f},
                          {0.5f, 0.0f, 0.0f},
                          {1.5f, 1.0f, 2.0f},
                          {2.5f, 2.0f, 2.0f},
                          {-2.5f, -3.0f, -2.0f},
                          {-0.0f, -0.0f, -0.0f},
                          {0.49999997f, 0.0f, 0.0f},
                          {-1.0e-30f, -1.0f, -0.0f},
                          {8388607.5f, 8388607.0f, 8388608.0f},
                          {8388609.0f, 8388609.0f, 8388609.0f},
                          {1.0e30f, 1.0e30f, 1.0e30f},
                          {-inf, -inf, -inf},
                          {notANumber, notANumber, notANumber}};
    for (const auto& c : cases)
    {
        float rounded = 0.0f;
        const float floored = one(Probe::floorAndRound, c.input, 1.0f, &rounded);
        expectSameFloat(c.floor, floored, "floor of " + std::to_string(c.input));
        expectSameFloat(c.round, rounded, "round of " + std::to_string(c.input));
    }

    // A NaN first operand gives the second, as the processors' own minimum and maximum do.
    float larger = 0.0f;
    EXPECT_EQ(one(Probe::minAndMax, notANumber, 3.0f, &larger), 3.0f);
    EXPECT_EQ(larger, 3.0f);
    // A NaN second operand comes back as NaN in both results, so the second operand wins whenever
    // a NaN is involved.
    EXPECT_TRUE(std::isnan(one(Probe::minAndMax, 3.0f, notANumber, &larger)));
    EXPECT_TRUE(std::isnan(larger));
    EXPECT_EQ(one(Probe::minAndMax, -1.0f, 2.0f, &larger), -1.0f);
    EXPECT_EQ(larger, 2.0f);

    // The expected values are the index plus one half. 5.9 truncates to 5, giving 5.5. -70 has
    // magnitude 70, which is 6 modulo 64, giving 6.5.
    EXPECT_EQ(one(Probe::gather, 5.9f), 5.5f);
    EXPECT_EQ(one(Probe::gather, -70.0f), 6.5f);
}

//==============================================================================
namespace
{
/** Inputs for a function: its edges, then values over its whole domain (where the one-lane form is
    defined, so that every form computes the same thing). */
void probeInputs(Probe::Function function, std::vector<float>& a, std::vector<float>& b)
{
    Draws draws;
    a.clear();
    b.clear();
    const auto add = [&](float x, float y)
    {
        a.push_back(x);
        b.push_back(y);
    };
    if (function == Probe::sincos)
    {
        // Sine and cosine get their quarter-turn edges. A third of the draws fall within ±7 and
        // the rest spread across decades.
        for (float x : {0.0f, -0.0f, 1.0e-30f, simd::halfPi, simd::pi, -simd::pi, 1.0e5f, -1.0e5f})
            add(x, 0.0f);
        for (int i = 0; i < 999; ++i)
            add(i % 3 == 0 ? draws.between(-7.0f, 7.0f) : draws.anyDecade(-10.0f, 5.0f), 0.0f);
    }
    else if (function == Probe::exp2Small)
    {
        for (float x : {0.0f, -0.0f, 0.5f, -0.5f})
            add(x, 0.0f);
        for (int i = 0; i < 999; ++i)
            add(draws.between(-0.5f, 0.5f), 0.0f);
    }
    else if (function == Probe::truncate || function == Probe::gather)
    {
        // 2147483520 is the largest float below 2^31, and -2147483648 is -2^31: the two ends that
        // still convert to a 32-bit int.
        for (float x : {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, 2147483520.0f, -2147483648.0f})
            add(x, 0.0f);
        for (int i = 0; i < 999; ++i)
            add(draws.anyDecade(-3.0f, 9.0f), 0.0f);
    }
    else
    {
        const float edges[] = {0.0f,    -0.0f,    1.0f,     -1.0f,    0.5f,    2.5f, -2.5f, 1.0e-40f,  FLT_MIN,
                               FLT_MAX, -FLT_MAX, 1.0e-30f, 1.0e-10f, 1.0e30f, inf,  -inf,  notANumber};
        // Every pair of the 17 edges gives 289 inputs, followed by 999 random pairs.
        for (float x : edges)
            for (float y : edges)
                add(x, y);
        for (int i = 0; i < 999; ++i)
            add(draws.anyDecade(-38.0f, 38.0f), draws.anyDecade(-38.0f, 38.0f));
    }
}

void expectSameResults(const Probe& form, const char* name)
{
    std::vector<float> a, b;
    for (int f = 0; f < Probe::count; ++f)
    {
        const auto function = static_cast<Probe::Function>(f);
        probeInputs(function, a, b);
        const int n = static_cast<int>(a.size());
        std::vector<float> expected1(a.size()), expected2(a.size()), actual1(a.size()), actual2(a.size());
        Probe::oneLane().apply[f](a.data(), b.data(), expected1.data(), expected2.data(), n);
        form.apply[f](a.data(), b.data(), actual1.data(), actual2.data(), n);
        int mismatches = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (bitsOf(expected1[i]) == bitsOf(actual1[i]) && bitsOf(expected2[i]) == bitsOf(actual2[i]))
                continue;
            // Only the first three mismatches of a function are printed; the count below still
            // reports them all.
            if (mismatches++ < 3)
                ADD_FAILURE() << name << ": function " << f << " of (" << a[i] << ", " << b[i] << ") gives "
                              << actual1[i] << ", " << actual2[i] << " against " << expected1[i] << ", "
                              << expected2[i];
        }
        EXPECT_EQ(mismatches, 0) << name << ": function " << f;
    }

    // Complex values through deinterleave and interleave.
    std::vector<float> in(2 * 37), out(in.size()), squares(37);
    Draws draws;
    for (auto& x : in)
        x = draws.anyDecade(-20.0f, 20.0f);
    // 37 bins, an odd count, run through the tail. out must hold each pair as (im, re), and each
    // square must equal the float sum of squares exactly.
    form.swapComplex(in.data(), out.data(), squares.data(), 37);
    for (size_t k = 0; k < 37; ++k)
    {
        EXPECT_EQ(out[2 * k], in[2 * k + 1]) << name;
        EXPECT_EQ(out[2 * k + 1], in[2 * k]) << name;
        const float expected = in[2 * k] * in[2 * k] + in[2 * k + 1] * in[2 * k + 1];
        EXPECT_EQ(bitsOf(squares[k]), bitsOf(expected)) << name << ", bin " << k;
    }
}
} // namespace

TEST(SimdVector, VectorLanesGiveTheOneLaneFormsBits)
{
    // Fails where the baseline has a single lane, since the comparison would then test the
    // one-lane form against itself.
    EXPECT_GT(Probe::baseline().lanes, 1) << "no vectors on this processor family";
    expectSameResults(Probe::baseline(), "baseline");
}

TEST(SimdVector, Avx2LanesGiveTheOneLaneFormsBits)
{
    // Skipped unless the AVX2 form was built and the processor reports AVX2.
    if (Probe::avx2() == nullptr || !hasAvx2())
        GTEST_SKIP() << "no AVX2 here";
    EXPECT_EQ(Probe::avx2()->lanes, 8);
    expectSameResults(*Probe::avx2(), "AVX2");
}

//==============================================================================
namespace
{
std::vector<float> randomSpectrum(int bins)
{
    Draws draws;
    // Interleaved (re, im) pairs drawn across decades, with the first six bins overwritten by edge
    // pairs. These are zero, a NaN real part, an infinite real part, 1e-6, (FLT_MAX, FLT_MAX)
    // whose power overflows, and (-0, 1e-40). Fewer bins take only the pairs that fit, and zero
    // bins take none.
    std::vector<float> spectrum(2 * static_cast<size_t>(bins));
    for (auto& x : spectrum)
        x = draws.anyDecade(-8.0f, 4.0f);
    const float edges[] = {0.0f, 0.0f, notANumber, 1.0f, inf, 0.0f, 1.0e-6f, 0.0f, FLT_MAX, FLT_MAX, -0.0f, 1.0e-40f};
    for (size_t i = 0; i < std::size(edges) && i < spectrum.size(); ++i)
        spectrum[i] = edges[i];
    return spectrum;
}

/** The smoothing in double precision, as its description says. */
std::vector<double> smoothedReference(const std::vector<float>& values, const std::vector<float>& c)
{
    // Needs at least one value. A forward one-pole pass starts from the first value and a backward
    // pass from the last, each bin using its own coefficient. Their sum is then scaled so its peak
    // equals the input's peak, and left unscaled when the sum's peak is not positive.
    const size_t n = values.size();
    std::vector<double> forward(n), backward(n), sum(n);
    double p = values[0], q = values[n - 1];
    for (size_t i = 0; i < n; ++i)
    {
        p = c[i] * p + (1.0 - c[i]) * values[i];
        forward[i] = p;
        const size_t j = n - 1 - i;
        q = c[j] * q + (1.0 - c[j]) * values[j];
        backward[j] = q;
    }
    double peakIn = 0.0, peakOut = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        sum[i] = forward[i] + backward[i];
        peakIn = std::max(peakIn, static_cast<double>(values[i]));
        peakOut = std::max(peakOut, sum[i]);
    }
    for (auto& s : sum)
        s *= peakOut > 0.0 ? peakIn / peakOut : 1.0;
    return sum;
}
} // namespace

TEST(VectorKernels, DecibelsOfEveryTableEqualTheOneLaneFormula)
{
    const auto tables = ::test::runnableTables<VectorKernels>();
    // Bin counts around the four- and eight-lane widths, plus zero and a large odd count.
    for (int bins : {0, 1, 3, 4, 7, 8, 9, 17, 1025})
    {
        const auto spectrum = randomSpectrum(bins);
        for (const auto* table : tables)
        {
            // One slot past the bins holds 12345, so any write beyond the end shows.
            std::vector<float> decibels(static_cast<size_t>(bins) + 1, 12345.0f);
            table->powerDecibels(spectrum.data(), decibels.data(), bins, 0.25f);
            for (int k = 0; k < bins; ++k)
            {
                const float re = spectrum[2 * static_cast<size_t>(k)], im = spectrum[2 * static_cast<size_t>(k) + 1];
                // The one-lane expectation takes the float power with the same 0.25 scale the
                // table was given.
                const float expected = one(Probe::powerDecibels, (re * re + im * im) * 0.25f);
                // The AVX2 table fuses the series' multiply-adds.
                if (table == &VectorKernels::baseline())
                {
                    ASSERT_EQ(bitsOf(decibels[static_cast<size_t>(k)]), bitsOf(expected))
                        << "bin " << k << " of " << bins;
                }
                else
                {
                    ASSERT_NEAR(decibels[static_cast<size_t>(k)], expected, 1.0e-5f) << "bin " << k << " of " << bins;
                }
                const double power = (static_cast<double>(re) * re + static_cast<double>(im) * im) * 0.25;
                // Checked against double precision only above the floor and below 1e30. A NaN
                // power fails `power > 1e-10`, so NaN bins must give -100. Powers from 1e30 up,
                // such as the overflowing FLT_MAX pair, are checked against the one-lane form
                // alone.
                if (power > 1.0e-10 && power < 1.0e30)
                {
                    EXPECT_NEAR(decibels[static_cast<size_t>(k)], 10.0 * std::log10(power), 1.0e-4);
                }
                else if (!(power > 1.0e-10))
                {
                    EXPECT_EQ(decibels[static_cast<size_t>(k)], -100.0f);
                }
            }
            EXPECT_EQ(decibels[static_cast<size_t>(bins)], 12345.0f) << "wrote past the end";
        }
    }
}

TEST(VectorKernels, DecibelsOfEveryTableAreTheFloorForEveryPowerAtOrBelowIt)
{
    const auto tables = ::test::runnableTables<VectorKernels>();
    // Every float power from just below the replacement value up to the floor, in all lanes.
    const float unit[] = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f,
                          1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    int checked = 0;
    // Steps one float at a time. With a float spacing of about 6.9e-18 near 1e-10, that is about
    // 158000 powers per table, which the count below must exceed 100000.
    for (float p = 0.989e-10f; p <= 1.0e-10f; p = std::nextafter(p, 1.0f))
        for (const auto* table : tables)
        {
            float decibels[8];
            table->powerDecibels(unit, decibels, 8, p);
            for (float d : decibels)
                ASSERT_EQ(d, -100.0f) << "power " << p;
            ++checked;
        }
    EXPECT_GT(checked, 100000);
}

TEST(VectorKernels, SmoothingOfEveryTableFollowsTheReference)
{
    const auto tables = ::test::runnableTables<VectorKernels>();
    Draws draws;
    for (int n : {1, 2, 3, 5, 8, 15, 16, 17, 31, 100, 1025})
        for (bool roots : {false, true})
        {
            std::vector<float> values(static_cast<size_t>(n)), source(values.size()), c(values.size());
            for (size_t k = 0; k < values.size(); ++k)
            {
                values[k] = draws.anyDecade(-6.0f, 2.0f);
                // Values are made nonnegative.
                values[k] = std::abs(values[k]);
                c[k] = draws.between(0.0f, 0.99f);
                // With roots, the table is given c squared and c becomes its square root for the
                // reference. Without roots, both get c itself.
                source[k] = roots ? c[k] * c[k] : c[k];
                if (roots)
                    c[k] = std::sqrt(source[k]);
            }
            const auto reference = smoothedReference(values, c);
            std::vector<std::vector<float>> results;
            for (const auto* table : tables)
            {
                auto smoothed = values;
                std::vector<float> forward(values.size()), backward(values.size());
                table->smoothAcrossBins(smoothed.data(), forward.data(), backward.data(), source.data(), roots, n);
                double peak = 0.0;
                for (double r : reference)
                    peak = std::max(peak, r);
                // The tolerance is 2e-6 of the reference's peak plus 1e-6 of the bin's own
                // reference value.
                for (size_t k = 0; k < values.size(); ++k)
                    ASSERT_NEAR(smoothed[k], reference[k], 2.0e-6 * peak + 1.0e-6 * reference[k])
                        << "bin " << k << " of " << n;
                results.push_back(smoothed);
            }
            // Below one vector's width every table runs the one-lane recursion.
            if (results.size() == 2 && n < 4)
            {
                for (size_t k = 0; k < values.size(); ++k)
                    EXPECT_EQ(bitsOf(results[0][k]), bitsOf(results[1][k]));
            }
        }
}

TEST(VectorKernels, SmoothingWithoutCoefficientsGivesTheValuesBack)
{
    // Both passes return the values; their sum is twice them, and the rescale halves it exactly.
    std::vector<float> values{0.5f, 3.0f, 1.0e-20f, 0.0f, 7.25f, 2.0f, 1.0f, 4.0f, 0.125f, 9.0f};
    const std::vector<float> zeros(values.size(), 0.0f);
    for (const auto* table : ::test::runnableTables<VectorKernels>())
    {
        auto smoothed = values;
        std::vector<float> forward(values.size()), backward(values.size());
        table->smoothAcrossBins(smoothed.data(), forward.data(), backward.data(), zeros.data(), true,
                                static_cast<int>(values.size()));
        // The input peak 9 doubles to 18 in the sum, and the scale 9 / 18 = 0.5 is a power of two,
        // so even 1e-20 and 0 come back exactly.
        EXPECT_EQ(smoothed, values);
    }
}
