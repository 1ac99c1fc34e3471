// The main loop and the timeline: once per frame it drains the events,
// derives the scene clock, clears the screen, runs the scene whose window
// holds the clock and presents the screen. Owns the clock and the slide-in.
#pragma once

#include <cstdint>

extern int scene_clock;    // the current whole second of the timeline
extern int clock_base;     // subtracted from the seconds since SDL start; always 0
extern int tunnel_slide_x; // x of the tunnel canvas while it slides in; 240 down to 0

// The scenes of the timeline.
enum class scene_id {
    none,
    logo_intro,
    starfield,
    starfield_and_slide_in,
    tunnel,
    equalizer,
    roaming_tunnel,
    scroller,
    melt,
    credits,
};

// The scene whose window holds second t (none before second 1).
scene_id timeline_scene(int t);

// One frame: events, clock, clear, scene, end test, present.
void run_frame();

// Runs frames until the quit flag is set at the end of one.
void main_loop();
