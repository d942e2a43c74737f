#pragma once

namespace test
{
/** The processor time this process has used so far, in seconds, on every platform. std::clock
    cannot stand in for it: Windows' C runtime returns the wall-clock time since the start there. */
double processCpuSeconds() noexcept;
} // namespace test
