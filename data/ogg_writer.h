// Stores frames of a stereo mix as an Ogg Vorbis file with libvorbisenc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes `count_all` frames of left/right from frame `first`, every `step`-th one, as
// `channels` channels (mono: the mean of both) at `out_rate` Hz and vorbis quality q.
// The stream serial is fixed, so the bytes depend on nothing but the samples.
bool write_ogg(const std::string &path, const std::vector<float> &left, const std::vector<float> &right,
               int64_t first, int64_t count_all, int32_t channels, int32_t out_rate, int64_t step, float q);
