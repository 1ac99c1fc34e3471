// Decodes a stretch of an Ogg Vorbis file with the float decoder
// (libvorbisfile, as SDL_mixer plays music) and writes it to standard output
// as 16-bit little-endian interleaved samples: the reference that the integer
// decoder's tests compare with, in a process of its own because both decoders
// export the same function names.
// Usage: float_decode FILE FIRST_FRAME FRAMES
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: float_decode FILE FIRST_FRAME FRAMES\n");
        return 2;
    }
    OggVorbis_File vf;
    if (ov_fopen(argv[1], &vf) != 0) {
        std::fprintf(stderr, "float_decode: %s is not an Ogg Vorbis file\n", argv[1]);
        return 1;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    const long frame_bytes = 2L * info->channels;
    if (ov_pcm_seek(&vf, std::atoll(argv[2])) != 0) {
        std::fprintf(stderr, "float_decode: cannot seek to frame %s\n", argv[2]);
        return 1;
    }
    long left = std::atol(argv[3]) * frame_bytes;
    std::vector<char> buffer(4096);
    while (left > 0) {
        int link = 0;
        const long want = left < 4096 ? left : 4096;
        const long got = ov_read(&vf, buffer.data(), static_cast<int>(want), 0, 2, 1, &link);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), stdout) != static_cast<size_t>(got))
            return 1;
        left -= got;
    }
    ov_clear(&vf);
    return left == 0 ? 0 : 1;
}
