// Reading Windows BMP pictures from files: uncompressed pictures of 1, 4, 8,
// 16, 24 or 32 bits per pixel (16 and 32 bits with their own channel masks
// too), stored bottom-up or top-down. Pictures of 1 and 4 bits become 8-bit
// surfaces with a palette.
#include <SDL.h>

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
    if (static_cast<long>(num) * size > left)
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
    const long to = static_cast<long>(base) + offset;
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

// Little-endian integers; missing bytes read as zero.
Uint32 read_le32(SDL_RWops* src)
{
    Uint8 b[4] = {};
    SDL_RWread(src, b, 1, 4);
    return static_cast<Uint32>(b[0]) | static_cast<Uint32>(b[1]) << 8 | static_cast<Uint32>(b[2]) << 16 |
           static_cast<Uint32>(b[3]) << 24;
}

Uint16 read_le16(SDL_RWops* src)
{
    Uint8 b[2] = {};
    SDL_RWread(src, b, 1, 2);
    return static_cast<Uint16>(b[0] | b[1] << 8);
}

bool out_of_palette()
{
    SDL_SetError("A BMP image contains a pixel with a color out of the palette");
    return false;
}

// Reads the rows of surface from src: h rows, bottom-up unless top_down;
// packed 1- or 4-bit indices are spread to one byte each. Indices must lie
// within the palette's colours_used entries.
bool read_rows(SDL_RWops* src, SDL_Surface* surface, int packed_bits, bool top_down, Uint32 colours_used)
{
    const bool indexed = surface->format->palette != nullptr;
    const int h = surface->h;
    const int w = surface->w;
    for (int i = 0; i < h; ++i) {
        const int row = top_down ? i : h - 1 - i;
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

SDL_Surface* load_bmp(SDL_RWops* src)
{
    const int start = SDL_RWseek(src, 0, RW_SEEK_CUR);
    char magic[2] = {};
    SDL_RWread(src, magic, 1, 2);
    if (std::strncmp(magic, "BM", 2) != 0) {
        SDL_SetError("File is not a Windows BMP file");
        return nullptr;
    }
    read_le32(src); // file size
    read_le16(src); // reserved
    read_le16(src);
    const Uint32 offset = read_le32(src);
    const Uint32 info_size = read_le32(src);
    Sint32 width;
    Sint32 height;
    Uint16 bit_count;
    Uint32 compression = bi_rgb;
    Uint32 colours_used = 0;
    if (info_size == 12) {
        width = read_le16(src);
        height = read_le16(src);
        read_le16(src); // planes
        bit_count = read_le16(src);
    } else {
        width = static_cast<Sint32>(read_le32(src));
        height = static_cast<Sint32>(read_le32(src));
        read_le16(src); // planes
        bit_count = read_le16(src);
        compression = read_le32(src);
        read_le32(src); // image size
        read_le32(src); // resolution
        read_le32(src);
        colours_used = read_le32(src);
        read_le32(src); // important colours
    }
    bool top_down = false;
    if (height < 0) {
        top_down = true;
        height = -height;
    }
    int packed_bits = 0;
    if (bit_count == 1 || bit_count == 4) {
        packed_bits = bit_count;
        bit_count = 8;
    }

    // Channel masks: the usual ones when the pixels follow the header at
    // once, otherwise (and for bit fields) read after the header.
    Uint32 rmask = 0;
    Uint32 gmask = 0;
    Uint32 bmask = 0;
    if (compression != bi_rgb && compression != bi_bitfields) {
        SDL_SetError("Compressed BMP files not supported");
        return nullptr;
    }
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
        rmask = read_le32(src);
        gmask = read_le32(src);
        bmask = read_le32(src);
    }

    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, bit_count, rmask, gmask, bmask, 0);
    if (surface == nullptr)
        return nullptr;
    if (SDL_Palette* palette = surface->format->palette; palette != nullptr) {
        if (colours_used == 0 || colours_used > 256)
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
    if (SDL_RWseek(src, start + static_cast<int>(offset), RW_SEEK_SET) < 0 ||
        !read_rows(src, surface, packed_bits, top_down, colours_used)) {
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
