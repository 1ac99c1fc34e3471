// Measures the demo's start-up: from process start to its first presented
// frame, headless, over several runs; prints every run and the median in ms.
// Usage: startup_time PROGRAM PRELOAD_LIBRARY DATA_DIR [RUNS]
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// One run: the time in ms until the first frame, or a negative value on failure.
double run_once(const char* program, const char* preload, const char* data_dir)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const long long start = now_ns();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        if (chdir(data_dir) != 0)
            _exit(127);
        setenv("LD_PRELOAD", preload, 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char text[64] = {};
    const ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(std::atoll(text) - start) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROGRAM PRELOAD_LIBRARY DATA_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 9;
    // The program runs in the data folder: make the other paths absolute.
    char program[PATH_MAX];
    char preload[PATH_MAX];
    if (realpath(argv[1], program) == nullptr || realpath(argv[2], preload) == nullptr) {
        std::fprintf(stderr, "%s: cannot find %s or %s\n", argv[0], argv[1], argv[2]);
        return 2;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = run_once(program, preload, argv[3]);
        if (ms < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        times.push_back(ms);
        std::printf("run %d: %.1f ms\n", i + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("median start-up to first frame: %.1f ms over %d runs\n", times[times.size() / 2], runs);
    return 0;
}
