#include "framework/dsp/SpectrumSnapshot.h"

#include "framework/dsp/CpuFeatures.h"
#include "framework/dsp/FastLogarithm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUORLINTH_HAS_AVX2_PATH 1
#endif

namespace vnt
{
namespace
{
using namespace dsp::fastlog;

constexpr float floorPower = 1.0e-10f; // -100 dB
// Powers at or below the floor, and NaN, are replaced by this one, about -100.04 dB, which the
// final limit turns into exactly -100.
constexpr float belowFloorPower = 0.99e-10f;

// The same arithmetic as the vector loops, for the remaining bins.
float scalarDecibels(float re, float im, float scaleSquared) noexcept
{
    const float scaled = (re * re + im * im) * scaleSquared;
    return std::max(tenLog10(scaled > floorPower ? scaled : belowFloorPower), -100.0f);
}

#if QUORLINTH_HAS_AVX2_PATH
// Eight bins at a time where the processor has AVX2 and FMA; chosen once at load.
__attribute__((target("avx2,fma"))) int decibelsAvx2(const float* interleaved, float* decibels, int numBins,
                                                     float scaleSquared) noexcept
{
    const __m256 scaleV = _mm256_set1_ps(scaleSquared);
    const __m256 floorV = _mm256_set1_ps(belowFloorPower);
    const __m256 oneV = _mm256_set1_ps(1.0f);
    const __m256i sqrtHalfV = _mm256_set1_epi32(sqrtHalfBits);
    int i = 0;
    for (; i + 8 <= numBins; i += 8)
    {
        const __m256 a = _mm256_loadu_ps(interleaved + 2 * i);
        const __m256 b = _mm256_loadu_ps(interleaved + 2 * i + 8);
        // Within each 128-bit lane: bins 0, 1, 4, 5 | 2, 3, 6, 7; the permute restores the order.
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 lanes = _mm256_fmadd_ps(re, re, _mm256_mul_ps(im, im));
        const __m256 sum = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(lanes), _MM_SHUFFLE(3, 1, 2, 0)));
        // maxps returns its second operand when the first is NaN.
        const __m256i bits = _mm256_castps_si256(_mm256_max_ps(_mm256_mul_ps(sum, scaleV), floorV));
        const __m256i exponent = _mm256_srai_epi32(_mm256_sub_epi32(bits, sqrtHalfV), 23);
        const __m256 mantissa = _mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_slli_epi32(exponent, 23)));
        // 1 / (m + 1) from the reciprocal estimate and one Newton step: m + 1 lies in [1.7, 2.5).
        const __m256 denominator = _mm256_add_ps(mantissa, oneV);
        const __m256 estimate = _mm256_rcp_ps(denominator);
        const __m256 reciprocal =
            _mm256_mul_ps(estimate, _mm256_fnmadd_ps(denominator, estimate, _mm256_set1_ps(2.0f)));
        const __m256 t = _mm256_mul_ps(_mm256_sub_ps(mantissa, oneV), reciprocal);
        const __m256 t2 = _mm256_mul_ps(t, t);
        __m256 series = _mm256_fmadd_ps(t2, _mm256_set1_ps(d7), _mm256_set1_ps(d5));
        series = _mm256_fmadd_ps(t2, series, _mm256_set1_ps(d3));
        series = _mm256_fmadd_ps(t2, series, _mm256_set1_ps(d1));
        const __m256 db = _mm256_fmadd_ps(_mm256_cvtepi32_ps(exponent), _mm256_set1_ps(ln2k), _mm256_mul_ps(t, series));
        _mm256_storeu_ps(decibels + i, _mm256_max_ps(db, _mm256_set1_ps(-100.0f)));
    }
    return i;
}

const bool useAvx2 = dsp::hasAvx2WithFma();
#endif

void resizeAndZero(SpectrumSnapshot::Rows& rows, int channels, int bins)
{
    rows.resize(static_cast<size_t>(channels));
    for (auto& row : rows)
        row.assign(static_cast<size_t>(bins), 0.0f);
}
} // namespace

