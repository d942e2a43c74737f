// The probe compiled for AVX2 (this file alone gets the AVX2 flag); off x86-64 it holds none.

#if defined(__AVX2__)
#include <utility>

#include "tests/framework/dsp/SimdMathProbe.inl"
#else
#include "tests/framework/dsp/SimdMathProbe.h"
#endif

namespace vnt::dsp::test
{
const SimdMathProbe* SimdMathProbe::avx2()
{
#if defined(__AVX2__)
    static constexpr SimdMathProbe probe = makeProbe<Float>();
    return &probe;
#else
    return nullptr;
#endif
}
} // namespace vnt::dsp::test
