#pragma once

#include <atomic>

namespace vnt
{
/** A value written whole by one thread and read whole by others, with no ordering implied.
    Reads and writes look like those of a plain field, so engine code stays readable while the
    editor's timers may read what the audio thread last wrote. */
template <typename T> class Relaxed
{
public:
    Relaxed(T initial = T{}) noexcept : value(initial) {}
    Relaxed(const Relaxed& other) noexcept : value(other.load()) {}

    Relaxed& operator=(T newValue) noexcept
    {
        value.store(newValue, std::memory_order_relaxed);
        return *this;
    }
    Relaxed& operator=(const Relaxed& other) noexcept { return *this = other.load(); }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
} // namespace vnt
