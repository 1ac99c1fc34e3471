// Surfaces, pixel formats, colour mapping, fills, blits and conversions of
// the SDL subset, and the 16-bit display surface.
#include "sdl_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

SDL_Surface* video_surface = nullptr;
SDL_VideoInfo video_info{};

// Position of the lowest set bit of a mask, 0 for an empty mask.
Uint8 mask_shift(Uint32 mask)
{
    if (mask == 0)
        return 0;
    Uint8 shift = 0;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// 8 less the number of bits of a contiguous mask.
Uint8 mask_loss(Uint32 mask)
{
    mask >>= mask_shift(mask);
    Uint8 bits = 0;
    while ((mask & 1u) != 0) {
        mask >>= 1;
        ++bits;
    }
    return static_cast<Uint8>(bits >= 8 ? 0 : 8 - bits);
}

// A pixel format for depth bits per pixel. Depths up to 8 get a palette of
// 2^depth black entries; deeper formats without masks get the usual
// R-G-B split of the depth (5-6-5 for 16 bits, 8-8-8 for 24 and 32).
SDL_PixelFormat* alloc_format(int depth, Uint32 rmask, Uint32 gmask, Uint32 bmask, Uint32 amask)
{
    auto* format = static_cast<SDL_PixelFormat*>(std::calloc(1, sizeof(SDL_PixelFormat)));
    format->BitsPerPixel = static_cast<Uint8>(depth);
    format->BytesPerPixel = static_cast<Uint8>((depth + 7) / 8);
    format->alpha = SDL_ALPHA_OPAQUE;
    if (depth <= 8) {
        format->Rloss = format->Gloss = format->Bloss = format->Aloss = 8;
        auto* palette = static_cast<SDL_Palette*>(std::calloc(1, sizeof(SDL_Palette)));
        palette->ncolors = 1 << depth;
        palette->colors = static_cast<SDL_Color*>(std::calloc(256, sizeof(SDL_Color)));
        format->palette = palette;
        return format;
    }
    if (rmask == 0 && gmask == 0 && bmask == 0) {
        const int third = depth > 24 ? 8 : depth / 3;
        const int extra = depth > 24 ? 0 : depth % 3;
        bmask = (1u << third) - 1;
        gmask = ((1u << (third + extra)) - 1) << third;
        rmask = ((1u << third) - 1) << (2 * third + extra);
    }
    format->Rmask = rmask;
    format->Gmask = gmask;
    format->Bmask = bmask;
    format->Amask = amask;
    format->Rshift = mask_shift(rmask);
    format->Gshift = mask_shift(gmask);
    format->Bshift = mask_shift(bmask);
    format->Ashift = mask_shift(amask);
    format->Rloss = rmask != 0 ? mask_loss(rmask) : 8;
    format->Gloss = gmask != 0 ? mask_loss(gmask) : 8;
    format->Bloss = bmask != 0 ? mask_loss(bmask) : 8;
    format->Aloss = amask != 0 ? mask_loss(amask) : 8;
    return format;
}

void free_format(SDL_PixelFormat* format)
{
    if (format->palette != nullptr) {
        std::free(format->palette->colors);
        std::free(format->palette);
    }
    std::free(format);
}

bool same_format(const SDL_PixelFormat* a, const SDL_PixelFormat* b)
{
    if (a->BitsPerPixel != b->BitsPerPixel)
        return false;
    if (a->palette != nullptr || b->palette != nullptr) {
        if (a->palette == nullptr || b->palette == nullptr || a->palette->ncolors != b->palette->ncolors)
            return false;
        return std::memcmp(a->palette->colors, b->palette->colors,
                           sizeof(SDL_Color) * static_cast<size_t>(a->palette->ncolors)) == 0;
    }
    return a->Rmask == b->Rmask && a->Gmask == b->Gmask && a->Bmask == b->Bmask && a->Amask == b->Amask;
}

// Whether a blit without key or alpha copies the pixels as they are: SDL
// takes two formats without palettes for the same when their depth, red
// mask and alpha mask are, whatever their green and blue masks.
bool copied_as_they_are(const SDL_PixelFormat* a, const SDL_PixelFormat* b)
{
    if (a->palette != nullptr || b->palette != nullptr)
        return same_format(a, b);
    return a->BitsPerPixel == b->BitsPerPixel && a->Rmask == b->Rmask && a->Amask == b->Amask;
}

Uint32 read_pixel(const Uint8* p, int bytes)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: { Uint16 v; std::memcpy(&v, p, 2); return v; }
    case 3: return static_cast<Uint32>(p[0]) | static_cast<Uint32>(p[1]) << 8 | static_cast<Uint32>(p[2]) << 16;
    default: { Uint32 v; std::memcpy(&v, p, 4); return v; }
    }
}

