#pragma once

namespace vnt::dsp
{
#if defined(__GNUC__) && defined(__x86_64__)
/** Whether this processor runs AVX2 with fused multiply-add: the kernels that have such a path
    take it when this says so. Asked once. */
inline bool hasAvx2WithFma() noexcept
{
    static const bool answer = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return answer;
}
#endif
} // namespace vnt::dsp
