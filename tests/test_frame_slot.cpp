// The browser's frame pacing: a frame's pauses come on top of its 1/60 s
// slot, and a frame that overran starts the next slot at once.
#include "platform/frame_slot.h"

#include <gtest/gtest.h>

TEST(FrameSlot, PausesComeOnTopOfTheSlot)
{
    struct pacing_case {
        uint32_t pause_ms;  // what the frame paused
        double work_ms;     // time from the slot's start to the present, pauses included
        double length_ms;   // how long the frame lasts
    };
    const pacing_case cases[] = {
        {0, 5.0, 1000.0 / 60.0},        // a tunnel frame
        {15, 20.0, 1000.0 / 60.0 + 15}, // a starfield frame of every third second: about 31.7 ms
        {1, 3.0, 1000.0 / 60.0 + 1},
        {10, 14.0, 1000.0 / 60.0 + 10}, // a scroller frame: about 26.7 ms
    };
    for (const pacing_case& c : cases) {
        const double start = 1000.0;
        const frame_slot_wait wait = frame_slot_end(start, start + c.work_ms, c.pause_ms);
        EXPECT_DOUBLE_EQ(wait.next_slot_start_ms, start + c.length_ms) << c.pause_ms;
        EXPECT_NEAR(wait.sleep_ms, c.length_ms - c.work_ms, 1e-9) << c.pause_ms;
    }
}

TEST(FrameSlot, AnOverrunFrameStartsTheNextSlotNow)
{
    const frame_slot_wait late = frame_slot_end(1000.0, 1040.0, 15);
    EXPECT_EQ(late.sleep_ms, 0.0);
    EXPECT_EQ(late.next_slot_start_ms, 1040.0);
    // Slots follow each other without drift while frames keep up.
    double start = 0.0;
    for (int i = 0; i < 600; ++i)
        start = frame_slot_end(start, start + 2.0, 0).next_slot_start_ms;
    EXPECT_NEAR(start, 10000.0, 1e-6);
}
