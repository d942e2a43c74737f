/*
 * Gives the processor time the process has used, in seconds: kernel plus user time on Windows,
 * std::clock elsewhere, and 0 when the Windows query fails.
 */
#include "support/CpuTime.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <ctime>
#endif

namespace test
{
double processCpuSeconds() noexcept
{
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    // Joins the two 32-bit halves into one 64-bit count.
    const auto ticks = [](const FILETIME& t)
    { return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime); };
    return (ticks(kernel) + ticks(user)) * 1.0e-7; // 100 ns units
#else
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}
} // namespace test
