// Runs the SDL operations the demo relies on over many random inputs and
// prints one line per case: its parameters, its results and a hash of every
// pixel it produced. Built twice, against the real SDL 1.2 and against our
// subset; the two outputs must be identical.
// Usage: sdl_check SCRATCH_FILE [CASES]
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Set once by main() from the first argument. Each BMP case opens it with "wb", so it holds only
// the latest case's bytes.
const char* scratch = nullptr; // a file the BMP cases write and load
// The one generator state behind every case. Each draw moves it on, so adding, dropping or
// reordering a draw changes all later cases in the output. It must not be zero, for the shifts
// would then yield zero for ever.
uint64_t state = 0x9E3779B97F4A7C15ull;

// xorshift64*: the same numbers everywhere.
uint32_t next()
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 2685821657736338717ull) >> 32);
}

// Both ends are included: pick(-45, 330) takes a remainder of 376, 0 to 375, and so gives -45 to
// 330. hi must not be below lo; hi = lo - 1 would divide by zero.
int pick(int lo, int hi)
{
    return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
}

// Takes the hash so far and returns it extended, so calls can be chained over separate pieces of
// data. A size of 0 returns h unchanged.
uint64_t fnv(uint64_t h, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Hash of a surface's visible pixels, its size, pitch, format and flags.
uint64_t surface_hash(const SDL_Surface* s)
{
    uint64_t h = 14695981039346656037ull;
    const SDL_PixelFormat* f = s->format;
    // Widened to 32 bits each, so that the hash covers the values and not the layout of the
    // structs. Flag bits other than the two masked in here stay out of it.
    const uint32_t fields[] = {static_cast<uint32_t>(s->w), static_cast<uint32_t>(s->h), s->pitch,
                               f->BitsPerPixel, f->BytesPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask,
                               s->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA), f->colorkey, f->alpha};
    h = fnv(h, fields, sizeof fields);
    // Whole SDL_Color entries are hashed, their fourth byte included, which is why
    // random_surface() sets that byte to 0.
    if (f->palette != nullptr) {
        h = fnv(h, &f->palette->ncolors, sizeof f->palette->ncolors);
        h = fnv(h, f->palette->colors, sizeof(SDL_Color) * static_cast<size_t>(f->palette->ncolors));
    }
    // Row by row, because the bytes between the end of a row and the pitch are padding with no
    // defined content. A 16-bit surface 3 pixels wide has 6 bytes of pixels in a row of 8.
    for (int y = 0; y < s->h; ++y)
        h = fnv(h, static_cast<const uint8_t*>(s->pixels) + y * s->pitch,
                static_cast<size_t>(s->w) * f->BytesPerPixel);
    return h;
}

// The value of a surface's top left pixel.
Uint32 first_pixel(const SDL_Surface* s)
{
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    Uint32 v = 0;
    // Goes from the last byte down, so the first byte ends up lowest: the bytes 34 12 give 0x1234.
    // The surface must have at least one pixel.
    for (int i = s->format->BytesPerPixel - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// distinct must be at least 1, as it becomes the divisor of the remainder below. The value is
// drawn anew for each byte, not each pixel, so two values can make up to four different 16-bit
// pixels; with one value all pixels are equal.
void fill_random(SDL_Surface* s, int distinct)
{
    // A few distinct values make colour-key hits likely.
    std::vector<uint32_t> values(static_cast<size_t>(distinct));
    for (uint32_t& v : values)
        v = next();
    const int bytes = s->format->BytesPerPixel;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w * bytes; ++x)
            static_cast<uint8_t*>(s->pixels)[y * s->pitch + x] =
                static_cast<uint8_t>(values[next() % values.size()] >> (8 * (x % bytes)));
}

// The caller owns the surface and frees it. A depth other than 15, 16, 24 or 32 gets an 8-bit
// surface with a random palette.
SDL_Surface* random_surface(int depth)
{
    const int w = pick(1, 40);
    const int h = pick(1, 30);
    SDL_Surface* s = nullptr;
    if (depth == 16)
        s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    else if (depth == 15)
        s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 15, 0x7C00, 0x03E0, 0x001F, 0);
    else if (depth == 24)
        s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    else if (depth == 32)
        s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    else {
        s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
        // Shortened in place, so that colour mapping also meets palettes of fewer than 256
        // entries, down to a single one.
        s->format->palette->ncolors = pick(1, 256);
        for (int i = 0; i < s->format->palette->ncolors; ++i)
            s->format->palette->colors[i] = {static_cast<Uint8>(next()), static_cast<Uint8>(next()),
                                             static_cast<Uint8>(next()), 0};
    }
    // One surface in six gets 200 values and so hardly repeats a pixel; the others get one to
    // five.
    fill_random(s, pick(1, 6) == 1 ? 200 : pick(1, 5));
    return s;
}

