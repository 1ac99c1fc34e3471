// Fuzz target for the music player: arbitrary bytes as an Ogg Vorbis file,
// loaded from memory, played once through the audio callback's own mixing
// (up to ten seconds), then rewound and played again for a moment.
#include "platform/music.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::array<uint8_t, 4096> device_buffer; // one callback's worth: 1024 stereo frames

// Mixes up to `buffers` device buffers, or until the music has ended.
void mix_while_playing(int buffers)
{
    for (int i = 0; i < buffers && music_playing() != 0; ++i)
        music_mix(device_buffer.data(), static_cast<int>(device_buffer.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    music_track* track = music_load_memory(data, size);
    if (track == nullptr) {
        if (music_play(track, 1) != -1 || music_playing() != 0)
            std::abort();
        return 0;
    }
    if (music_play(track, 1) == 0)
        mix_while_playing(431);
    if (music_play(track, 1) == 0)
        mix_while_playing(4);
    music_free(track);
    if (music_playing() != 0)
        std::abort();
    return 0;
}
