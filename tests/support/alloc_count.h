// Counting of the allocator's calls, for the checks that the demo allocates
// nothing once it has started: every entry point of the C library's
// allocator (malloc, calloc, realloc, reallocarray and the aligned ones) is
// replaced by a version that counts the calls made on the threads that ask
// for it, then passes on to the C library's own; C++'s operator new in all
// its forms reaches one of them. Under the address sanitizer, which owns the
// allocator, nothing is replaced and counting is not available.
#pragma once

#include <atomic>

#if !defined(__SANITIZE_ADDRESS__)
#define VORELUND_COUNT_ALLOCATIONS 1
#endif

// Allocator calls counted so far, on every thread that counts.
extern std::atomic<long> counted_allocations;

// Whether the allocator calls of this thread are counted.
extern thread_local bool counting_allocations;

// The allocations allocation_probe makes: one through each entry point.
constexpr long allocation_probe_calls = 14;

// Allocates and frees one block through each entry point, C and C++, on this
// thread, and returns how many of them were counted (allocation_probe_calls
// when the counting works); counted_allocations is left as it was.
long allocation_probe();
