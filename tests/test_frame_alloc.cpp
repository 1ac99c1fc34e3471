// After start-up the demo allocates nothing: every frame of every window
// runs without a single call of the allocator on the program's thread.
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#if !defined(__SANITIZE_ADDRESS__)
#define COUNT_ALLOCATIONS 1
#endif

#ifdef COUNT_ALLOCATIONS

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

namespace {

thread_local bool counting = false;       // count allocations on this thread
std::atomic<long> allocations{0};         // allocations counted so far

} // namespace

extern "C" void* malloc(size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, size);
}

#endif

namespace {

TEST(frame_alloc, no_frame_of_any_window_allocates)
{
#ifndef COUNT_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer owns the allocator in this build";
#else
    test_start_demo();
    // Two seconds of frames at each second where a window starts or ends.
    for (const int second : {0, 1, 30, 60, 61, 62, 96, 97, 106, 107, 146, 147, 148, 160, 161, 177,
                             222, 223, 240, 247, 248, 257, 258, 268}) {
        virtual_time_us = static_cast<uint64_t>(second) * 1000000u;
        quit_flag = 0;
        counting = true;
        for (int frame = 0; frame < 120; ++frame)
            run_frame();
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << "second " << second;
        allocations = 0;
    }
#endif
}

} // namespace
