// The real platform layer opens the screen: headless, on the dummy video
// driver, the plain 320x240 16-bit mode that the demo draws into directly.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace {

TEST(real_screen, dummy_driver_opens_the_plain_mode)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    char driver[32];
    ASSERT_NE(SDL_VideoDriverName(driver, sizeof driver), nullptr);
    ASSERT_STREQ(driver, "dummy");
    SDL_Surface* screen = platform_open_screen();
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    // No separate frame: the video surface itself, as SDL_SetVideoMode(320, 240, 16, 0) gives it.
    EXPECT_EQ(screen, SDL_GetVideoSurface());
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_EQ(screen->flags & SDL_FULLSCREEN, 0u);
    SDL_Quit();
}

} // namespace
