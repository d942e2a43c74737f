#include "framework/dsp/Fft.h"

#include <juce_core/juce_core.h>
#include <pffft.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace vnt::dsp
{
namespace
{
// The C runtime on Windows has no aligned_alloc; its own aligned allocation must be released with
// its own pair, never with free.
float* allocateAligned(size_t alignment, size_t bytes) noexcept
{
#if defined(_WIN32)
    return static_cast<float*>(_aligned_malloc(bytes, alignment));
#else
    return static_cast<float*>(std::aligned_alloc(alignment, bytes));
#endif
}

void freeAligned(float* pointer) noexcept
{
#if defined(_WIN32)
    _aligned_free(pointer);
#else
    std::free(pointer);
#endif
}
} // namespace

Fft::Fft(int sizeToUse) : size(sizeToUse)
{
    jassert(juce::isPowerOfTwo(size) && size >= 32);
    setup = pffft_new_setup(size, PFFFT_REAL);
    if (setup == nullptr)
        throw std::bad_alloc();

    if (size > largestSizeWithoutWorkArea)
    {
        constexpr size_t alignment = 64;
        const size_t bytes = (static_cast<size_t>(size) * sizeof(float) + alignment - 1) / alignment * alignment;
        workArea = allocateAligned(alignment, bytes);
        if (workArea == nullptr)
        {
            pffft_destroy_setup(setup);
            throw std::bad_alloc();
        }
    }
}

Fft::~Fft()
{
    freeAligned(workArea);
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

bool Fft::isAligned(const void* pointer) noexcept
{
    return (reinterpret_cast<std::uintptr_t>(pointer) & 15u) == 0;
}
} // namespace vnt::dsp
