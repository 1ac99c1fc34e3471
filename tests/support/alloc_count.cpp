// The counting replacements of the allocator's entry points (see
// alloc_count.h).
#include "alloc_count.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

std::atomic<long> counted_allocations{0};
thread_local bool counting_allocations = false;

#ifdef VORELUND_COUNT_ALLOCATIONS

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void* __libc_valloc(size_t size);
extern "C" void* __libc_pvalloc(size_t size);

namespace {

void count_call()
{
    if (counting_allocations)
        ++counted_allocations;
}

} // namespace

extern "C" void* malloc(size_t size)
{
    count_call();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    count_call();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    count_call();
    return __libc_realloc(p, size);
}

extern "C" void* reallocarray(void* p, size_t count, size_t size)
{
    count_call();
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, bytes);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
    count_call();
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    count_call();
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** p, size_t alignment, size_t size)
{
    count_call();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *p = block;
    return 0;
}

extern "C" void* valloc(size_t size)
{
    count_call();
    return __libc_valloc(size);
}

extern "C" void* pvalloc(size_t size)
{
    count_call();
    return __libc_pvalloc(size);
}

#endif

namespace {

// Where each probe's block goes, so that no allocation can be left out as
// unused.
void* volatile probe_sink = nullptr;

struct alignas(64) over_aligned {
    char bytes[64];
};

} // namespace

long allocation_probe()
{
    const bool was_counting = counting_allocations;
    const long before = counted_allocations.load();
    counting_allocations = true;

    probe_sink = std::malloc(16);
    std::free(probe_sink);
    probe_sink = std::calloc(2, 16);
    std::free(probe_sink);
    probe_sink = std::realloc(nullptr, 16);
    std::free(probe_sink);
    probe_sink = reallocarray(nullptr, 2, 16);
    std::free(probe_sink);
    probe_sink = memalign(64, 16);
    std::free(probe_sink);
    probe_sink = std::aligned_alloc(64, 64);
    std::free(probe_sink);
    void* block = nullptr;
    probe_sink = nullptr;
    if (posix_memalign(&block, 64, 16) == 0)
        probe_sink = block;
    std::free(probe_sink);
    probe_sink = valloc(16);
    std::free(probe_sink);
    probe_sink = pvalloc(16);
    std::free(probe_sink);

    char* one = new char;
    probe_sink = one;
    delete one;
    char* some = new char[16];
    probe_sink = some;
    delete[] some;
    over_aligned* aligned = new over_aligned;
    probe_sink = aligned;
    delete aligned;
    over_aligned* aligned_some = new over_aligned[2];
    probe_sink = aligned_some;
    delete[] aligned_some;
    char* quiet = new (std::nothrow) char;
    probe_sink = quiet;
    delete quiet;

    const long counted = counted_allocations.load() - before;
    counted_allocations = before;
    counting_allocations = was_counting;
    return counted;
}
