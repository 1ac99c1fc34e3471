// Helpers shared by the tests.
#include "test_support.h"

#include "effects/pixel.h"
#include "shell/demo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every test runs headless: SDL's dummy drivers unless the environment names
// others, set before any test starts SDL.
const bool headless_drivers = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

} // namespace

void test_open_screen()
{
    if (screen != nullptr)
        return;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
    screen = SDL_SetVideoMode(320, 240, 16, 0);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
}

int32_t screen_differences(const std::vector<uint32_t>& frame)
{
    int32_t count = 0;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            if (get_pixel(screen, x, y) != frame[static_cast<size_t>(y * 320 + x)])
                ++count;
    return count;
}

SDL_Surface* test_make_surface(int w, int h, int bits)
{
    Uint32 rmask = 0, gmask = 0, bmask = 0;
    if (bits == 16) {
        rmask = 0xF800;
        gmask = 0x07E0;
        bmask = 0x001F;
    } else if (bits == 24 || bits == 32) {
        rmask = 0xFF0000;
        gmask = 0x00FF00;
        bmask = 0x0000FF;
    }
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, rmask, gmask, bmask, 0);
    if (s != nullptr)
        SDL_FillRect(s, nullptr, 0);
    return s;
}

std::string test_data_dir()
{
    return VORELUND_DATA_DIR;
}

std::string test_bin_dir()
{
    return VORELUND_BIN_DIR;
}

void test_start_demo()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path here = fs::current_path();
    fs::current_path(test_data_dir());
    demo_startup();
    fs::current_path(here);
}

std::string test_temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "vorelund-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

void test_copy_data(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(test_data_dir()))
        fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
}

std::string test_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The words to put before a program of this build folder, split on spaces:
// in a cross build its programs run under the emulator the tests run under.
std::vector<std::string> emulator_for(const std::string& program)
{
    std::vector<std::string> words;
#ifdef VORELUND_TEST_EMULATOR
    if (program.rfind(test_bin_dir() + "/", 0) != 0)
        return words;
    std::istringstream in(VORELUND_TEST_EMULATOR);
    for (std::string word; in >> word;)
        words.push_back(word);
#else
    (void)program;
#endif
    return words;
}

} // namespace

run_result test_run(const std::vector<std::string>& argv, const std::string& folder,
                    const std::vector<std::string>& env, int timeout_s)
{
    const std::string out_path = test_temp_dir() + "/out";
    const std::string err_path = out_path + ".err";
    const std::vector<std::string> emulator = emulator_for(argv.at(0));
    if (!emulator.empty())
        timeout_s *= 3;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr))
            _exit(126);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        for (const std::string& setting : env)
            putenv(strdup(setting.c_str()));
        alarm(static_cast<unsigned>(timeout_s));
        std::vector<char*> args;
        for (const std::string& a : emulator)
            args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    run_result result{};
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.output = test_file_bytes(out_path);
    result.errors = test_file_bytes(err_path);
    return result;
}
