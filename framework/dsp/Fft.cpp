/*
 * Owns one pffft real-transform setup and, for sizes above largestSizeWithoutWorkArea, one aligned
 * scratch buffer that every transform call hands to pffft. The destructor frees both. Each
 * transform asserts 16-byte alignment before calling pffft.
 */
#include "framework/dsp/Fft.h"

#include <juce_core/juce_core.h>
#include <pffft.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace vnt::dsp
{
Fft::Fft(int sizeToUse) : size(sizeToUse)
{
    jassert(juce::isPowerOfTwo(size) && size >= 32);
    setup = pffft_new_setup(size, PFFFT_REAL);
    if (setup == nullptr)
        throw std::bad_alloc();

    // At or below the threshold workArea stays null, and pffft is handed null as its scratch.
    if (size > largestSizeWithoutWorkArea)
    {
        // pffft's own allocation: 64-byte aligned on every platform, released by its own pair.
        workArea = static_cast<float*>(pffft_aligned_malloc(static_cast<size_t>(size) * sizeof(float)));
        if (workArea == nullptr)
        {
            // The destructor does not run when a constructor throws, so the setup made above is
            // released here.
            pffft_destroy_setup(setup);
            throw std::bad_alloc();
        }
    }
}

Fft::~Fft()
{
    pffft_aligned_free(workArea);
    pffft_destroy_setup(setup);
}

void Fft::forward(const float* input, float* output) const noexcept
{
    jassert(isAligned(input) && isAligned(output));
    pffft_transform_ordered(setup, input, output, workArea, PFFFT_FORWARD);
}

void Fft::backward(const float* input, float* output) const noexcept
{
    jassert(isAligned(input) && isAligned(output));
    pffft_transform_ordered(setup, input, output, workArea, PFFFT_BACKWARD);
}

void Fft::forwardUnordered(const float* input, float* output) const noexcept
{
    jassert(isAligned(input) && isAligned(output));
    pffft_transform(setup, input, output, workArea, PFFFT_FORWARD);
}

void Fft::backwardUnordered(const float* input, float* output) const noexcept
{
    jassert(isAligned(input) && isAligned(output));
    pffft_transform(setup, input, output, workArea, PFFFT_BACKWARD);
}

bool Fft::isAligned(const void* pointer) noexcept
{
    // An address is a multiple of 16 exactly when its low four bits are zero, so one ending in 0x8
    // fails.
    return (reinterpret_cast<std::uintptr_t>(pointer) & 15u) == 0;
}
} // namespace vnt::dsp
