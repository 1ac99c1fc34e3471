// The whole timeline at 60 frames a second on the virtual clock, as a
// user would see it: it ends after second 268, and its memory does not grow
// beyond what the first ten seconds needed.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Frames presented, last scene clock and peak memory of a virtual run.
struct run_summary {
    unsigned frames = 0;
    int clock = 0;
    unsigned hand_overs = 0;
    long peak_kb = 0;
};

run_summary run_virtual_demo(const std::vector<std::string>& options)
{
    std::vector<std::string> argv{test_bin_dir() + "/vorelund2x-virtual"};
    argv.insert(argv.end(), options.begin(), options.end());
    const run_result r = test_run(argv, test_data_dir(),
                                  {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 600);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    run_summary s;
    EXPECT_EQ(std::sscanf(r.output.c_str(), "frames %u clock %d hand-overs %u peak-kb %ld", &s.frames,
                          &s.clock, &s.hand_overs, &s.peak_kb),
              4)
        << r.output;
    return s;
}

TEST(soak, the_whole_timeline_runs_to_its_end_without_growing)
{
    const run_summary ten_seconds = run_virtual_demo({"--until", "10"});
    const run_summary whole = run_virtual_demo({});

    EXPECT_EQ(whole.clock, 269);
    EXPECT_EQ(whole.hand_overs, 1u);
    // 269 seconds at 1/60 s per frame, less the time the timeline's pauses take.
    EXPECT_GT(whole.frames, 14000u);
    EXPECT_LT(whole.frames, 16200u);
#if !defined(__SANITIZE_ADDRESS__)
    // Everything is allocated at start-up: the peak after 269 seconds is the
    // peak after 10, give or take what the audio thread's timing moves from
    // run to run (a few hundred kB). A leak of even 40 bytes a frame would
    // exceed that; allocations per frame are counted exactly elsewhere.
    EXPECT_LE(whole.peak_kb, ten_seconds.peak_kb + 512) << "10 s: " << ten_seconds.peak_kb << " kB";
#endif
}

} // namespace
