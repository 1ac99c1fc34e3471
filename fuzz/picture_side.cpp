// One side of fuzz_subset_picture, built once on Debian's SDL 1.2
// (VORELUND_PICTURE_SIDE=real_sdl) and once on our own subset
// (VORELUND_PICTURE_SIDE=subset_sdl); see picture_side.h.
#include "picture_side.h"

#include <SDL.h>

#include <cstring>

namespace VORELUND_PICTURE_SIDE {

bool open_screen()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_Surface* screen = SDL_SetVideoMode(320, 240, 16, 0);
    return screen != nullptr && screen->format->BitsPerPixel == 16 && screen->format->Rmask == 0xF800 &&
           screen->format->Gmask == 0x07E0 && screen->format->Bmask == 0x001F;
}

loaded_picture load(const char* path, bool whole)
{
    loaded_picture p;
    SDL_ClearError();
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1);
    if (loaded == nullptr) {
        p.error = SDL_GetError();
        return p;
    }
    p.loaded = true;
    p.w = loaded->w;
    p.h = loaded->h;
    if (!whole) {
        SDL_FreeSurface(loaded);
        return p;
    }
    const SDL_PixelFormat* format = loaded->format;
    p.bits = format->BitsPerPixel;
    p.masks = {format->Rmask, format->Gmask, format->Bmask};
    if (format->palette != nullptr) {
        for (int i = 0; i < format->palette->ncolors; ++i) {
            const SDL_Color& c = format->palette->colors[i];
            p.palette.push_back({c.r, c.g, c.b, c.unused});
        }
    }
    const size_t row_bytes = static_cast<size_t>(loaded->w) * format->BytesPerPixel;
    for (int y = 0; y < loaded->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(loaded->pixels) + static_cast<size_t>(y) * loaded->pitch;
        p.pixels.insert(p.pixels.end(), row, row + row_bytes);
    }

    // As load_image_keyed: black mapped in the loaded format as the key,
    // then the conversion to the screen's format.
    p.key = SDL_MapRGB(loaded->format, 0, 0, 0);
    SDL_SetColorKey(loaded, SDL_SRCCOLORKEY, p.key);
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) {
        p.error = SDL_GetError();
        return p;
    }
    p.converted = true;
    p.converted_key = converted->format->colorkey;
    const size_t w = static_cast<size_t>(converted->w);
    p.screen.resize(w * static_cast<size_t>(converted->h));
    for (int y = 0; y < converted->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(converted->pixels) + static_cast<size_t>(y) * converted->pitch;
        std::memcpy(p.screen.data() + static_cast<size_t>(y) * w, row, 2 * w);
    }
    SDL_FreeSurface(converted);
    return p;
}

} // namespace VORELUND_PICTURE_SIDE
