// The whole timeline at 60 frames a second on the virtual clock, as a
// user would see it: it ends after second 268 with one hand-over, and the
// program's thread allocates nothing after start-up.
#include "alloc_count.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(soak, the_whole_timeline_runs_to_its_end_without_allocating)
{
    const run_result r = test_run({test_bin_dir() + "/vorelund2x-virtual"}, test_data_dir(),
                                  {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 600);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    unsigned frames = 0;
    int clock = 0;
    unsigned hand_overs = 0;
    long allocations = 0;
    long probe = 0;
    long probe_calls = 0;
    ASSERT_EQ(std::sscanf(r.output.c_str(), "frames %u clock %d hand-overs %u allocations %ld probe %ld of %ld",
                          &frames, &clock, &hand_overs, &allocations, &probe, &probe_calls),
              6)
        << r.output;

    EXPECT_EQ(clock, 269);
    EXPECT_EQ(hand_overs, 1u);
    // 269 seconds at 1/60 s per frame, less the time the timeline's pauses take.
    EXPECT_GT(frames, 14000u);
    EXPECT_LT(frames, 16200u);
#ifdef VORELUND_COUNT_ALLOCATIONS
    // Everything is allocated at start-up: not one allocator call in the
    // 15,000 frames after it, whatever the audio thread does meanwhile. The
    // 0 means something only if the counter counts: the run's probe, one
    // allocation through each entry point on the same thread, must have
    // been counted whole.
    EXPECT_EQ(probe, probe_calls);
    EXPECT_EQ(probe_calls, allocation_probe_calls);
    EXPECT_EQ(allocations, 0);
#endif
}

} // namespace