// SDL_MapRGB on the three kinds of format, near and exact colours.
void check_map_rgb(int n)
{
    const int depths[] = {8, 15, 16, 24, 32};
    SDL_Surface* s = random_surface(depths[n % 5]);
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 64; ++i) {
        Uint8 r = static_cast<Uint8>(next()), g = static_cast<Uint8>(next()), b = static_cast<Uint8>(next());
        // On a palette surface every fourth colour, 16 of the 64, is taken from the palette and
        // has an exact match. The random colour is drawn first in any case.
        if (s->format->palette != nullptr && i % 4 == 0) {
            const SDL_Color& c = s->format->palette->colors[next() % s->format->palette->ncolors];
            r = c.r;
            g = c.g;
            b = c.b;
        }
        const Uint32 v = SDL_MapRGB(s->format, r, g, b);
        h = fnv(h, &v, sizeof v);
    }
    std::printf("map %d depth %d %016llx\n", n, depths[n % 5], static_cast<unsigned long long>(h));
    SDL_FreeSurface(s);
}

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, and put16() writes the low byte first, so 0x12345678 becomes 78 56 34 12
// whatever the byte order of the machine.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A random BMP file of the given kind; damage 1 cuts the pixel data short,
// 2 spoils the magic, 3 claims RLE compression.
std::vector<uint8_t> random_bmp(int bits, bool bitfields, bool top_down, bool core_header, int damage)
{
    const int w = pick(1, 37);
    const int h = pick(1, 23);
    const int info = core_header ? 12 : 40;
    const int colours = bits <= 8 ? (pick(0, 1) == 0 ? 0 : pick(1, 1 << bits)) : 0;
    // A count of 0 in the header means a full palette, so the entries written are 1 << bits then:
    // 256 for 8 bits, 2 for 1 bit.
    const int palette_entries = bits <= 8 ? (colours == 0 ? 1 << bits : colours) : 0;
    const int masks = bitfields ? 12 : 0;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, 16 bytes.
    const int row = ((w * bits + 31) / 32) * 4;
    // Where the pixels start: the file header's 14 bytes, then all that is written before them. An
    // 8-bit file with the long header and a full palette gives 14 + 40 + 1024 = 1078. Whatever is
    // added ahead of the pixels has to be counted here too.
    const uint32_t offset = 14 + info + masks + palette_entries * (core_header ? 3 : 4);
    std::vector<uint8_t> b;
    b.push_back(damage == 2 ? 'X' : 'B');
    b.push_back('M');
    put32(b, offset + static_cast<uint32_t>(row * h));
    put32(b, 0);
    put32(b, offset);
    put32(b, static_cast<uint32_t>(info));
    // The short header has 16-bit sizes and no compression field, so neither top_down nor damage 3
    // changes such a file.
    if (core_header) {
        put16(b, static_cast<uint32_t>(w));
        put16(b, static_cast<uint32_t>(h));
        put16(b, 1);
        put16(b, static_cast<uint32_t>(bits));
    } else {
        put32(b, static_cast<uint32_t>(w));
        put32(b, static_cast<uint32_t>(top_down ? -h : h));
        put16(b, 1);
        put16(b, static_cast<uint32_t>(bits));
        // Damage 3 wins over bitfields: the field then says 1, while the masks are still written
        // and counted in the offset.
        put32(b, damage == 3 ? 1u : bitfields ? 3u : 0u);
        put32(b, static_cast<uint32_t>(row * h));
        put32(b, 2835);
        put32(b, 2835);
        put32(b, static_cast<uint32_t>(colours));
        put32(b, 0);
    }
    if (bitfields) {
        if (bits == 16) {
            put32(b, 0xF800);
            put32(b, 0x07E0);
            put32(b, 0x001F);
        } else {
            // Red, green and blue in the upper three bytes, with the lowest byte unused, so the
            // loader has to follow the masks to get the colours right.
            put32(b, 0x0000FF00);
            put32(b, 0x00FF0000);
            put32(b, 0xFF000000);
        }
    }
    for (int i = 0; i < palette_entries * (core_header ? 3 : 4); ++i)
        b.push_back(static_cast<uint8_t>(next()));
    // Drops at least one byte and at most all of them, while the sizes in the header still promise
    // row * h.
    const int pixel_bytes = damage == 1 ? row * h - pick(1, row * h) : row * h;
    const int distinct = pick(1, 4);
    std::vector<uint8_t> values(16);
    for (uint8_t& v : values)
        v = static_cast<uint8_t>(next());
    // With distinct at 4 each byte is random; below that it comes from the first 4, 8 or 12
    // values, which makes repeated pixels likelier.
    for (int i = 0; i < pixel_bytes; ++i)
        b.push_back(distinct == 4 ? static_cast<uint8_t>(next()) : values[next() % (4 * distinct)]);
    return b;
}

