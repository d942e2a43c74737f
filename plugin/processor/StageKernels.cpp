#include "plugin/processor/StageKernels.inl"

#include "framework/dsp/CpuFeatures.h"

const StageKernels& StageKernels::baseline() noexcept
{
    return kernelTable;
}

const StageKernels& StageKernels::chosen() noexcept
{
    // Chosen at the first call rather than at load, so that no sanitizer's runtime is asked for
    // before it is up.
    static const StageKernels& table = avx2() != nullptr && vnt::dsp::hasAvx2() ? *avx2() : baseline();
    return table;
}