void write_pixel(Uint8* p, int bytes, Uint32 value)
{
    switch (bytes) {
    case 1: p[0] = static_cast<Uint8>(value); break;
    case 2: { const Uint16 v = static_cast<Uint16>(value); std::memcpy(p, &v, 2); break; }
    case 3:
        p[0] = static_cast<Uint8>(value);
        p[1] = static_cast<Uint8>(value >> 8);
        p[2] = static_cast<Uint8>(value >> 16);
        break;
    default: std::memcpy(p, &value, 4); break;
    }
}

// The colour channels of a pixel as the blitters see them: palette entries,
// or each field shifted up to 8 bits with zeros below.
struct rgb {
    Uint32 r, g, b;
};

rgb channels(Uint32 pixel, const SDL_PixelFormat* f)
{
    if (f->palette != nullptr) {
        const SDL_Color& c = f->palette->colors[pixel & 0xFF];
        return {c.r, c.g, c.b};
    }
    return {((pixel & f->Rmask) >> f->Rshift) << f->Rloss, ((pixel & f->Gmask) >> f->Gshift) << f->Gloss,
            ((pixel & f->Bmask) >> f->Bshift) << f->Bloss};
}

// Packs 8-bit channels into a format with masks, fully opaque. Bits of a
// channel above its 8 are not cut off: they reach into the bits above.
Uint32 pack(const SDL_PixelFormat* f, Uint32 r, Uint32 g, Uint32 b)
{
    return (r >> f->Rloss) << f->Rshift | (g >> f->Gloss) << f->Gshift | (b >> f->Bloss) << f->Bshift | f->Amask;
}

// Moves d toward s by a/256 of the way, rounded up (the general blender),
// in unsigned 32-bit arithmetic: a channel that moves down comes out with
// bit 24 set, which shows in a 32-bit pixel when the channel's field starts
// low enough.
Uint32 blend_channel(Uint32 s, Uint32 d, Uint32 a)
{
    return (((s - d) * a + 255) >> 8) + d;
}

// The same in signed arithmetic, without the carry: how pixels of a
// palette are blended.
Uint32 blend_channel_signed(Uint32 s, Uint32 d, Uint32 a)
{
    const int32_t si = static_cast<int32_t>(s);
    const int32_t di = static_cast<int32_t>(d);
    return static_cast<Uint32>((((si - di) * static_cast<int32_t>(a) + 255) >> 8) + di);
}

// Per-surface alpha between two 32-bit surfaces whose colours fill the low
// 24 bits in the same order: red and blue blended together, then green,
// rounded down; alpha 128 averages. The top byte comes out set.
Uint32 blend_packed_32(Uint32 s, Uint32 d, Uint32 alpha)
{
    if (alpha == 128)
        return ((((s & 0x00FEFEFEu) + (d & 0x00FEFEFEu)) >> 1) + (s & d & 0x00010101u)) | 0xFF000000u;
    const Uint32 a = alpha;
    Uint32 rb = d & 0x00FF00FFu;
    rb = (rb + (((s & 0x00FF00FFu) - rb) * a >> 8)) & 0x00FF00FFu;
    Uint32 g = d & 0x0000FF00u;
    g = (g + (((s & 0x0000FF00u) - g) * a >> 8)) & 0x0000FF00u;
    return rb | g | 0xFF000000u;
}

