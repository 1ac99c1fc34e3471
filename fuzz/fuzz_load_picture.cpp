// Fuzz target for the picture loading path: arbitrary bytes as a data file,
// through the demo's loaders, the size checks and a blit onto the screen.
#include "shell/assets.h"
#include "shell/demo.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string picture_path; // the file each input is written to

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        std::abort();
    screen = SDL_SetVideoMode(320, 240, 16, 0);
    if (screen == nullptr)
        std::abort();
    picture_path = "/tmp/vorelund-fuzz-picture-" + std::to_string(getpid()) + ".bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(picture_path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    char reason[256];
    SDL_Surface* plain = load_image(picture_path.c_str());
    if (picture_usable(plain, 64, 64, reason, sizeof reason))
        blit_to_screen(plain, -3, 5);
    SDL_FreeSurface(plain);

    SDL_Surface* keyed = load_image_keyed(picture_path.c_str(), 0, 0, 0);
    if (picture_usable(keyed, 1, 1, reason, sizeof reason)) {
        SDL_SetAlpha(keyed, SDL_SRCALPHA, 128);
        blit_to_screen(keyed, 245, 105);
    }
    SDL_FreeSurface(keyed);
    return 0;
}
