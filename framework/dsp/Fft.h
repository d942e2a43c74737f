#pragma once

#include <cstddef>

struct PFFFT_Setup;

namespace vnt::dsp
{
/** A real transform of N points (a power of two, at least 32) in pffft's ordered layout: the
    forward result holds DC, Nyquist, then the real and imaginary parts of bins 1 … N/2 - 1. Both
    directions are unnormalised, so forward then backward multiplies by N. Every buffer handed in
    must be 16-byte aligned. */
class Fft
{
public:
    explicit Fft(int size);
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    int getSize() const noexcept { return size; }

    /** N samples in, N floats of spectrum out; may work in place. */
    void forward(const float* input, float* output) const noexcept;
    /** N floats of spectrum in, N samples out; may work in place. */
    void backward(const float* input, float* output) const noexcept;

    /** The forward transform in pffft's internal bin order, for a spectrum that only goes back
        through `backwardUnordered`: the pair gives the same samples as `forward` and `backward`,
        which differ from it only by a reordering, without the cost of reordering. */
    void forwardUnordered(const float* input, float* output) const noexcept;
    void backwardUnordered(const float* input, float* output) const noexcept;

    static bool isAligned(const void* pointer) noexcept;

private:
    // Above this size the transform's scratch would not fit comfortably on the stack.
    static constexpr int largestSizeWithoutWorkArea = 4096;

    const int size;
    PFFFT_Setup* setup = nullptr;
    float* workArea = nullptr;
};
} // namespace vnt::dsp
