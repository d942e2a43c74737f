#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace test
{
/** A fixed sequence of uniform values in [0, 1), the same on every platform and standard library. */
class Draws
{
public:
    float next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>(state >> 40) / 16777216.0f;
    }

    float between(float low, float high) { return low + (high - low) * next(); }

    /** A magnitude spread evenly over the decades between 10^lowDecade and 10^highDecade, either sign. */
    float anyDecade(float lowDecade, float highDecade)
    {
        const float magnitude = std::pow(10.0f, between(lowDecade, highDecade));
        return next() < 0.5f ? -magnitude : magnitude;
    }

    std::vector<float> values(int n, float low, float high)
    {
        std::vector<float> v(static_cast<size_t>(n));
        for (auto& x : v)
            x = between(low, high);
        return v;
    }

    /** `n` complex values whose parts spread over the decades from 10^lowDecade to 10^highDecade. */
    std::vector<float> bins(int n, float lowDecade, float highDecade)
    {
        std::vector<float> v(static_cast<size_t>(2 * n));
        for (auto& x : v)
            x = anyDecade(lowDecade, highDecade);
        return v;
    }

private:
    std::uint64_t state = 0x2545f4914f6cdd1dULL;
};
} // namespace test
