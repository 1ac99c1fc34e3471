// The console build's music player: SDL's audio device and one Ogg Vorbis
// piece decoded with the integer decoder (libvorbisidec) in the audio
// callback. Owns the device state, the playing piece and its decoded frames.
#include "platform/music.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

// Where a track's bytes come from: a file, or a block of memory.
struct music_source {
    std::FILE* file;     // the open file, or null for memory
    const uint8_t* data; // the memory block
    size_t size;         // its size in bytes
    size_t pos;          // the read position in it
};

struct music_track {
    OggVorbis_File vf;   // the decoder, open on source
    music_source source; // its bytes
    bool started;        // the decoder has read past the beginning since the last rewind
};

std::atomic<uint32_t> music_frames_mixed{0}; // 32 bits: the console's processor has no 64-bit atomics

namespace {

constexpr int device_rate = 44100;

bool device_open = false;           // SDL's audio device is open with our callback
std::atomic<int> playing{0};        // what music_playing reports
music_track* current = nullptr;     // the piece being played (under the audio lock)
int repeats = 0;                    // play-throughs still to come after this one; -1: forever
bool frames_since_rewind = false;   // the current play-through has given frames

// Frames decoded but not yet mixed, as ov_read gave them (native 16-bit,
// interleaved, 1 or 2 channels); the buffer is one long block of stereo.
std::array<int16_t, 2048> decoded{};
int decoded_frames = 0;   // frames in decoded
int decoded_pos = 0;      // the next frame to mix
int decoded_channels = 2; // channels of the frames in decoded

// ov_callbacks over a music_source.
size_t source_read(void* ptr, size_t size, size_t count, void* datasource)
{
    auto* s = static_cast<music_source*>(datasource);
    if (s->file != nullptr)
        return std::fread(ptr, size, count, s->file);
    if (size == 0)
        return 0;
    const size_t items = std::min(count, (s->size - s->pos) / size);
    std::memcpy(ptr, s->data + s->pos, items * size);
    s->pos += items * size;
    return items;
}

int source_seek(void* datasource, ogg_int64_t offset, int whence)
{
    auto* s = static_cast<music_source*>(datasource);
    if (s->file != nullptr) {
        if (offset != static_cast<off_t>(offset))
            return -1;
        return fseeko(s->file, static_cast<off_t>(offset), whence);
    }
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(s->pos);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(s->size);
    else if (whence != SEEK_SET)
        return -1;
    if (offset < -base || offset > static_cast<ogg_int64_t>(s->size) - base)
        return -1;
    s->pos = static_cast<size_t>(base + offset);
    return 0;
}

int source_close(void* datasource)
{
    auto* s = static_cast<music_source*>(datasource);
    if (s->file == nullptr)
        return 0;
    const int status = std::fclose(s->file);
    s->file = nullptr;
    return status;
}

long source_tell(void* datasource)
{
    auto* s = static_cast<music_source*>(datasource);
    if (s->file != nullptr)
        return static_cast<long>(ftello(s->file));
    return static_cast<long>(s->pos);
}

constexpr ov_callbacks source_callbacks{source_read, source_seek, source_close, source_tell};

// Whether the decoder's current stream can be played on the device as it is
// (mono is doubled into both channels).
bool playable(OggVorbis_File* vf)
{
    const vorbis_info* info = ov_info(vf, -1);
    return info != nullptr && info->rate == device_rate && (info->channels == 1 || info->channels == 2);
}

// Opens the decoder on track->source; the track is freed when it fails.
music_track* open_track(music_track* track, const char* name)
{
    const int status = ov_open_callbacks(&track->source, &track->vf, nullptr, 0, source_callbacks);
    if (status != 0) {
        // A failed open leaves the source to us.
        source_close(&track->source);
        delete track;
        SDL_SetError("%s is not an Ogg Vorbis stream", name);
        return nullptr;
    }
    if (!playable(&track->vf)) {
        const vorbis_info* info = ov_info(&track->vf, -1);
        if (info != nullptr)
            SDL_SetError("%s has %d channels at %d Hz: only 1 or 2 channels at 44100 Hz can be played", name,
                         info->channels, static_cast<int>(info->rate));
        else
            SDL_SetError("%s has no stream information", name);
        ov_clear(&track->vf);
        delete track;
        return nullptr;
    }
    return track;
}

// Ends the music: nothing more is decoded and music_playing reports 0.
void stop_music()
{
    playing.store(0);
    repeats = 0;
    current = nullptr;
    decoded_frames = 0;
    decoded_pos = 0;
}

// Decodes the next block of the current track into `decoded`. False when the
// music has ended, after its last play-through or at an error that ends it.
bool decode_more()
{
    OggVorbis_File* vf = &current->vf;
    constexpr int capacity = static_cast<int>(sizeof decoded);
    for (;;) {
        int link = 0;
        const long got = ov_read(vf, reinterpret_cast<char*>(decoded.data()), capacity, &link);
        if (got == OV_HOLE)
            continue; // a gap in the stream: go on with what follows it
        if (got == 0) {
            // The end of a play-through: stop, or start the next one. A
            // piece without a single frame does not start again.
            if (repeats == 0 || !frames_since_rewind || ov_raw_seek(vf, 0) != 0) {
                stop_music();
                return false;
            }
            if (repeats > 0)
                --repeats;
            frames_since_rewind = false;
            continue;
        }
        current->started = true;
        // Any other error, or a stream the device cannot play, ends the piece.
        if (got < 0 || got > capacity || !playable(vf)) {
            stop_music();
            return false;
        }
        decoded_channels = ov_info(vf, -1)->channels;
        decoded_frames = static_cast<int>(got) / (2 * decoded_channels);
        decoded_pos = 0;
        if (decoded_frames > 0) {
            frames_since_rewind = true;
            return true;
        }
    }
}

// SDL's audio callback.
void audio_callback(void*, Uint8* stream, int len)
{
    music_mix(stream, len);
}

} // namespace

