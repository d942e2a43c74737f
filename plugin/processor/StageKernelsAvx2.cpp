// A stage's per-bin passes compiled for AVX2 (this file alone gets -mavx2 or /arch:AVX2, never FMA,
// so both tables round alike). Built everywhere; off x86-64 it holds no table.

#if defined(__AVX2__)
#include "plugin/processor/StageKernels.inl"
#else
#include "plugin/processor/StageKernels.h"
#endif

const StageKernels* StageKernels::avx2() noexcept
{
#if defined(__AVX2__)
    return &kernelTable;
#else
    return nullptr;
#endif
}
