#pragma once

#include "framework/dsp/CpuFeatures.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace test
{
/** The bits of a float, for comparisons that must tell -0 from 0 and one NaN from another. */
inline std::uint32_t bitsOf(float x)
{
    std::uint32_t i;
    std::memcpy(&i, &x, sizeof(i));
    return i;
}

/** The kernel tables of `Table` (VectorKernels, StageKernels) that this processor runs: the
    baseline one, and the AVX2 one where it is built and the processor has AVX2. */
template <typename Table> std::vector<const Table*> runnableTables()
{
    std::vector<const Table*> tables{&Table::baseline()};
    if (Table::avx2() != nullptr && vnt::dsp::hasAvx2())
        tables.push_back(Table::avx2());
    return tables;
}
} // namespace test
