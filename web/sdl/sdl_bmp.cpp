// Reading Windows BMP pictures from files: uncompressed pictures of 1, 4, 8,
// 16, 24 or 32 bits per pixel (16 and 32 bits with their own channel masks
// too), stored bottom-up or top-down. Pictures of 1 and 4 bits become 8-bit
// surfaces with a palette.
#include "sdl_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct SDL_RWops {
    FILE* file;        // the open file, or null for memory
    Uint8* mem;        // the memory read from, or null for a file
    int size;          // bytes of memory
    int at;            // position in memory
};

SDL_RWops* SDL_RWFromFile(const char* file, const char* mode)
{
    if (file == nullptr || *file == '\0' || mode == nullptr || *mode == '\0') {
        SDL_SetError("SDL_RWFromFile(): No file or no mode specified");
        return nullptr;
    }
    FILE* f = std::fopen(file, mode);
    if (f == nullptr) {
        SDL_SetError("Couldn't open %s", file);
        return nullptr;
    }
    auto* context = static_cast<SDL_RWops*>(std::calloc(1, sizeof(SDL_RWops)));
    context->file = f;
    return context;
}

SDL_RWops* SDL_RWFromMem(void* mem, int size)
{
    auto* context = static_cast<SDL_RWops*>(std::calloc(1, sizeof(SDL_RWops)));
    context->mem = static_cast<Uint8*>(mem);
    context->size = size;
    return context;
}

int SDL_RWread(SDL_RWops* context, void* ptr, int size, int maxnum)
{
    if (size <= 0 || maxnum <= 0)
        return 0;
    if (context->file != nullptr) {
        const size_t got = std::fread(ptr, static_cast<size_t>(size), static_cast<size_t>(maxnum), context->file);
        if (got == 0 && std::ferror(context->file) != 0)
            SDL_SetError("Error reading from datastream");
        return static_cast<int>(got);
    }
    const int left = context->size - context->at;
    int num = maxnum;
    if (static_cast<int64_t>(num) * size > left)
        num = left / size;
    std::memcpy(ptr, context->mem + context->at, static_cast<size_t>(num) * static_cast<size_t>(size));
    context->at += num * size;
    return num;
}

int SDL_RWseek(SDL_RWops* context, int offset, int whence)
{
    if (context->file != nullptr) {
        const int origin = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
        if (std::fseek(context->file, offset, origin) != 0) {
            SDL_SetError("Error seeking in datastream");
            return -1;
        }
        return static_cast<int>(std::ftell(context->file));
    }
    const int base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? context->at : context->size;
    const int64_t to = static_cast<int64_t>(base) + offset;
    if (to < 0 || to > context->size) {
        SDL_SetError("Error seeking in datastream");
        return -1;
    }
    context->at = static_cast<int>(to);
    return context->at;
}

int SDL_RWclose(SDL_RWops* context)
{
    if (context->file != nullptr)
        std::fclose(context->file);
    std::free(context);
    return 0;
}

