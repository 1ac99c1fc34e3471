// Conversion of the screen to 8-bit RGB and PNG output through libpng's
// simplified writer, which stores no time stamp: the same pixels always
// give the same bytes.
#include "frame_image.h"

#include <png.h>

#include <cstring>

namespace {

// Widens a channel of the given bit count (1 to 8) to 8 bits by repeating
// its top bits: 5-bit 31 and 6-bit 63 both become 255.
uint8_t widen(uint32_t value, uint32_t bits)
{
    uint32_t wide = 0;
    for (int32_t shift = 8 - static_cast<int32_t>(bits); shift > -static_cast<int32_t>(bits);
         shift -= static_cast<int32_t>(bits))
        wide |= shift >= 0 ? value << shift : value >> -shift;
    return static_cast<uint8_t>(wide & 0xFF);
}

// One channel of a pixel value, widened to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask, uint8_t shift, uint8_t loss)
{
    if (mask == 0)
        return 0;
    return widen((pixel & mask) >> shift, 8u - loss);
}

// RGB of every 16-bit pixel value, for the format of the masks it was made for.
std::vector<uint8_t> wide_colours;
uint32_t wide_masks[3] = {0, 0, 0};

// Makes wide_colours for a 16-bit format unless it is already made for it.
void prepare_wide_colours(const SDL_PixelFormat* f)
{
    if (!wide_colours.empty() && wide_masks[0] == f->Rmask && wide_masks[1] == f->Gmask &&
        wide_masks[2] == f->Bmask)
        return;
    wide_colours.resize(65536 * 3);
    for (uint32_t pixel = 0; pixel < 65536; ++pixel) {
        wide_colours[3 * pixel] = channel(pixel, f->Rmask, f->Rshift, f->Rloss);
        wide_colours[3 * pixel + 1] = channel(pixel, f->Gmask, f->Gshift, f->Gloss);
        wide_colours[3 * pixel + 2] = channel(pixel, f->Bmask, f->Bshift, f->Bloss);
    }
    wide_masks[0] = f->Rmask;
    wide_masks[1] = f->Gmask;
    wide_masks[2] = f->Bmask;
}

} // namespace

void surface_to_rgb(SDL_Surface* surface, std::vector<uint8_t>* rgb)
{
    const SDL_PixelFormat* f = surface->format;
    const size_t w = static_cast<size_t>(surface->w);
    const size_t h = static_cast<size_t>(surface->h);
    rgb->resize(w * h * 3);
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    const uint8_t* rows = static_cast<const uint8_t*>(surface->pixels);
    const size_t bytes = f->BytesPerPixel;
    if (bytes == 2) {
        // The screen's case: one table look-up per pixel.
        prepare_wide_colours(f);
        for (size_t y = 0; y < h; ++y) {
            const uint16_t* row = reinterpret_cast<const uint16_t*>(rows + y * surface->pitch);
            uint8_t* out = rgb->data() + y * w * 3;
            for (size_t x = 0; x < w; ++x)
                std::memcpy(out + 3 * x, &wide_colours[3 * static_cast<size_t>(row[x])], 3);
        }
        if (locked)
            SDL_UnlockSurface(surface);
        return;
    }
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = rows + y * surface->pitch;
        uint8_t* out = rgb->data() + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            uint32_t pixel = 0;
            if (bytes == 4)
                pixel = *reinterpret_cast<const uint32_t*>(row + 4 * x);
            else
                for (size_t b = 0; b < bytes; ++b)
                    pixel |= static_cast<uint32_t>(row[bytes * x + b]) << (8 * b);
            out[3 * x] = channel(pixel, f->Rmask, f->Rshift, f->Rloss);
            out[3 * x + 1] = channel(pixel, f->Gmask, f->Gshift, f->Gloss);
            out[3 * x + 2] = channel(pixel, f->Bmask, f->Bshift, f->Bloss);
        }
    }
    if (locked)
        SDL_UnlockSurface(surface);
}

bool write_png(const std::string& path, const uint8_t* rgb, int32_t w, int32_t h,
               std::string* error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb, w * 3, nullptr) == 0) {
        *error = "couldn't write " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