// Per-surface alpha between two 16-bit surfaces of one format, on all three
// fields at once: the fields are spread into a 32-bit word with gaps so
// that one multiplication by the 5-bit alpha blends them together. Alpha
// 128 averages the two pixels instead.
Uint16 blend_packed_16(Uint32 s, Uint32 d, Uint32 alpha, Uint32 spread_mask, Uint32 half_mask)
{
    if (alpha == 128)
        return static_cast<Uint16>((((s & half_mask) + (d & half_mask)) >> 1) + (s & d & (~half_mask & 0xFFFFu)));
    const Uint32 a = alpha >> 3;
    s = (s | s << 16) & spread_mask;
    d = (d | d << 16) & spread_mask;
    d += (s - d) * a >> 5;
    d &= spread_mask;
    return static_cast<Uint16>(d | d >> 16);
}

// Copies the w x h pixels at (sx, sy) of src to (dx, dy) of dst, which both
// hold; converts formats, skips key pixels and blends per-surface alpha.
int blit_area(SDL_Surface* src, int sx, int sy, SDL_Surface* dst, int dx, int dy, int w, int h)
{
    const SDL_PixelFormat* sf = src->format;
    const SDL_PixelFormat* df = dst->format;
    if (df->palette != nullptr) {
        SDL_SetError("Blits to 8-bit surfaces are not supported");
        return -1;
    }
    if (sf->Amask != 0 && (src->flags & SDL_SRCALPHA) != 0) {
        SDL_SetError("Blits with per-pixel alpha are not supported");
        return -1;
    }
    const bool keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
    const bool blend = (src->flags & SDL_SRCALPHA) != 0 && sf->alpha != SDL_ALPHA_OPAQUE;
    const bool identical = same_format(sf, df);
    const bool copied = !keyed && !blend && copied_as_they_are(sf, df);
    const Uint32 alpha = sf->alpha;
    const int sb = sf->BytesPerPixel;
    const int db = df->BytesPerPixel;

    // Two 16-bit surfaces of 5-6-5 or 5-5-5 without a key blend all fields at once.
    Uint32 spread_mask = 0;
    Uint32 half_mask = 0;
    if (blend && identical && !keyed && sb == 2 && df->Bmask == 0x001F) {
        if (df->Gmask == 0x07E0 && df->Rmask == 0xF800) {
            spread_mask = 0x07E0F81Fu;
            half_mask = 0xF7DEu;
        } else if (df->Gmask == 0x03E0 && df->Rmask == 0x7C00) {
            spread_mask = 0x03E07C1Fu;
            half_mask = 0xFBDEu;
        }
    }

    // So do two 32-bit surfaces with 8-bit channels in the same places.
    const bool packed_32 = blend && !keyed && sb == 4 && db == 4 && sf->Rmask == df->Rmask &&
                           sf->Gmask == df->Gmask && sf->Bmask == df->Bmask &&
                           (sf->Rmask | sf->Gmask | sf->Bmask) == 0x00FFFFFFu;

    for (int row = 0; row < h; ++row) {
        const Uint8* sp = static_cast<const Uint8*>(src->pixels) + (sy + row) * src->pitch + sx * sb;
        Uint8* dp = static_cast<Uint8*>(dst->pixels) + (dy + row) * dst->pitch + dx * db;
        if (copied) {
            std::memmove(dp, sp, static_cast<size_t>(w) * static_cast<size_t>(sb));
            continue;
        }
        for (int col = 0; col < w; ++col, sp += sb, dp += db) {
            const Uint32 s = read_pixel(sp, sb);
            if (keyed && s == sf->colorkey)
                continue;
            if (spread_mask != 0) {
                write_pixel(dp, 2, blend_packed_16(s, read_pixel(dp, 2), alpha, spread_mask, half_mask));
                continue;
            }
            if (packed_32) {
                write_pixel(dp, 4, blend_packed_32(s, read_pixel(dp, 4), alpha));
                continue;
            }
            if (!blend) {
                if (identical) {
                    write_pixel(dp, db, s);
                } else {
                    const rgb c = channels(s, sf);
                    write_pixel(dp, db, pack(df, c.r, c.g, c.b));
                }
                continue;
            }
            if (alpha == 0)
                continue;
            const rgb c = channels(s, sf);
            const rgb d = channels(read_pixel(dp, db), df);
            if (sf->palette != nullptr) {
                write_pixel(dp, db, pack(df, blend_channel_signed(c.r, d.r, alpha),
                                         blend_channel_signed(c.g, d.g, alpha), blend_channel_signed(c.b, d.b, alpha)));
                continue;
            }
            write_pixel(dp, db, pack(df, blend_channel(c.r, d.r, alpha), blend_channel(c.g, d.g, alpha),
                                     blend_channel(c.b, d.b, alpha)));
        }
    }
    return 0;
}

