// Fuzz target of our SDL subset's BMP reader (web/sdl/sdl_bmp.cpp), the one
// the browser build reads its pictures with, against Debian's SDL 1.2: the
// same bytes as a file through SDL_LoadBMP_RW on both. Both must load the
// picture or both refuse it with the same error; where both load it, the
// size, the format, the pixels row by row, the palette, black mapped as the
// key, and the picture converted to the screen's 5-6-5 format with its key
// must be the same. The few pictures the subset refuses on purpose are
// listed in refused_on_purpose; SDL is asked about them too, through a
// source that makes its answer repeatable, and must show what the reason
// says.
#include "picture_side.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string picture_path; // the file each input is written to

uint32_t read_le(const uint8_t* data, size_t size, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | (at + static_cast<size_t>(i) < size ? data[at + static_cast<size_t>(i)] : 0u);
    return v;
}

// The header fields as SDL's reader takes them: a header of 12 bytes is the
// core header with 16-bit sizes, any other size a Windows header with 32-bit
// sizes, of which SDL reads the first 40 bytes; channel masks follow when
// the pixels have bit fields or do not follow the header at once.
struct bmp_header {
    bool complete; // the file holds every byte of it SDL reads
    uint32_t offset;
    uint32_t info_size;
    int64_t w;
    int64_t h; // negative for rows stored top down
    uint32_t bits;
    uint32_t compression;
    std::array<uint32_t, 3> masks;
};

bmp_header read_header(const uint8_t* data, size_t size)
{
    bmp_header b{};
    b.offset = read_le(data, size, 10, 4);
    b.info_size = read_le(data, size, 14, 4);
    size_t end = 18;
    if (b.info_size == 12) {
        b.w = read_le(data, size, 18, 2);
        b.h = read_le(data, size, 20, 2);
        b.bits = read_le(data, size, 24, 2);
        end = 26;
    } else {
        b.w = static_cast<int32_t>(read_le(data, size, 18, 4));
        b.h = static_cast<int32_t>(read_le(data, size, 22, 4));
        b.bits = read_le(data, size, 28, 2);
        b.compression = read_le(data, size, 30, 4);
        end = 54;
    }
    const bool own_masks = b.compression == 3 || (b.compression == 0 && b.offset != 14 + b.info_size);
    if (own_masks && (b.bits == 15 || b.bits == 16 || b.bits == 32)) {
        for (size_t i = 0; i < 3; ++i)
            b.masks[i] = read_le(data, size, end + 4 * i, 4);
        end += 12;
    }
    b.complete = size >= end;
    return b;
}

// The length of the run of set bits that starts at the lowest set bit.
int lowest_run(uint32_t mask)
{
    while (mask != 0 && (mask & 1u) == 0)
        mask >>= 1;
    int bits = 0;
    for (; (mask & 1u) != 0; mask >>= 1)
        ++bits;
    return bits;
}

// Why the subset refuses a picture that SDL reads.
enum class refusal { none, header_cut_short, depth, height_min, wide_mask };

// Pictures that SDL reads and the subset refuses on purpose, with the
// reason; refusal::none for every other picture.
refusal refused_on_purpose(const bmp_header& b)
{
    if (!b.complete)
        return refusal::header_cut_short;
    if (b.bits != 1 && b.bits != 4 && b.bits != 8 && b.bits != 15 && b.bits != 16 && b.bits != 24 &&
        b.bits != 32)
        return refusal::depth;
    if (b.h == INT32_MIN)
        return refusal::height_min;
    if (lowest_run(b.masks[0]) > 8 || lowest_run(b.masks[1]) > 8 || lowest_run(b.masks[2]) > 8)
        return refusal::wide_mask;
    return refusal::none;
}

const char* reason_text(refusal why)
{
    switch (why) {
    case refusal::header_cut_short:
        return "the file ends inside the header or the channel masks: SDL takes the missing bytes from "
               "whatever its stack held, so the same file loads differently from run to run";
    case refusal::depth:
        return "a depth other than 1, 4, 8, 15, 16, 24 and 32 bits: SDL loads most of them as rows of "
               "(bits + 7) / 8 bytes per pixel with masks of its own choosing (past 255 bits, as the depth's "
               "low byte), which no BMP writer means and the demo cannot use";
    case refusal::height_min:
        return "a height of -2^31: SDL turns it round, keeps it negative, and loads a surface of no pixels "
               "with that height";
    case refusal::wide_mask:
        return "a channel mask with more than 8 bits in a row: SDL's conversions shift the channel by "
               "(8 - bits) mod 256 places, more than a word has, which is undefined and gives different "
               "pixels on x86 and on ARM";
    case refusal::none:
        break;
    }
    return "";
}

