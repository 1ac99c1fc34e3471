// The hand-over to the console's launcher as the real platform layer makes
// it. This test is linked with chdir and execl wrapped, so it records the
// calls instead of leaving its folder or replacing itself, and with
// SDL_GetTicks wrapped, so that the program can start at any second.
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int program_main(int argc, char** argv);
#include "platform/platform.h"

namespace {

std::string calls;       // the recorded chdir and execl calls, one a line
Uint32 ticks_offset = 0; // added to SDL's own tick count

} // namespace

extern "C" {

Uint32 __real_SDL_GetTicks();

int __wrap_chdir(const char* path)
{
    calls += std::string("chdir ") + path + "\n";
    return 0;
}

// Records the path and every argument up to the terminating null pointer,
// then fails as an exec of a missing program does.
int __wrap_execl(const char* path, const char* arg, ...)
{
    calls += std::string("execl ") + path;
    va_list args;
    va_start(args, arg);
    for (const char* a = arg; a != nullptr; a = va_arg(args, const char*))
        calls += std::string(" ") + a;
    va_end(args);
    calls += "\n";
    errno = ENOENT;
    return -1;
}

Uint32 __wrap_SDL_GetTicks()
{
    return ticks_offset + __real_SDL_GetTicks();
}

} // extern "C"

namespace {

constexpr const char* hand_over_calls = "chdir /usr/gp2x\nexecl /usr/gp2x/gp2xmenu /usr/gp2x/gp2xmenu\n";

TEST(real_hand_over, changes_to_the_launchers_folder_then_executes_it_with_its_path)
{
    calls.clear();
    platform_hand_over();
    EXPECT_EQ(calls, hand_over_calls);
}

// Runs the program from second 269 in the data folder, prints the recorded
// calls on standard error and exits with main's result.
[[noreturn]] void run_program_from_second_269()
{
    std::filesystem::current_path(test_data_dir());
    ticks_offset = 269'000;
    calls.clear();
    char name[] = "vorelund2x";
    char* argv[] = {name, nullptr};
    const int status = program_main(1, argv);
    std::fputs(calls.c_str(), stderr);
    std::exit(status);
}

TEST(real_hand_overDeathTest, the_program_returns_0_when_the_launcher_cannot_start)
{
    // The program shows the credits once, ends its timeline and hands over;
    // the exec fails, so main returns 0.
    EXPECT_EXIT(run_program_from_second_269(), ::testing::ExitedWithCode(0),
                std::string(hand_over_calls) + "$");
}

} // namespace