namespace {

constexpr Uint32 bi_rgb = 0;
constexpr Uint32 bi_bitfields = 3;

// Little-endian integers of the header. Missing bytes read as zero and
// clear *complete.
Uint32 read_le(SDL_RWops* src, int bytes, bool* complete)
{
    Uint8 b[4] = {};
    if (SDL_RWread(src, b, 1, bytes) != bytes)
        *complete = false;
    return static_cast<Uint32>(b[0]) | static_cast<Uint32>(b[1]) << 8 | static_cast<Uint32>(b[2]) << 16 |
           static_cast<Uint32>(b[3]) << 24;
}

// The length of the run of set bits that starts at the lowest set bit.
int lowest_run(Uint32 mask)
{
    while (mask != 0 && (mask & 1u) == 0)
        mask >>= 1;
    int bits = 0;
    for (; (mask & 1u) != 0; mask >>= 1)
        ++bits;
    return bits;
}

bool out_of_palette()
{
    SDL_SetError("A BMP image contains a pixel with a color out of the palette");
    return false;
}

// Reads rows of a picture from src into surface: bottom-up unless
// top_down; packed 1- or 4-bit indices are spread to one byte each. Indices
// must lie within the palette's colours_used entries. A surface of one row
// takes every row read (to fail where a longer picture fails).
bool read_rows(SDL_RWops* src, SDL_Surface* surface, int rows, int packed_bits, bool top_down,
               Uint32 colours_used)
{
    const bool indexed = surface->format->palette != nullptr;
    const int w = surface->w;
    for (int i = 0; i < rows; ++i) {
        const int row = (top_down ? i : rows - 1 - i) % surface->h;
        auto* bits = static_cast<Uint8*>(surface->pixels) + row * surface->pitch;
        if (packed_bits == 0) {
            if (SDL_RWread(src, bits, 1, surface->pitch) != surface->pitch) {
                SDL_SetError("Error reading from datastream");
                return false;
            }
            for (int x = 0; indexed && colours_used < 256 && x < w; ++x)
                if (bits[x] >= colours_used)
                    return out_of_palette();
            continue;
        }
        const int per_byte = 8 / packed_bits;
        Uint8 byte = 0;
        for (int x = 0; x < w; ++x) {
            if (x % per_byte == 0 && SDL_RWread(src, &byte, 1, 1) != 1) {
                SDL_SetError("Error reading from BMP");
                return false;
            }
            bits[x] = static_cast<Uint8>(byte >> (8 - packed_bits));
            if (bits[x] >= colours_used)
                return out_of_palette();
            byte = static_cast<Uint8>(byte << packed_bits);
        }
        // Rows of the file are padded to 4 bytes.
        const int row_bytes = (w + per_byte - 1) / per_byte;
        for (int pad = row_bytes % 4 != 0 ? 4 - row_bytes % 4 : 0; pad > 0; --pad)
            SDL_RWread(src, &byte, 1, 1);
    }
    return true;
}

// Reads a picture as Debian's SDL 1.2 does, with its checks in its order
// and its errors. Refused on purpose where SDL reads what it has not got or
// makes what nothing can use: a file that ends inside the headers or the
// channel masks (SDL takes the missing bytes from its stack), a height of
// -2^31 (SDL keeps it negative), depths other than 1, 4, 8, 15, 16, 24 and
// 32 bits, and channel masks whose lowest run of bits is longer than 8
// (SDL's conversions shift such a channel by more than a word).
SDL_Surface* load_bmp(SDL_RWops* src)
{
    const int start = SDL_RWseek(src, 0, RW_SEEK_CUR);
    char magic[2] = {};
    if (SDL_RWread(src, magic, 1, 2) != 2) {
        SDL_SetError("Error reading from datastream");
        return nullptr;
    }
    if (std::strncmp(magic, "BM", 2) != 0) {
        SDL_SetError("File is not a Windows BMP file");
        return nullptr;
    }
    bool complete = true;
    read_le(src, 4, &complete); // file size
    read_le(src, 4, &complete); // reserved
    const Uint32 offset = read_le(src, 4, &complete);
    const Uint32 info_size = read_le(src, 4, &complete);
    Sint32 width;
    Sint32 height;
    Uint32 bit_count;
    Uint32 compression = bi_rgb;
    Uint32 colours_used = 0;
    if (info_size == 12) {
        width = static_cast<Sint32>(read_le(src, 2, &complete));
        height = static_cast<Sint32>(read_le(src, 2, &complete));
        read_le(src, 2, &complete); // planes
        bit_count = read_le(src, 2, &complete);
    } else {
        width = static_cast<Sint32>(read_le(src, 4, &complete));
        height = static_cast<Sint32>(read_le(src, 4, &complete));
        read_le(src, 2, &complete); // planes
        bit_count = read_le(src, 2, &complete);
        compression = read_le(src, 4, &complete);
        read_le(src, 4, &complete); // image size
        read_le(src, 4, &complete); // resolution
        read_le(src, 4, &complete);
        colours_used = read_le(src, 4, &complete);
        read_le(src, 4, &complete); // important colours
    }
    // A height of -2^31 would stay negative once turned round.
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        SDL_SetError("BMP file with bad dimensions (%dx%d)", static_cast<int>(width), static_cast<int>(height));
        return nullptr;
    }
    bool top_down = false;
    if (height < 0) {
        top_down = true;
        height = -height;
    }
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 15 && bit_count != 16 &&
        bit_count != 24 && bit_count != 32) {
        SDL_SetError("%u-bpp BMP images are not supported", static_cast<unsigned>(bit_count));
        return nullptr;
    }
    int packed_bits = 0;
    if (bit_count == 1 || bit_count == 4) {
        packed_bits = static_cast<int>(bit_count);
        bit_count = 8;
    }
    if (compression != bi_rgb && compression != bi_bitfields) {
        SDL_SetError("Compressed BMP files not supported");
        return nullptr;
    }

    // Channel masks: the usual ones when the pixels follow the header at
    // once, otherwise (and for bit fields) read after the header.
    Uint32 rmask = 0;
    Uint32 gmask = 0;
    Uint32 bmask = 0;
    if (compression == bi_rgb && offset == 14 + info_size) {
        if (bit_count == 15 || bit_count == 16) {
            rmask = 0x7C00;
            gmask = 0x03E0;
            bmask = 0x001F;
        } else if (bit_count == 24 || bit_count == 32) {
            rmask = 0x00FF0000;
            gmask = 0x0000FF00;
            bmask = 0x000000FF;
        }
    } else if (bit_count == 15 || bit_count == 16 || bit_count == 32) {
        rmask = read_le(src, 4, &complete);
        gmask = read_le(src, 4, &complete);
        bmask = read_le(src, 4, &complete);
    }
    if (!complete) {
        SDL_SetError("BMP header cut short");
        return nullptr;
    }
    if (lowest_run(rmask) > 8 || lowest_run(gmask) > 8 || lowest_run(bmask) > 8) {
        SDL_SetError("BMP channel masks of more than 8 bits are not supported");
        return nullptr;
    }
    if (sdl_size_too_large(width, height)) {
        SDL_SetError("Width or height is too large");
        return nullptr;
    }
    if (bit_count == 8 && colours_used > 256) {
        SDL_SetError("BMP file has an invalid number of colors");
        return nullptr;
    }

    // Where the pixels start, as SDL's seek takes it (an int), and where
    // they end: rows of whole pitches, or packed rows padded to 4 bytes but
    // for the last. A file that ends sooner fails where SDL fails, at the
    // first row it cannot read or the first pixel out of the palette, but
    // through a surface of one row: SDL allocates the whole surface first,
    // whatever the file holds.
    const int pixels_at = static_cast<int>(static_cast<Uint32>(start) + offset);
    const int64_t per_byte = packed_bits == 0 ? 0 : 8 / packed_bits;
    const int64_t row_bytes = per_byte == 0 ? (static_cast<int64_t>(width) * ((bit_count + 7) / 8) + 3) & ~int64_t{3}
                                            : (width + per_byte - 1) / per_byte;
    const int64_t pixels_end = pixels_at + (height - 1) * ((row_bytes + 3) & ~int64_t{3}) + row_bytes;
    const int here = SDL_RWseek(src, 0, RW_SEEK_CUR);
    const int file_end = SDL_RWseek(src, 0, RW_SEEK_END);
    SDL_RWseek(src, here, RW_SEEK_SET);
    const bool short_file = pixels_at < 0 || file_end < pixels_end;

    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, short_file ? 1 : height,
                                                static_cast<int>(bit_count), rmask, gmask, bmask, 0);
    if (surface == nullptr)
        return nullptr;
    if (SDL_Palette* palette = surface->format->palette; palette != nullptr) {
        if (colours_used == 0)
            colours_used = 256;
        for (Uint32 i = 0; i < colours_used; ++i) {
            // Blue, green, red and (but in the oldest header) a fourth byte
            // that is kept; bytes past the end leave the entry as it was.
            SDL_Color& c = palette->colors[i];
            SDL_RWread(src, &c.b, 1, 1);
            SDL_RWread(src, &c.g, 1, 1);
            SDL_RWread(src, &c.r, 1, 1);
            if (info_size != 12)
                SDL_RWread(src, &c.unused, 1, 1);
        }
        palette->ncolors = static_cast<int>(colours_used);
    }
    if (SDL_RWseek(src, pixels_at, RW_SEEK_SET) < 0 ||
        !read_rows(src, surface, height, packed_bits, top_down, colours_used) || short_file) {
        SDL_FreeSurface(surface);
        SDL_RWseek(src, start, RW_SEEK_SET);
        return nullptr;
    }
    return surface;
}

} // namespace

SDL_Surface* SDL_LoadBMP_RW(SDL_RWops* src, int freesrc)
{
    if (src == nullptr)
        return nullptr;
    SDL_ClearError();
    SDL_Surface* surface = load_bmp(src);
    if (freesrc != 0)
        SDL_RWclose(src);
    return surface;
}