// SDL's own answer must bear the reason out, so that a mistake in the
// header reading above cannot make the subset refuse, unnoticed, a picture
// that SDL reads well: what is wrong with the picture shows in what SDL
// read or made of it (where SDL refuses it for a reason of its own, the
// two agree anyway). Returns what SDL did that the reason does not say.
const char* unlike_the_reason(refusal why, const bmp_header& b, const sdl_view& sdl)
{
    if (why != refusal::header_cut_short && sdl.field_past_end)
        return "SDL read a field of the header past the end of the file";
    if (!sdl.loaded)
        return nullptr;
    switch (why) {
    case refusal::header_cut_short:
        return sdl.field_past_end ? nullptr : "SDL read every field of the header and every mask within the file";
    case refusal::depth:
        // SDL's surface takes the depth's low byte; below 256 bits it is no
        // format that a picture of the listed depths loads as.
        if (sdl.bits != (b.bits & 0xFFu))
            return "SDL made a surface of another depth";
        if (b.bits < 256 && (sdl.bits == 8 || sdl.bits == 15 || sdl.bits == 16 || sdl.bits == 24 || sdl.bits == 32))
            return "SDL loads it as a picture of a depth the subset reads";
        return nullptr;
    case refusal::height_min:
        return sdl.h == INT32_MIN ? nullptr : "SDL made a surface of another height";
    case refusal::wide_mask:
        return sdl.losses[0] > 8 || sdl.losses[1] > 8 || sdl.losses[2] > 8
                   ? nullptr
                   : "SDL's format drops no channel by more than 8 bits";
    case refusal::none:
        break;
    }
    return nullptr;
}

// The bytes of the surface SDL makes for the header before it reads a row:
// a byte per pixel for 1 and 4 bits, rows padded to 4 bytes.
uint64_t surface_bytes(const bmp_header& b)
{
    const uint64_t w = static_cast<uint64_t>(b.w < 0 ? -b.w : b.w);
    const uint64_t h = static_cast<uint64_t>(b.h < 0 ? -b.h : b.h);
    const uint64_t bytes_per_pixel = b.bits == 1 || b.bits == 4 ? 1 : (b.bits + 7) / 8;
    return h * ((w * bytes_per_pixel + 3) & ~uint64_t{3});
}

[[noreturn]] void disagree(const char* what, const loaded_picture& real, const loaded_picture& subset)
{
    std::fprintf(stderr, "subset and SDL disagree: %s\n  SDL:    %s %dx%d %u bits \"%s\"\n"
                         "  subset: %s %dx%d %u bits \"%s\"\n",
                 what, real.loaded ? "loaded" : "refused", real.w, real.h, real.bits, real.error.c_str(),
                 subset.loaded ? "loaded" : "refused", subset.w, subset.h, subset.bits, subset.error.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!real_sdl::open_screen() || !subset_sdl::open_screen())
        std::abort();
    picture_path = "/tmp/vorelund-fuzz-subset-picture-" + std::to_string(getpid()) + ".bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(picture_path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const loaded_picture subset = subset_sdl::load(picture_path.c_str(), true);

    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const bmp_header header = read_header(data, size);

    // A surface of more than 64 times the file's size cannot be filled from
    // the file (a row of the file fills at most 8 times its bytes), so SDL
    // would refuse the picture, but only after allocating and clearing the
    // whole surface the header claims, up to 4 GB: SDL is not asked, and
    // the subset must refuse it as well.
    const uint64_t claimed = surface_bytes(header);
    const bool too_big = bmp && claimed > (uint64_t{1} << 20) && claimed > 64 * static_cast<uint64_t>(size);

    if (const refusal why = bmp ? refused_on_purpose(header) : refusal::none; why != refusal::none) {
        if (subset.loaded) {
            std::fprintf(stderr, "the subset loads a picture it should refuse: %s\n", reason_text(why));
            disagree("a picture refused on purpose loaded", loaded_picture{}, subset);
        }
        // SDL keeps a height of -2^31 and allocates nothing for it.
        if (!too_big || why == refusal::height_min) {
            const sdl_view sdl = real_sdl::view(data, size);
            if (const char* unlike = unlike_the_reason(why, header, sdl); unlike != nullptr) {
                std::fprintf(stderr, "refused on purpose, as \"%s\", but %s (SDL %s, %u bits, height %d, "
                                     "losses %u %u %u, \"%s\")\n",
                             reason_text(why), unlike, sdl.loaded ? "loads it" : "refuses it", sdl.bits, sdl.h,
                             sdl.losses[0], sdl.losses[1], sdl.losses[2], sdl.error.c_str());
                std::abort();
            }
        }
        return 0;
    }

    if (too_big) {
        if (subset.loaded)
            disagree("a picture too big for its file loaded", loaded_picture{}, subset);
        return 0;
    }

    const loaded_picture real = real_sdl::load(picture_path.c_str(), true);
    if (real.loaded != subset.loaded)
        disagree(real.loaded ? "only SDL loads it" : "only the subset loads it", real, subset);
    if (!real.loaded) {
        if (real.error != subset.error)
            disagree("errors", real, subset);
        return 0;
    }
    if (real.w != subset.w || real.h != subset.h)
        disagree("sizes", real, subset);
    if (real.bits != subset.bits || real.masks != subset.masks)
        disagree("formats", real, subset);
    if (real.palette != subset.palette)
        disagree("palettes", real, subset);
    if (real.pixels != subset.pixels)
        disagree("pixels as loaded", real, subset);
    if (real.key != subset.key)
        disagree("black mapped as the key", real, subset);
    if (real.converted != subset.converted)
        disagree(real.converted ? "only SDL converts it" : "only the subset converts it", real, subset);
    if (real.converted_key != subset.converted_key)
        disagree("keys after the conversion", real, subset);
    if (real.screen != subset.screen)
        disagree("pixels in the screen's format", real, subset);
    return 0;
}