// Intersection of a and b into result; whether it is not empty.
bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect* result)
{
    const int x0 = a.x > b.x ? a.x : b.x;
    const int x1 = a.x + a.w < b.x + b.w ? a.x + a.w : b.x + b.w;
    const int y0 = a.y > b.y ? a.y : b.y;
    const int y1 = a.y + a.h < b.y + b.h ? a.y + a.h : b.y + b.h;
    result->x = static_cast<Sint16>(x0);
    result->y = static_cast<Sint16>(y0);
    result->w = static_cast<Uint16>(x1 > x0 ? x1 - x0 : 0);
    result->h = static_cast<Uint16>(y1 > y0 ? y1 - y0 : 0);
    return result->w != 0 && result->h != 0;
}

} // namespace

SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask)
{
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        SDL_SetError("Unsupported surface depth %d", depth);
        return nullptr;
    }
    if (width < 0 || height < 0) {
        SDL_SetError("Out of memory");
        return nullptr;
    }
    if (sdl_size_too_large(width, height)) {
        SDL_SetError("Width or height is too large");
        return nullptr;
    }
    auto* surface = static_cast<SDL_Surface*>(std::calloc(1, sizeof(SDL_Surface)));
    surface->format = alloc_format(depth, Rmask, Gmask, Bmask, Amask);
    surface->flags = (flags & SDL_FULLSCREEN) | ((Amask != 0) ? SDL_SRCALPHA : 0);
    surface->w = width;
    surface->h = height;
    // Rows start on 4-byte boundaries.
    const long pitch = (static_cast<long>(width) * surface->format->BytesPerPixel + 3) & ~3L;
    surface->pitch = static_cast<Uint16>(pitch);
    surface->clip_rect = {0, 0, static_cast<Uint16>(width), static_cast<Uint16>(height)};
    surface->refcount = 1;
    if (width > 0 && height > 0) {
        surface->pixels = std::calloc(static_cast<size_t>(height), static_cast<size_t>(surface->pitch));
        if (surface->pixels == nullptr) {
            SDL_FreeSurface(surface);
            SDL_SetError("Out of memory");
            return nullptr;
        }
    }
    return surface;
}

SDL_Surface* SDL_CreateRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch,
                                      Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask)
{
    // A surface of no pixels of its own, then the caller's pixels, which it
    // keeps and never frees.
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 0, 0, depth, Rmask, Gmask, Bmask, Amask);
    if (surface == nullptr)
        return nullptr;
    if (width < 0 || height < 0 || pitch < 0 || pitch > 0xFFFF || sdl_size_too_large(width, height)) {
        SDL_FreeSurface(surface);
        SDL_SetError("Width or height is too large");
        return nullptr;
    }
    surface->flags |= SDL_PREALLOC;
    surface->pixels = pixels;
    surface->w = width;
    surface->h = height;
    surface->pitch = static_cast<Uint16>(pitch);
    surface->clip_rect = {0, 0, static_cast<Uint16>(width), static_cast<Uint16>(height)};
    return surface;
}

void SDL_FreeSurface(SDL_Surface* surface)
{
    if (surface == nullptr || surface == video_surface)
        return;
    if (--surface->refcount > 0)
        return;
    if ((surface->flags & SDL_PREALLOC) == 0)
        std::free(surface->pixels);
    free_format(surface->format);
    std::free(surface);
}

int SDL_LockSurface(SDL_Surface* surface)
{
    ++surface->locked;
    return 0;
}

void SDL_UnlockSurface(SDL_Surface* surface)
{
    if (surface->locked > 0)
        --surface->locked;
}

int SDL_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key)
{
    if (surface == nullptr)
        return -1;
    if ((flag & SDL_SRCCOLORKEY) != 0) {
        surface->flags |= SDL_SRCCOLORKEY;
        surface->format->colorkey = key;
    } else {
        surface->flags &= ~SDL_SRCCOLORKEY;
        surface->format->colorkey = 0;
    }
    return 0;
}