// Loading as the demo does (file, SDL_LoadBMP_RW), then a colour key mapped
// in the loaded format, then the conversion to the display format.
void check_bmp(int n)
{
    struct kind {
        int bits;
        bool bitfields;
    };
    const kind kinds[] = {{24, false}, {8, false}, {4, false}, {1, false}, {16, false},
                          {16, true},  {32, false}, {32, true}};
    const kind k = kinds[n % 8];
    const bool top_down = pick(0, 3) == 0;
    // The last draw is made only for the kinds that may have the short header, one in five of
    // which get it.
    const bool core_header = !k.bitfields && k.bits != 16 && k.bits != 32 && pick(0, 4) == 0;
    // Seven files in ten are whole; each kind of damage gets one in ten.
    const int damage = pick(0, 9) < 7 ? 0 : pick(1, 3);
    const std::vector<uint8_t> file = random_bmp(k.bits, k.bitfields, top_down, core_header, damage);
    FILE* f = std::fopen(scratch, "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    // The closing 1 hands the stream over to the loader to close, so nothing is closed here.
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromFile(scratch, "rb"), 1);
    std::printf("bmp %d bits %d fields %d top-down %d core %d damage %d: ", n, k.bits, k.bitfields, top_down,
                core_header, damage);
    // The error text is part of the compared output. Returning here also skips the draws below, so
    // two builds that disagree on whether a file loads differ in all that follows.
    if (loaded == nullptr) {
        std::printf("error \"%s\"\n", SDL_GetError());
        return;
    }
    std::printf("%016llx", static_cast<unsigned long long>(surface_hash(loaded)));
    // 0 sets no key, 1 a random colour that seldom hits, 2 the colour of the top left pixel, which
    // the picture surely holds.
    const int key_mode = pick(0, 2);
    if (key_mode != 0) {
        Uint8 r = static_cast<Uint8>(next()), g = static_cast<Uint8>(next()), b = static_cast<Uint8>(next());
        if (key_mode == 2)
            SDL_GetRGB(first_pixel(loaded), loaded->format, &r, &g, &b);
        SDL_SetColorKey(loaded, SDL_SRCCOLORKEY, SDL_MapRGB(loaded->format, r, g, b));
    }
    if (pick(0, 3) == 0)
        SDL_SetAlpha(loaded, SDL_SRCALPHA, static_cast<Uint8>(next()));
    // Key and alpha are set before this, so the conversion has to deal with both. It makes a new
    // surface, and both are freed below.
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    std::printf(" key %d converted %016llx\n", key_mode, static_cast<unsigned long long>(surface_hash(converted)));
    SDL_FreeSurface(converted);
    SDL_FreeSurface(loaded);
}

