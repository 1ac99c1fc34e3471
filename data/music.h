// The demo's music: a 120 BPM piece synthesised sample by sample and encoded as Ogg
// Vorbis, arranged along the demo's timeline.
#pragma once

#include <string>

// Renders the piece and writes it as a 44.1 kHz stereo Ogg Vorbis file. With an
// excerpt folder (ending in "/") it also writes short cuts of it there (1 s or less), small test
// inputs for the music player: stereo and mono at 44.1 kHz, stereo at 22.05 kHz, and
// a stream without audio.
bool write_music(const std::string &path, const std::string &excerpt_dir = "");
