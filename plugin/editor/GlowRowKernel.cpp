/*
 * Chooses, once per process, between the AVX2 and portable versions of row interpolation and
 * opaque expansion.
 */
#include "plugin/editor/GlowRowKernel.inl"

#include "framework/dsp/CpuFeatures.h"

namespace glowrows
{
RowFunction interpolateRow() noexcept
{
    // Uses AVX2 only when that pointer is non-null and the CPU reports AVX2.
    static const RowFunction chosen =
        interpolateRowAvx2() != nullptr && vnt::dsp::hasAvx2() ? interpolateRowAvx2() : &interpolateRowKernel;
    return chosen;
}

ExpandFunction expandOpaque() noexcept
{
    static const ExpandFunction chosen =
        expandOpaqueAvx2() != nullptr && vnt::dsp::hasAvx2() ? expandOpaqueAvx2() : &expandOpaqueKernel;
    return chosen;
}
} // namespace glowrows
