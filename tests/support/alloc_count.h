// Counting of the allocator's calls, for the checks that the demo allocates
// nothing once it has started: malloc, calloc and realloc are replaced by
// versions that count the calls made on the threads that ask for it, then
// pass on to the C library's own. Under the address sanitizer, which owns
// the allocator, nothing is replaced and counting is not available.
#pragma once

#include <atomic>

#if !defined(__SANITIZE_ADDRESS__)
#define VORELUND_COUNT_ALLOCATIONS 1
#endif

// Allocator calls counted so far, on every thread that counts.
extern std::atomic<long> counted_allocations;

// Whether the allocator calls of this thread are counted.
extern thread_local bool counting_allocations;