// A rectangle around and across a surface of w x h.
SDL_Rect random_rect(int w, int h)
{
    // For a width of 10, x runs from -10 to 14 and the width from 0 to 18, so empty, overhanging
    // and fully outside rectangles all occur. Braces evaluate their items left to right, which
    // fixes the order of the draws.
    return {static_cast<Sint16>(pick(-w, w + 4)), static_cast<Sint16>(pick(-h, h + 4)),
            static_cast<Uint16>(pick(0, w + 8)), static_cast<Uint16>(pick(0, h + 8))};
}

void check_fill(int n)
{
    const int depths[] = {16, 24, 32, 8};
    SDL_Surface* s = random_surface(depths[n % 4]);
    SDL_Rect r = random_rect(s->w, s->h);
    const bool whole = pick(0, 3) == 0;
    // The colour is a raw 32-bit number, with bits above the surface's depth. SDL clips the
    // rectangle in place, so the line printed below shows it as the call left it.
    const int result = SDL_FillRect(s, whole ? nullptr : &r, next());
    std::printf("fill %d depth %d result %d rect %d %d %d %d %016llx\n", n, depths[n % 4], result, r.x, r.y,
                r.w, r.h, static_cast<unsigned long long>(surface_hash(s)));
    SDL_FreeSurface(s);
}

