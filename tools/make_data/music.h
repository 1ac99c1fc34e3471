// The demo's music: a 120 BPM piece synthesised sample by sample and encoded as Ogg
// Vorbis, arranged along the demo's timeline.
#pragma once

#include <string>

// Renders the piece and writes it as a 44.1 kHz stereo Ogg Vorbis file.
bool write_music(const std::string &path);