void SpectrumSnapshot::reset()
{
    const int channels = std::max(0, numChannels);
    const int bins = std::max(0, numBins);

    // Same shape: only stores into the existing storage, so a writer still filling the write
    // buffer (the editor resets a running stage) never sees it reallocated.
    const juce::SpinLock::ScopedLockType scope(lock);
    resizeAndZero(*writeBuffer, channels, bins);
    resizeAndZero(*readyBuffer, channels, bins);
    wasReset = true;
    levelsReset = true;
    levelsSize = bins;
}

void SpectrumSnapshot::writeMagnitudes(const juce::dsp::AudioBlock<float>& spectra, float scale) noexcept
{
    const int bins = static_cast<int>(spectra.getNumSamples() / 2);
    const auto rows = std::min(writeBuffer->size(), spectra.getNumChannels());

    for (size_t r = 0; r < rows; ++r)
    {
        auto& row = (*writeBuffer)[r];
        const int count = std::min(bins, static_cast<int>(row.size()));
        magnitudesToDecibels(spectra.getChannelPointer(r), row.data(), count, scale);
    }
}

void SpectrumSnapshot::publish() noexcept
{
    const juce::SpinLock::ScopedLockType scope(lock);
    std::swap(writeBuffer, readyBuffer);
    newData = true;
}

const SpectrumSnapshot::Rows& SpectrumSnapshot::fetch()
{
    bool levelsWereReset = false;
    int newLevelsSize = 0;
    {
        const juce::SpinLock::ScopedLockType scope(lock);
        if (wasReset)
        {
            if (readBuffer != readyBuffer)
                *readBuffer = *readyBuffer;
            wasReset = false;
        }
        if (newData)
        {
            std::swap(readBuffer, readyBuffer);
            newData = false;
        }
        levelsWereReset = levelsReset;
        newLevelsSize = levelsSize;
        levelsReset = false;
    }

    if (levelsWereReset)
        displayLevels.assign(static_cast<size_t>(newLevelsSize), 0.0f);

    return *readBuffer;
}

void SpectrumSnapshot::magnitudesToDecibels(const float* interleaved, float* decibels, int numBins,
                                            float scale) noexcept
{
    // Branch-free and without library calls, several bins at a time: std::log10 per bin costs
    // several times as much, and the compiler does not vectorise the scalar form on its own.
    const float scaleSquared = scale * scale;
    int i = 0;
#if QUORLINTH_HAS_AVX2_PATH
    if (useAvx2)
        i = decibelsAvx2(interleaved, decibels, numBins, scaleSquared);
#endif
#if defined(__SSE2__)
    const __m128 scaleV = _mm_set1_ps(scaleSquared);
    const __m128 floorV = _mm_set1_ps(belowFloorPower);
    const __m128 oneV = _mm_set1_ps(1.0f);
    const __m128i sqrtHalfV = _mm_set1_epi32(sqrtHalfBits);
    for (; i + 4 <= numBins; i += 4)
    {
        const __m128 a = _mm_loadu_ps(interleaved + 2 * i);
        const __m128 b = _mm_loadu_ps(interleaved + 2 * i + 4);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 sum = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
        // maxps returns its second operand when the first is NaN.
        const __m128i bits = _mm_castps_si128(_mm_max_ps(_mm_mul_ps(sum, scaleV), floorV));
        const __m128i exponent = _mm_srai_epi32(_mm_sub_epi32(bits, sqrtHalfV), 23);
        const __m128 mantissa = _mm_castsi128_ps(_mm_sub_epi32(bits, _mm_slli_epi32(exponent, 23)));
        const __m128 t = _mm_div_ps(_mm_sub_ps(mantissa, oneV), _mm_add_ps(mantissa, oneV));
        const __m128 t2 = _mm_mul_ps(t, t);
        __m128 series = _mm_add_ps(_mm_set1_ps(d5), _mm_mul_ps(t2, _mm_set1_ps(d7)));
        series = _mm_add_ps(_mm_set1_ps(d3), _mm_mul_ps(t2, series));
        series = _mm_add_ps(_mm_set1_ps(d1), _mm_mul_ps(t2, series));
        const __m128 db = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(exponent), _mm_set1_ps(ln2k)), _mm_mul_ps(t, series));
        _mm_storeu_ps(decibels + i, _mm_max_ps(db, _mm_set1_ps(-100.0f)));
    }
#endif
    for (; i < numBins; ++i)
        decibels[i] = scalarDecibels(interleaved[2 * i], interleaved[2 * i + 1], scaleSquared);
}
} // namespace vnt
