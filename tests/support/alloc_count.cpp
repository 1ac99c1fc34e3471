// The counting replacements of malloc, calloc and realloc (see alloc_count.h).
#include "alloc_count.h"

#include <cstddef>

std::atomic<long> counted_allocations{0};
thread_local bool counting_allocations = false;

#ifdef VORELUND_COUNT_ALLOCATIONS

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

extern "C" void* malloc(size_t size)
{
    if (counting_allocations)
        ++counted_allocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (counting_allocations)
        ++counted_allocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    if (counting_allocations)
        ++counted_allocations;
    return __libc_realloc(p, size);
}

#endif
