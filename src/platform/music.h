// The music player of the console build: one Ogg Vorbis piece decoded in
// integers (libvorbisidec) in SDL's audio callback, on SDL's own audio device.
// It owns the device, the piece being played and the count of frames played.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// A loaded piece: its decoder and where it reads from.
struct music_track;

extern std::atomic<uint32_t> music_frames_mixed; // stereo frames of music written into the device's buffers (wraps after 27 h)

// Opens SDL's audio device for rate Hz, format, channels and buffers of
// samples frames, with the decoding callback; 0 on success, -1 when the
// device cannot be opened (SDL_GetError says why). Only 44100 Hz signed
// 16-bit little-endian stereo is played.
int music_open_audio(int rate, uint16_t format, int channels, int samples);

// Stops the music and closes the audio device (its thread ends first).
void music_close_audio();

// Opens the Ogg Vorbis file at path; null when it is missing or not a
// playable Ogg Vorbis stream (SDL_GetError says why).
music_track* music_load(const char* path);

// The same from size bytes at data, which must outlive the track.
music_track* music_load_memory(const void* data, size_t size);

// Releases a track that is not playing.
void music_free(music_track* track);

// Starts track from its beginning: loops 0 or 1 plays it once, n > 1 plays
// it n + 1 times and -1 forever. 0 on success; -1 for a null track or one
// that cannot be rewound (SDL_GetError says why).
int music_play(music_track* track, int loops);

// 1 while music is playing, 0 after the last play-through, after a decoding
// error that ends the piece, after music_close_audio and before any play.
int music_playing();

// Moves the playing position of track to sample frame `frame`; 0 on success.
int music_seek(music_track* track, int64_t frame);

// Fills len bytes of a device buffer with the next music, silence after its
// end: the audio callback's work, callable directly when no device is open.
void music_mix(uint8_t* stream, int len);