int SDL_SetAlpha(SDL_Surface* surface, Uint32 flag, Uint8 alpha)
{
    if (surface == nullptr)
        return -1;
    if ((flag & SDL_SRCALPHA) != 0) {
        surface->flags |= SDL_SRCALPHA;
        surface->format->alpha = alpha;
    } else {
        surface->flags &= ~SDL_SRCALPHA;
        surface->format->alpha = SDL_ALPHA_OPAQUE;
    }
    return 0;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b)
{
    if (format->palette == nullptr)
        return pack(format, r, g, b);
    // The nearest palette entry; the first of equally near ones.
    Uint32 best = 0;
    long best_distance = -1;
    for (int i = 0; i < format->palette->ncolors; ++i) {
        const SDL_Color& c = format->palette->colors[i];
        const long dr = c.r - r;
        const long dg = c.g - g;
        const long db = c.b - b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = static_cast<Uint32>(i);
            best_distance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b)
{
    if (format->palette != nullptr) {
        const SDL_Color& c = format->palette->colors[pixel & 0xFF];
        *r = c.r;
        *g = c.g;
        *b = c.b;
        return;
    }
    // Each field widened to 8 bits by repeating its top bits below it
    // (once, which fills 8 bits for fields of 4 bits and more).
    auto widen = [pixel](Uint32 mask, Uint8 shift, Uint8 loss) {
        const Uint32 v = (pixel & mask) >> shift;
        return static_cast<Uint8>(loss <= 4 ? (v << loss) + (v >> (8 - 2 * loss)) : v << loss);
    };
    *r = widen(format->Rmask, format->Rshift, format->Rloss);
    *g = widen(format->Gmask, format->Gshift, format->Gloss);
    *b = widen(format->Bmask, format->Bshift, format->Bloss);
}

SDL_Surface* SDL_ConvertSurface(SDL_Surface* src, SDL_PixelFormat* fmt, Uint32 flags)
{
    SDL_Surface* converted = SDL_CreateRGBSurface(flags, src->w, src->h, fmt->BitsPerPixel, fmt->Rmask,
                                                  fmt->Gmask, fmt->Bmask, fmt->Amask);
    if (converted == nullptr)
        return nullptr;
    if (fmt->palette != nullptr) {
        converted->format->palette->ncolors = fmt->palette->ncolors;
        std::memcpy(converted->format->palette->colors, fmt->palette->colors,
                    sizeof(SDL_Color) * static_cast<size_t>(fmt->palette->ncolors));
    }
    // The pixels are copied as they are, without key or alpha.
    const Uint32 saved_flags = src->flags;
    src->flags &= ~(SDL_SRCCOLORKEY | SDL_SRCALPHA);
    if (src->w > 0 && src->h > 0 && blit_area(src, 0, 0, converted, 0, 0, src->w, src->h) != 0) {
        src->flags = saved_flags;
        SDL_FreeSurface(converted);
        return nullptr;
    }
    src->flags = saved_flags;
    // The key and the alpha go with the picture, the key re-mapped.
    if ((flags & SDL_SRCCOLORKEY) != 0 && (saved_flags & SDL_SRCCOLORKEY) != 0) {
        Uint8 r, g, b;
        SDL_GetRGB(src->format->colorkey, src->format, &r, &g, &b);
        SDL_SetColorKey(converted, SDL_SRCCOLORKEY, SDL_MapRGB(converted->format, r, g, b));
    }
    if ((flags & SDL_SRCALPHA) != 0 && (saved_flags & SDL_SRCALPHA) != 0)
        SDL_SetAlpha(converted, SDL_SRCALPHA, src->format->alpha);
    return converted;
}

SDL_Surface* SDL_DisplayFormat(SDL_Surface* surface)
{
    if (video_surface == nullptr) {
        SDL_SetError("No video mode has been set");
        return nullptr;
    }
    return SDL_ConvertSurface(surface, video_surface->format,
                              surface->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA | SDL_RLEACCELOK));
}

