#include "plugin/processor/SpectralDynamicsProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// The vector passes regroup the recursion; per bin they may differ from the exact result by this
// much relative to the bin plus this much relative to the peak (a bin far below the peak inherits
// the rounding of the large neighbours it is smoothed with).
constexpr double relativeTolerance = 2e-5;
constexpr double peakTolerance = 2e-6;

enum class Pattern
{
    none,     // every Smooth value 0: the values come back unchanged
    full,     // every Smooth value 1: a flat line at the input's peak
    random,   // independent per bin
    steps,    // runs of 0 and 1, so that runs start and end inside and across vector blocks
    extremes, // runs of 0.999 (a long memory) and 1e-12 (products far below the smallest normal)
    flat,     // 0.3 everywhere, as in the benchmarks
};

float smoothValue(Pattern pattern, int k, std::mt19937& random)
{
    switch (pattern)
    {
    case Pattern::none:
        return 0.0f;
    case Pattern::full:
        return 1.0f;
    case Pattern::random:
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    case Pattern::steps:
        return (k / 5) % 2 == 0 ? 0.0f : 1.0f;
    case Pattern::extremes:
        return (k / 11) % 3 == 0 ? 1e-12f : 0.999f;
    case Pattern::flat:
        return 0.3f;
    }
    return 0.0f;
}

/** The two passes, the sum and the rescale in double precision, one bin after the other. */
std::vector<double> exactSmoothing(const std::vector<float>& input, const std::vector<float>& smooth)
{
    const size_t n = input.size();
    std::vector<double> forward(n), backward(n), result(n);
    double p = input[0];
    for (size_t k = 0; k < n; ++k)
    {
        const double c = std::sqrt(static_cast<double>(smooth[k]));
        p = c * p + (1.0 - c) * input[k];
        forward[k] = p;
    }
    double q = input[n - 1];
    for (size_t k = n; k-- > 0;)
    {
        const double c = std::sqrt(static_cast<double>(smooth[k]));
        q = c * q + (1.0 - c) * input[k];
        backward[k] = q;
    }
    double inMax = 0.0, outMax = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
        inMax = std::max(inMax, static_cast<double>(input[k]));
        result[k] = forward[k] + backward[k];
        outMax = std::max(outMax, result[k]);
    }
    if (outMax > 0.0)
        for (auto& v : result)
            v *= inMax / outMax;
    return result;
}

TEST(Smoothing, AgreesWithExactPassesForEverySizeAndPattern)
{
    // Sizes around the vector blocks (4 and 8 lanes) and the smallest vectorised length (16), the
    // bin counts of the smallest and a middle transform, and the largest.
    const int sizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 25, 31, 33, 129, 1025, 65537};
    const Pattern patterns[] = {Pattern::none,  Pattern::full,     Pattern::random,
                                Pattern::steps, Pattern::extremes, Pattern::flat};
    constexpr int guard = 8; // bins past the end that must stay untouched
    constexpr float sentinel = -12345.0f;

    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n : sizes)
        for (Pattern pattern : patterns)
        {
            SCOPED_TRACE(testing::Message() << "n " << n << ", pattern " << static_cast<int>(pattern));
            const auto size = static_cast<size_t>(n);
            std::vector<float> input(size), smooth(size);
            for (int k = 0; k < n; ++k)
            {
                // Four decades of level, an exact zero now and then.
                input[static_cast<size_t>(k)] = k % 13 == 6 ? 0.0f : 100.0f * std::pow(10.0f, -4.0f * unit(random));
                smooth[static_cast<size_t>(k)] = smoothValue(pattern, k, random);
            }

            std::vector<float> values(size + guard, sentinel), forward(size + guard, sentinel),
                backward(size + guard, sentinel);
            std::copy(input.begin(), input.end(), values.begin());
            SpectralDynamicsProcessor::smoothAcrossBins(values.data(), forward.data(), backward.data(), smooth.data(),
                                                        n);

            for (size_t k = size; k < size + guard; ++k)
                ASSERT_TRUE(values[k] == sentinel && forward[k] == sentinel && backward[k] == sentinel)
                    << "written past the end at " << k;

            const float inputPeak = *std::max_element(input.begin(), input.end());
            if (pattern == Pattern::none)
            {
                ASSERT_TRUE(std::equal(input.begin(), input.end(), values.begin()));
                continue;
            }
            if (pattern == Pattern::full)
            {
                for (int k = 0; k < n; ++k)
                    ASSERT_FLOAT_EQ(values[static_cast<size_t>(k)], inputPeak) << "bin " << k;
                continue;
            }

            const auto exact = exactSmoothing(input, smooth);
            const double peak = *std::max_element(exact.begin(), exact.end());
            for (int k = 0; k < n; ++k)
            {
                const double ref = exact[static_cast<size_t>(k)];
                ASSERT_LE(std::abs(values[static_cast<size_t>(k)] - ref),
                          relativeTolerance * std::abs(ref) + peakTolerance * peak)
                    << "bin " << k;
            }
        }
}
} // namespace
