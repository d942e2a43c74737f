// The framework's vector kernels compiled for AVX2 (this file alone gets -mavx2 or /arch:AVX2, never
// FMA, so both tables round alike). Built everywhere; off x86-64 it holds no table.

#if defined(__AVX2__)
#include "framework/dsp/VectorKernels.inl"
#else
#include "framework/dsp/VectorKernels.h"
#endif

namespace vnt::dsp
{
const VectorKernels* VectorKernels::avx2() noexcept
{
#if defined(__AVX2__)
    return &kernelTable;
#else
    return nullptr;
#endif
}
} // namespace vnt::dsp