int SDL_FillRect(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color)
{
    if (dst->format->palette == nullptr && dst->format->BytesPerPixel == 0)
        return -1;
    SDL_Rect area;
    if (dstrect != nullptr) {
        if (!intersect(*dstrect, dst->clip_rect, dstrect))
            return 0;
        area = *dstrect;
    } else {
        area = dst->clip_rect;
    }
    const int bytes = dst->format->BytesPerPixel;
    for (int y = 0; y < area.h; ++y) {
        Uint8* p = static_cast<Uint8*>(dst->pixels) + (area.y + y) * dst->pitch + area.x * bytes;
        for (int x = 0; x < area.w; ++x, p += bytes)
            write_pixel(p, bytes, color);
    }
    return 0;
}

int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect)
{
    if (src == nullptr || dst == nullptr) {
        SDL_SetError("SDL_UpperBlit: passed a NULL surface");
        return -1;
    }
    if (src->locked != 0 || dst->locked != 0) {
        SDL_SetError("Surfaces must not be locked during blit");
        return -1;
    }
    SDL_Rect whole_dst{0, 0, 0, 0};
    if (dstrect == nullptr)
        dstrect = &whole_dst;

    // The source area, cut to the source surface; a cut at its left or top
    // moves the destination along.
    int sx = 0;
    int sy = 0;
    int w = src->w;
    int h = src->h;
    if (srcrect != nullptr) {
        sx = srcrect->x;
        w = srcrect->w;
        if (sx < 0) {
            w += sx;
            dstrect->x = static_cast<Sint16>(dstrect->x - sx);
            sx = 0;
        }
        if (src->w - sx < w)
            w = src->w - sx;
        sy = srcrect->y;
        h = srcrect->h;
        if (sy < 0) {
            h += sy;
            dstrect->y = static_cast<Sint16>(dstrect->y - sy);
            sy = 0;
        }
        if (src->h - sy < h)
            h = src->h - sy;
    }

    // Then cut to the destination's clip rectangle.
    const SDL_Rect& clip = dst->clip_rect;
    int cut = clip.x - dstrect->x;
    if (cut > 0) {
        w -= cut;
        dstrect->x = static_cast<Sint16>(dstrect->x + cut);
        sx += cut;
    }
    cut = dstrect->x + w - clip.x - clip.w;
    if (cut > 0)
        w -= cut;
    cut = clip.y - dstrect->y;
    if (cut > 0) {
        h -= cut;
        dstrect->y = static_cast<Sint16>(dstrect->y + cut);
        sy += cut;
    }
    cut = dstrect->y + h - clip.y - clip.h;
    if (cut > 0)
        h -= cut;

    if (w <= 0 || h <= 0) {
        dstrect->w = dstrect->h = 0;
        return 0;
    }
    dstrect->w = static_cast<Uint16>(w);
    dstrect->h = static_cast<Uint16>(h);
    return blit_area(src, sx, sy, dst, dstrect->x, dstrect->y, w, h);
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (bpp != 16 && bpp != 0) {
        SDL_SetError("Only 16-bit video modes are supported");
        return nullptr;
    }
    if (video_surface != nullptr) {
        SDL_Surface* old = video_surface;
        video_surface = nullptr;
        SDL_FreeSurface(old);
    }
    video_surface = SDL_CreateRGBSurface(flags, width, height, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (video_surface == nullptr)
        return nullptr;
    video_info.vfmt = video_surface->format;
    video_info.current_w = width;
    video_info.current_h = height;
    sdl_display_open(width, height);
    return video_surface;
}

SDL_Surface* SDL_GetVideoSurface(void)
{
    return video_surface;
}

const SDL_VideoInfo* SDL_GetVideoInfo(void)
{
    return &video_info;
}

void SDL_UpdateRect(SDL_Surface* screen, Sint32, Sint32, Uint32, Uint32)
{
    if (screen == video_surface && screen != nullptr)
        sdl_display_show(static_cast<const Uint16*>(screen->pixels), screen->pitch / 2);
}

void SDL_WM_SetCaption(const char*, const char*) {}

int SDL_WM_ToggleFullScreen(SDL_Surface*)
{
    return 0;
}

int SDL_ShowCursor(int toggle)
{
    static int shown = SDL_ENABLE;
    const int was = shown;
    if (toggle >= 0)
        shown = toggle != 0 ? SDL_ENABLE : SDL_DISABLE;
    return was;
}

void sdl_video_quit()
{
    if (video_surface != nullptr) {
        SDL_Surface* old = video_surface;
        video_surface = nullptr;
        SDL_FreeSurface(old);
    }
}
