#pragma once

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#endif

namespace vnt::dsp
{
/** Whether this processor runs AVX2 and FMA (every processor with AVX2 so far also has FMA, which a
    few AVX2 kernels use) and the operating system saves their registers: the kernels compiled for
    AVX2 are used when this says so. Asked once. Always false off x86. */
inline bool hasAvx2() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    // Also checks that the system saves the YMM state.
    static const bool answer = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return answer;
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    static const bool answer = []
    {
        int registers[4] = {};
        __cpuid(registers, 0);
        if (registers[0] < 7)
            return false;
        __cpuid(registers, 1);
        const bool osSavesState = (registers[2] & (1 << 27)) != 0; // OSXSAVE
        const bool avx = (registers[2] & (1 << 28)) != 0;
        const bool fma = (registers[2] & (1 << 12)) != 0;
        if (!osSavesState || !avx || !fma)
            return false;
        if ((_xgetbv(0) & 0x6) != 0x6) // XMM and YMM state enabled
            return false;
        __cpuidex(registers, 7, 0);
        return (registers[1] & (1 << 5)) != 0; // AVX2
    }();
    return answer;
#else
    return false;
#endif
}
} // namespace vnt::dsp
