// After start-up the demo allocates nothing: every frame of every window
// runs without a single call of the allocator on the program's thread.
#include "shell/demo.h"
#include "shell/main_loop.h"
#include "platform/platform_virtual.h"
#include "alloc_count.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(frame_alloc, no_frame_of_any_window_allocates)
{
#ifndef VORELUND_COUNT_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer owns the allocator in this build";
#else
    test_start_demo();
    ASSERT_EQ(allocation_probe(), allocation_probe_calls) << "the counter misses some allocations";
    // Two seconds of frames at each second where a window starts or ends.
    for (const int second : {0, 1, 30, 60, 61, 62, 96, 97, 106, 107, 146, 147, 148, 160, 161, 177,
                             222, 223, 240, 247, 248, 257, 258, 268}) {
        virtual_time_us = static_cast<uint64_t>(second) * 1000000u;
        quit_flag = 0;
        counting_allocations = true;
        for (int frame = 0; frame < 120; ++frame)
            run_frame();
        counting_allocations = false;
        EXPECT_EQ(counted_allocations.load(), 0) << "second " << second;
        counted_allocations = 0;
    }
#endif
}

} // namespace