int music_open_audio(int rate, uint16_t format, int channels, int samples)
{
    if (device_open)
        return 0;
    if (rate != device_rate || format != AUDIO_S16LSB || channels != 2) {
        SDL_SetError("Only 44100 Hz 16-bit stereo can be played");
        return -1;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = format;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = static_cast<Uint16>(samples);
    wanted.callback = audio_callback;
    // Without an obtained spec SDL converts to whatever the hardware plays.
    if (SDL_OpenAudio(&wanted, nullptr) < 0)
        return -1;
    device_open = true;
    SDL_PauseAudio(0);
    return 0;
}

void music_close_audio()
{
    if (!device_open)
        return;
    SDL_CloseAudio();
    device_open = false;
    stop_music();
}

music_track* music_load(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    auto* track = new (std::nothrow) music_track{};
    if (track == nullptr) {
        std::fclose(file);
        SDL_OutOfMemory();
        return nullptr;
    }
    track->source.file = file;
    return open_track(track, path);
}

music_track* music_load_memory(const void* data, size_t size)
{
    auto* track = new (std::nothrow) music_track{};
    if (track == nullptr) {
        SDL_OutOfMemory();
        return nullptr;
    }
    track->source.data = static_cast<const uint8_t*>(data);
    track->source.size = data == nullptr ? 0 : size;
    return open_track(track, "The music");
}

void music_free(music_track* track)
{
    if (track == nullptr)
        return;
    SDL_LockAudio();
    if (current == track)
        stop_music();
    SDL_UnlockAudio();
    ov_clear(&track->vf);
    delete track;
}

int music_play(music_track* track, int loops)
{
    if (track == nullptr) {
        SDL_SetError("music parameter was NULL");
        return -1;
    }
    SDL_LockAudio();
    stop_music();
    int status = 0;
    if (track->started && ov_raw_seek(&track->vf, 0) != 0) {
        SDL_SetError("The music cannot be rewound");
        status = -1;
    } else {
        track->started = false;
        current = track;
        // As SDL_mixer counts: 1 is one play-through like 0.
        repeats = loops == 1 ? 0 : std::max(loops, -1);
        frames_since_rewind = false;
        playing.store(1);
    }
    SDL_UnlockAudio();
    return status;
}

int music_playing()
{
    return playing.load();
}

int music_seek(music_track* track, int64_t frame)
{
    if (track == nullptr) {
        SDL_SetError("music parameter was NULL");
        return -1;
    }
    SDL_LockAudio();
    const int status = ov_pcm_seek(&track->vf, frame);
    if (status == 0)
        track->started = true;
    if (current == track) {
        decoded_frames = 0;
        decoded_pos = 0;
    }
    SDL_UnlockAudio();
    if (status != 0) {
        SDL_SetError("The music cannot be moved to frame %d", static_cast<int>(frame));
        return -1;
    }
    return 0;
}

void music_mix(uint8_t* stream, int len)
{
    const int room = std::max(len, 0) / 4;
    int mixed = 0;
    if (current != nullptr && playing.load() != 0) {
        while (mixed < room) {
            if (decoded_pos == decoded_frames && !decode_more())
                break;
            const int n = std::min(room - mixed, decoded_frames - decoded_pos);
            uint8_t* out = stream + 4 * mixed;
            if (decoded_channels == 2 && std::endian::native == std::endian::little) {
                std::memcpy(out, decoded.data() + 2 * decoded_pos, static_cast<size_t>(n) * 4);
            } else {
                // Mono into both channels; little-endian samples whatever the processor.
                for (int i = 0; i < n; ++i) {
                    const int at = (decoded_pos + i) * decoded_channels;
                    for (int c = 0; c < 2; ++c) {
                        const auto v = static_cast<uint16_t>(decoded[static_cast<size_t>(at + c * (decoded_channels - 1))]);
                        out[4 * i + 2 * c] = static_cast<uint8_t>(v & 0xFF);
                        out[4 * i + 2 * c + 1] = static_cast<uint8_t>(v >> 8);
                    }
                }
            }
            decoded_pos += n;
            mixed += n;
        }
    }
    std::memset(stream + 4 * mixed, 0, static_cast<size_t>(std::max(len, 0) - 4 * mixed));
    music_frames_mixed.fetch_add(static_cast<uint32_t>(mixed));
}
