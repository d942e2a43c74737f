#pragma once

#include <cstddef>
#include <cstdint>

namespace glowrows
{
/** One window row of the stretched glow: out[i] = (extra × ((keep × upper[i] + weight × lower[i]
    + 128) >> 8)) >> 8 for i < count, with keep + weight = 256 and extra at most 256. Every
    intermediate fits 16 bits. */
using RowFunction = void (*)(std::uint8_t* out, const std::uint8_t* upper, const std::uint8_t* lower, std::size_t count,
                             std::uint16_t keep, std::uint16_t weight, std::uint16_t extra);

/** The row function for this processor: compiled for AVX2 where it has it, else for the baseline. */
RowFunction interpolateRow() noexcept;

/** The AVX2 build of the row function; null where none was compiled (off x86-64). */
RowFunction interpolateRowAvx2() noexcept;

/** Opaque 4-byte pixels from `count` packed 3-byte ones, for a little-endian processor: each
    pixel's three bytes in the same order, then 255. */
using ExpandFunction = void (*)(std::uint8_t* out, const std::uint8_t* in, std::size_t count);

/** The expansion for this processor: compiled for AVX2 where it has it, else for the baseline. */
ExpandFunction expandOpaque() noexcept;

/** The AVX2 build of the expansion; null where none was compiled (off x86-64). */
ExpandFunction expandOpaqueAvx2() noexcept;
} // namespace glowrows
