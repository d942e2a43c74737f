// The glow's row kernels compiled for AVX2 (this file alone gets -mavx2 or /arch:AVX2). Built
// everywhere; off x86-64 it holds no function.

#if defined(__AVX2__)
#include "plugin/editor/GlowRowKernel.inl"
#else
#include "plugin/editor/GlowRowKernel.h"
#endif

namespace glowrows
{
RowFunction interpolateRowAvx2() noexcept
{
#if defined(__AVX2__)
    return &interpolateRowKernel;
#else
    return nullptr;
#endif
}

ExpandFunction expandOpaqueAvx2() noexcept
{
#if defined(__AVX2__)
    return &expandOpaqueKernel;
#else
    return nullptr;
#endif
}
} // namespace glowrows
