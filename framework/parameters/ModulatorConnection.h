#pragma once

#include <atomic>

namespace vnt
{
/** One source's term on one target. Written only while new, read under the matrix's read lock. */
struct ModulatorConnection
{
    std::atomic<float> depth{0.25f};
    std::atomic<bool> bipolar{true};
    std::atomic<float> curve{1.0f};
};
} // namespace vnt