// Blits of every kind the demo makes, and their neighbours: a source of any
// depth, with or without a key and per-surface alpha, a source rectangle or
// none, onto a 16-bit (mostly), 24- or 32-bit surface at any position.
void check_blit(int n, SDL_Surface* display)
{
    const int src_depths[] = {16, 16, 16, 24, 8, 15, 32};
    SDL_Surface* src = random_surface(src_depths[n % 7]);
    if (pick(0, 1) == 0 && src->format->BitsPerPixel == 16) {
        // The demo's pictures: converted to the display format.
        SDL_Surface* c = SDL_DisplayFormat(src);
        SDL_FreeSurface(src);
        src = c;
    }
    const int dst_depths[] = {16, 16, 16, 24, 32};
    SDL_Surface* dst = random_surface(dst_depths[pick(0, 4)]);
    if (pick(0, 5) == 0)
        SDL_FillRect(dst, nullptr, 0);
    // As in check_bmp(), but key 2 takes the raw pixel value, without a round trip through
    // SDL_GetRGB().
    const int key = pick(0, 2);
    if (key != 0) {
        const Uint32 value = key == 1 ? SDL_MapRGB(src->format, static_cast<Uint8>(next()), static_cast<Uint8>(next()),
                                                    static_cast<Uint8>(next()))
                                      : first_pixel(src);
        SDL_SetColorKey(src, SDL_SRCCOLORKEY, value);
    }
    const int alpha_choice = pick(0, 6);
    // Printed as the case's alpha: -1 when none was set, -2 when it was set and then switched off
    // again, which a tenth of the alpha cases do.
    int alpha = -1;
    if (alpha_choice > 0) {
        const int special[] = {0, 128, 255, 15, 252};
        alpha = alpha_choice <= 2 ? special[pick(0, 4)] : pick(0, 255);
        SDL_SetAlpha(src, SDL_SRCALPHA, static_cast<Uint8>(alpha));
        if (pick(0, 9) == 0) {
            SDL_SetAlpha(src, 0, 0);
            alpha = -2;
        }
    }
    SDL_Rect source = random_rect(src->w, src->h);
    const bool whole = pick(0, 2) == 0;
    // Sources are at most 40 by 30, so -45 and -35 can put one wholly off the surface. The size
    // starts at 0 because only the position matters to the blit, which writes back the clipped
    // rectangle.
    SDL_Rect at{static_cast<Sint16>(pick(-45, dst->w + 3)), static_cast<Sint16>(pick(-35, dst->h + 3)), 0, 0};
    const int result = SDL_UpperBlit(src, whole ? nullptr : &source, dst, &at);
    std::printf("blit %d src %d dst %d key %d alpha %d result %d at %d %d %d %d %016llx\n", n,
                src->format->BitsPerPixel, dst->format->BitsPerPixel, key, alpha, result, at.x, at.y, at.w, at.h,
                static_cast<unsigned long long>(surface_hash(dst)));

    // Also straight onto the display surface, as the scenes blit onto the screen.
    SDL_FillRect(display, nullptr, next());
    // The fill above wipes the previous case's picture, so the hash depends on this blit alone.
    // The ranges pass the edges of the 320 by 240 screen on every side.
    SDL_Rect on_screen{static_cast<Sint16>(pick(-45, 330)), static_cast<Sint16>(pick(-35, 245)), 0, 0};
    SDL_UpperBlit(src, whole ? nullptr : &source, display, &on_screen);
    std::printf("  on screen %d %d %d %d %016llx\n", on_screen.x, on_screen.y, on_screen.w, on_screen.h,
                static_cast<unsigned long long>(surface_hash(display)));
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

// The errors of blits the demo must not make.
void check_blit_errors(SDL_Surface* display)
{
    SDL_Surface* s = random_surface(16);
    // The lock is what makes the next blit fail; it is undone before the surface is used further
    // or freed.
    SDL_LockSurface(s);
    int result = SDL_UpperBlit(s, nullptr, display, nullptr);
    std::printf("locked blit %d \"%s\"\n", result, SDL_GetError());
    SDL_UnlockSurface(s);
    result = SDL_UpperBlit(nullptr, nullptr, display, nullptr);
    std::printf("null blit %d \"%s\"\n", result, SDL_GetError());
    SDL_FreeSurface(s);
    SDL_RWops* missing = SDL_RWFromFile("/nonexistent/x.bmp", "rb");
    std::printf("missing file %s \"%s\"\n", missing != nullptr ? "opened" : "null", SDL_GetError());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRATCH_FILE [CASES]\n", argv[0]);
        return 2;
    }
    scratch = argv[1];
    // The count scales the loops below: the default 2000 gives 500 map, 2000 BMP, 2000 fill and
    // 4000 blit cases. A text that is no number counts as 0 and leaves only the checks outside the
    // loops.
    const int cases = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    // Has to come before SDL_SetVideoMode(), as it records what the conversion does while there is
    // no display format to convert to.
    SDL_Surface* before = SDL_DisplayFormat(random_surface(24));
    std::printf("display format before a mode: %s \"%s\"\n", before ? "surface" : "null", SDL_GetError());
    // This surface belongs to SDL, which releases it in SDL_Quit(), so it is not freed here.
    SDL_Surface* display = SDL_SetVideoMode(320, 240, 16, 0);
    if (display == nullptr)
        return 1;
    // The order of these loops is part of the output, since each group starts from the generator
    // state the one before it left.
    for (int n = 0; n < cases / 4; ++n)
        check_map_rgb(n);
    for (int n = 0; n < cases; ++n)
        check_bmp(n);
    for (int n = 0; n < cases; ++n)
        check_fill(n);
    for (int n = 0; n < cases * 2; ++n)
        check_blit(n, display);
    check_blit_errors(display);
    SDL_Quit();
    return 0;
}
