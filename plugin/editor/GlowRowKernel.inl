// The glow's row kernels, compiled once for the baseline and once for AVX2 (GlowRowKernelAvx2.cpp):
// plain code that the compiler vectorises in 16-bit lanes for either instruction set, and a byte
// shuffle the compiler does not find by itself.

#include "plugin/editor/GlowRowKernel.h"

#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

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

void expandOpaqueKernel(std::uint8_t* out, const std::uint8_t* in, std::size_t count)
{
    std::size_t x = 0;
#if defined(__AVX2__)
    // Eight pixels from two 16-byte loads of which 12 bytes each are used: stop while the last load
    // still lies inside the row.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 10 <= count; x += 8)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 12));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            _mm256_or_si256(_mm256_shuffle_epi8(both, spread), opaque));
    }
#endif
    // Four pixels from three 32-bit words (little-endian words: the first byte is the lowest).
    for (; x + 4 <= count; x += 4)
    {
        std::uint32_t w[3];
        std::memcpy(w, in + 3 * x, sizeof(w));
        const std::uint32_t p[4] = {0xff000000u | (w[0] & 0xffffffu), 0xff000000u | (w[0] >> 24) | (w[1] << 8),
                                    0xff000000u | (w[1] >> 16) | (w[2] << 16), 0xff000000u | (w[2] >> 8)};
        std::memcpy(out + 4 * x, p, sizeof(p));
    }
    for (; x < count; ++x)
    {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 255;
    }
}
} // namespace
