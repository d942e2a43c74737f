/*
 * Checks `test::AllocationCounter` in three ways: that it sees each path by which code reaches the
 * heap, that it ignores other threads, and that its byte total follows the sizes requested. Each
 * case is a captureless lambda that allocates and releases, passing the block through `sink` so
 * that the allocation is not removed. All three tests skip when the build cannot count.
 */
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

// The checks that the audio thread allocates nothing are only as good as the counter: it must see
// every way the code reaches the heap, on every platform it counts on, and only the calling thread.
namespace
{
// Stores through a volatile pointer, so that the compiler cannot drop an unused allocation.
void* volatile sink = nullptr;

// An alignment of 64 is above the default `new` alignment on common platforms, so `new Wide` takes
// the aligned `operator new` path.
struct alignas(64) Wide
{
    float values[16];
};

struct Case
{
    const char* what;
    void (*allocateAndRelease)();
};

const Case cases[] = {
    {"operator new",
     []
     {
         auto* p = new int(1);
         sink = p;
         delete p;
     }},
    {"operator new[]",
     []
     {
         auto* p = new float[64];
         sink = p;
         delete[] p;
     }},
    {"aligned operator new",
     []
     {
         auto* p = new Wide;
         sink = p;
         delete p;
     }},
    {"malloc",
     []
     {
         void* p = std::malloc(24);
         sink = p;
         std::free(p);
     }},
    {"calloc",
     []
     {
         void* p = std::calloc(6, 4);
         sink = p;
         std::free(p);
     }},
    {"realloc",
     []
     {
         // `realloc` of null allocates like `malloc` but goes through the `realloc` entry point.
         void* p = std::realloc(nullptr, 24);
         sink = p;
         std::free(p);
     }},
    {"std::vector",
     []
     {
         // The allocation comes from `std::allocator` calling `operator new`.
         std::vector<float> v(100);
         sink = v.data();
     }},
    {"juce::HeapBlock",
     []
     {
         juce::HeapBlock<float> block(100);
         sink = block.get();
     }},
    {"juce::String",
     []
     {
         // 100 repeats of two characters give a 200-character text, which needs a heap buffer.
         const auto text = juce::String::repeatedString("ab", 100);
         sink = const_cast<char*>(text.toRawUTF8());
     }},
};
} // namespace

TEST(AllocationCounter, SeesEveryKindOfHeapAllocation)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    for (const auto& c : cases)
    {
        // A fresh counter per case, so each count starts from zero.
        const test::AllocationCounter counter;
        c.allocateAndRelease();
        EXPECT_GE(counter.count(), 1) << c.what;
    }
}

TEST(AllocationCounter, CountsOnlyTheCallingThread)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    // Handshake: 0 keeps the other thread waiting, 1 is set once the counter is armed, and 2 means
    // the other thread has finished. So all its allocations happen while the counter is live.
    std::atomic<int> phase{0};
    std::thread other(
        [&]
        {
            while (phase.load() == 0)
                std::this_thread::yield();
            for (const auto& c : cases)
                c.allocateAndRelease();
            phase = 2;
        });

    // Starts at -1, so the check fails unless a count was actually read.
    long counted = -1;
    {
        const test::AllocationCounter counter;
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        counted = counter.count();
    }
    other.join();
    EXPECT_EQ(counted, 0);
}

TEST(AllocationCounter, AddsUpTheBytesAskedFor)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    // 1 << 20 still fits in an int before widening.
    constexpr long long mebibyte = 1 << 20;
    const test::AllocationCounter counter;
    void* p = std::malloc(mebibyte);
    sink = p;
    p = std::realloc(p, 2 * mebibyte);
    sink = p;
    std::free(p);
    auto* q = new char[static_cast<size_t>(mebibyte)];
    sink = q;
    delete[] q;
    // 1 MiB from `malloc`, plus 2 MiB from `realloc` counted at its new size, plus 1 MiB from
    // `new[]`, gives 4 MiB; the frees add nothing.
    EXPECT_EQ(counter.bytes(), 4 * mebibyte);
}
