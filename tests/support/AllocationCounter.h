#pragma once

namespace test
{
/** Counts the heap allocations (operator new and the C allocation functions) that the calling
    thread makes while an instance exists. Other threads are not counted. Not available in
    sanitizer builds, whose runtimes own the allocation functions: check `isAvailable`. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long count() const noexcept;
    /** The bytes those allocations asked for; a reallocation counts with its new size. */
    long long bytes() const noexcept;

    static bool isAvailable() noexcept;
};
} // namespace test
