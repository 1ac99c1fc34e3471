// Controls of the virtual platform: a clock that only moves when presents,
// pauses or the caller move it, a queue of events to deliver, a fixed seed,
// and counts of what the program asked of the platform.
#pragma once

#include <SDL.h>

#include <cstdint>

extern uint64_t virtual_time_us;       // the virtual clock, microseconds since SDL start
extern uint64_t virtual_frame_us;      // added to the clock by every present (default 1/60 s)
extern uint32_t virtual_sound_delay_ms; // what platform_sound_delay_ms answers (default 0: heard at once)
extern unsigned virtual_seed;          // value given to srand by every seeding
extern uint32_t virtual_present_count; // presents so far
extern uint32_t virtual_seed_count;    // seedings so far
extern uint32_t virtual_hand_over_count; // hand-overs asked for so far
extern uint64_t virtual_delay_total_ms;  // sum of all pauses so far
extern uint32_t virtual_last_delay_ms;   // the most recent pause, 0 if none
extern bool virtual_video_mode_refused;  // when set, opening the screen fails as a refused mode does

// Queues an event for platform_poll_event; events beyond the queue's
// capacity (64) are dropped.
void virtual_push_event(const SDL_Event& event);

// Puts the clock, the queue, the counts and the video mode back to their
// initial values.
void virtual_reset();
