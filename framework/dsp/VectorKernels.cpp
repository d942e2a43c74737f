#include "framework/dsp/VectorKernels.inl"

#include "framework/dsp/CpuFeatures.h"

namespace vnt::dsp
{
const VectorKernels& VectorKernels::baseline() noexcept
{
    return kernelTable;
}

const VectorKernels& VectorKernels::chosen() noexcept
{
    // Chosen at the first call rather than at load, so that no sanitizer's runtime is asked for
    // before it is up.
    static const VectorKernels& table = avx2() != nullptr && hasAvx2() ? *avx2() : baseline();
    return table;
}
} // namespace vnt::dsp
