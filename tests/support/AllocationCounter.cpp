/*
 * Counts heap allocations per thread for `test::AllocationCounter` by taking over the C allocation
 * functions and the global `operator new` and `operator delete`. The build picks one of three
 * modes. On glibc without sanitizers this file defines the C functions itself and forwards them to
 * glibc's `__libc_` entry points. On MinGW without sanitizers the linker routes `malloc`, `calloc`
 * and `realloc` through the `__wrap_` functions. Otherwise nothing is replaced and `isAvailable`
 * is false. In the counting modes each allocation path calls `noteAllocation`, and the operators
 * reach memory through the `raw` helpers, so one `new` is counted once and not again by `malloc`.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <atomic>
#include <malloc.h>
#include <windows.h>
#endif

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// Sanitizer runtimes replace the allocation functions themselves, so this mark turns both counting
// modes off.
#define QUORLINTH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QUORLINTH_SANITIZED 1
#endif

#if defined(__GLIBC__) && !defined(QUORLINTH_SANITIZED)
// Counting is on, done by the C functions defined later in this file.
#define QUORLINTH_COUNT_ALLOCATIONS 1
#define QUORLINTH_REPLACED_ALLOCATIONS 1
#elif defined(__MINGW32__) && !defined(QUORLINTH_SANITIZED)
// The C runtime is a DLL whose allocation functions cannot be replaced. The test executable is
// linked with --wrap=malloc,calloc,realloc instead, which sends every call to them from its own
// code, JUCE's and the static C++ runtime's through the __wrap_ functions below.
#define QUORLINTH_COUNT_ALLOCATIONS 1
#define QUORLINTH_WRAPPED_ALLOCATIONS 1
#endif

namespace
{
#if QUORLINTH_WRAPPED_ALLOCATIONS
// Thread-locals are emulated on MinGW and allocate on a thread's first use, which would re-enter
// malloc: the counting thread is kept by its id instead (no thread has id 0), so only one counter
// counts at a time.
std::atomic<unsigned long> countingThread{0};
// Shared by all threads, but only the thread whose id is in `countingThread` adds to them.
std::atomic<long> allocations{0};
std::atomic<long long> allocatedBytes{0};

// The counters are zeroed before the id is stored, so the first allocation counted after arming
// starts from zero.
inline void arm() noexcept
{
    allocations.store(0);
    allocatedBytes.store(0);
    countingThread.store(GetCurrentThreadId());
}

inline void disarm() noexcept
{
    // Zero matches no thread, so from here nothing is counted.
    countingThread.store(0);
}

inline void noteAllocation(std::size_t size) noexcept
{
    // Relaxed order is enough: only the thread's own id decides, and the counters are read by that
    // same thread.
    if (countingThread.load(std::memory_order_relaxed) == GetCurrentThreadId())
    {
        allocations.fetch_add(1, std::memory_order_relaxed);
        allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    }
}
#else
// Plain thread-locals of the executable: no constructor runs, so they are safe inside malloc.
thread_local bool armed = false;
// Each thread has its own totals, so allocations on other threads never reach the armed thread's
// count.
thread_local long allocations = 0;
thread_local long long allocatedBytes = 0;

// Resets only the calling thread's totals, so a counter must be read on the thread that built it.
inline void arm() noexcept
{
    allocations = 0;
    allocatedBytes = 0;
    armed = true;
}

inline void disarm() noexcept
{
    armed = false;
}

inline void noteAllocation(std::size_t size) noexcept
{
    if (armed)
    {
        ++allocations;
        allocatedBytes += static_cast<long long>(size);
    }
}
#endif
} // namespace

namespace test
{
// Counters do not nest: a second one on the same thread restarts the totals from zero, and its
// destruction stops counting for the first.
AllocationCounter::AllocationCounter() noexcept
{
    arm();
}

AllocationCounter::~AllocationCounter()
{
    disarm();
}

// Reads the caller's thread-local totals on glibc and the shared atomic on MinGW.
long AllocationCounter::count() const noexcept
{
    return allocations;
}

long long AllocationCounter::bytes() const noexcept
{
    return allocatedBytes;
}

// Decided at compile time. When it is false the counts stay at zero, so tests skip rather than
// pass on a zero count.
bool AllocationCounter::isAvailable() noexcept
{
#if QUORLINTH_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}
} // namespace test

#if QUORLINTH_REPLACED_ALLOCATIONS
// glibc's own entry points, so that the replacements below neither recurse nor count twice.
extern "C"
{
    // glibc's internal functions, which do not come back through the replacements below.
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    // Counts the requested size first, then lets glibc serve it.
    void* malloc(size_t size) noexcept
    {
        noteAllocation(size);
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size) noexcept
    {
        // Counts the product, so `calloc(6, 4)` adds 24 bytes.
        noteAllocation(count * size);
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size) noexcept
    {
        // A reallocation counts its new size as a fresh request, so growing a 1 MiB block to 2 MiB
        // adds 2 MiB. A null pointer counts like `malloc`.
        noteAllocation(size);
        return __libc_realloc(pointer, size);
    }

    // Served by glibc's `memalign`, whose blocks `free` releases as usual.
    void* aligned_alloc(size_t alignment, size_t size) noexcept
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }

    void* memalign(size_t alignment, size_t size) noexcept
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }

    // The size is counted before the checks. An alignment below pointer size, or not a power of
    // two, gives EINVAL, and a null block gives ENOMEM; in both cases `*result` is left untouched.
    int posix_memalign(void** result, size_t alignment, size_t size) noexcept
    {
        noteAllocation(size);
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* pointer = __libc_memalign(alignment, size);
        if (pointer == nullptr)
            return 12; // ENOMEM
        *result = pointer;
        return 0;
    }
}

namespace
{
// Uncounted allocation for the operators, which have already counted the request themselves.
void* rawMalloc(std::size_t size) noexcept
{
    return __libc_malloc(size);
}
void* rawAlignedMalloc(std::size_t size, std::size_t alignment) noexcept
{
    return __libc_memalign(alignment, size);
}
void rawFree(void* pointer) noexcept
{
    __libc_free(pointer);
}
// glibc releases `memalign` blocks with plain free, so aligned and unaligned release are the same.
void rawAlignedFree(void* pointer) noexcept
{
    __libc_free(pointer);
}
} // namespace
#endif

#if QUORLINTH_WRAPPED_ALLOCATIONS
extern "C"
{
    void* __real_malloc(size_t);
    void* __real_calloc(size_t, size_t);
    void* __real_realloc(void*, size_t);

    // Called in place of `malloc` by the wrapped executable; `__real_malloc` is the runtime's own.
    void* __wrap_malloc(size_t size)
    {
        noteAllocation(size);
        return __real_malloc(size);
    }

    void* __wrap_calloc(size_t count, size_t size)
    {
        noteAllocation(count * size);
        return __real_calloc(count, size);
    }

    void* __wrap_realloc(void* pointer, size_t size)
    {
        noteAllocation(size);
        return __real_realloc(pointer, size);
    }
}

namespace
{
// Goes past the wrap, so the operators' requests are not counted a second time.
void* rawMalloc(std::size_t size) noexcept
{
    return __real_malloc(size);
}
// The runtime's aligned allocation has a release function of its own.
void* rawAlignedMalloc(std::size_t size, std::size_t alignment) noexcept
{
    // Arguments are size then alignment. Blocks from `_aligned_malloc` must be released with
    // `_aligned_free`, which is why the aligned deletes use `rawAlignedFree`.
    return _aligned_malloc(size, alignment);
}
void rawFree(void* pointer) noexcept
{
    // Releases are not counted, so `free` needs no wrap.
    std::free(pointer);
}
void rawAlignedFree(void* pointer) noexcept
{
    _aligned_free(pointer);
}
} // namespace
#endif

#if QUORLINTH_COUNT_ALLOCATIONS
namespace
{
// Counts the request, then asks for at least one byte, since `new` of zero bytes must still return
// a distinct block. A null result becomes `bad_alloc`, as a throwing `new` must.
void* allocate(std::size_t size)
{
    noteAllocation(size);
    if (void* pointer = rawMalloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    noteAllocation(size);
    if (void* pointer = rawAlignedMalloc(size == 0 ? 1 : size, static_cast<std::size_t>(alignment)))
        return pointer;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// The nothrow forms count the same way but return null instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation(size);
    return rawMalloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation(size);
    return rawMalloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}

// Releases are never counted; each delete only has to match its allocator, with unaligned blocks
// going to `rawFree` and aligned ones to `rawAlignedFree`.
void operator delete(void* pointer) noexcept
{
    rawFree(pointer);
}
void operator delete[](void* pointer) noexcept
{
    rawFree(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    rawFree(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    rawFree(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    rawFree(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    rawFree(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    rawAlignedFree(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    rawAlignedFree(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    rawAlignedFree(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    rawAlignedFree(pointer);
}
#endif
