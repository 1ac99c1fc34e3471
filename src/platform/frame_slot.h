// The browser's frame pacing, kept apart from the browser so that it can be
// tested natively: every frame lasts its 1/60 s slot, and the pauses a
// frame took come on top of its slot.
#pragma once

#include <cstdint>

// One frame's share of a second, in milliseconds.
constexpr double frame_slot_ms = 1000.0 / 60.0;

// What a frame does at its present: sleep_ms to wait, and when the next
// frame's slot starts.
struct frame_slot_wait {
    double sleep_ms;
    double next_slot_start_ms;
};

// For a frame whose slot started at slot_start_ms, which paused pause_ms in
// all and presents at now_ms: it waits until slot_start_ms + frame_slot_ms +
// pause_ms, where the next slot starts; a frame that overran that end waits
// for nothing and the next slot starts now.
constexpr frame_slot_wait frame_slot_end(double slot_start_ms, double now_ms, uint32_t pause_ms)
{
    const double slot_end = slot_start_ms + frame_slot_ms + static_cast<double>(pause_ms);
    if (now_ms < slot_end)
        return {slot_end - now_ms, slot_end};
    return {0.0, now_ms};
}
