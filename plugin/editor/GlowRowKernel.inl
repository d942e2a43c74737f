// The glow's row kernel, compiled once for the baseline and once for AVX2 (GlowRowKernelAvx2.cpp):
// plain code that the compiler vectorises in 16-bit lanes for either instruction set.

#include "plugin/editor/GlowRowKernel.h"

namespace
{
void interpolateRowKernel(std::uint8_t* out, const std::uint8_t* upper, const std::uint8_t* lower, std::size_t count,
                          std::uint16_t keep, std::uint16_t weight, std::uint16_t extra)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto c =
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(keep * upper[i] + weight * lower[i] + 128) >> 8);
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(extra * c) >> 8);
    }
}
} // namespace
