// The instruments of the demo's music: plain functions that render one note or hit,
// starting at t0 seconds, into the mix buses (mix.h). Velocities are about 0..1, notes
// are MIDI numbers, pans run from -1 (left) to 1 (right).
#pragma once

#include <array>
#include <cstdint>

// Xorshift state of the noise sources; the piece sets it before rendering.
extern uint32_t noise_state;

// Warm pad: three detuned saws per note through a low-pass per side, slow envelope.
void pad_note(double t0, double gate, float note, float vel, float cutoff);

// Plucked arpeggio voice: square with a fast filter and amplitude decay.
void pluck_note(double t0, float note, float vel, float bright, float pan);

// Bass: saw plus a sine an octave down, resonant low-pass with a plucky envelope.
void bass_note(double t0, double gate, float note, float vel, float bright);

// Lead: two detuned saws and a square an octave down, delayed vibrato.
void lead_note(double t0, double gate, float note, float vel, float pan);

// Bell: two-operator FM with a decaying index, held for len seconds.
void bell_note(double t0, double len, float note, float vel, float pan);

// Drums: kick, snare, clap, hi-hat (decay in seconds), crash and a pitched tom.
void kick(double t0, float vel);
void snare(double t0, float vel);
void clap(double t0, float vel);
void hat(double t0, float vel, double decay, float pan);
void crash(double t0, float vel);
void tom(double t0, float note, float vel, float pan);

// Noise swell whose band sweeps up over its length, ending on the next downbeat.
void riser(double t0, double len, float vel);

// Orchestral-style hit: a chord of saws with a closing filter, for the drum break.
void stab(double t0, const std::array<float, 4> &notes, float vel);
