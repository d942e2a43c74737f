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

    if (size > largestSizeWithoutWorkArea)
    {
        constexpr size_t alignment = 64;
        const size_t bytes = (static_cast<size_t>(size) * sizeof(float) + alignment - 1) / alignment * alignment;
        workArea = static_cast<float*>(std::aligned_alloc(alignment, bytes));
        if (workArea == nullptr)
        {
            pffft_destroy_setup(setup);
            throw std::bad_alloc();
        }
    }
}

Fft::~Fft()
{
    std::free(workArea);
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
