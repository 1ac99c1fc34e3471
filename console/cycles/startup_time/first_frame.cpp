// Preloaded into the demo by startup_time: the first screen update writes
// the monotonic time in nanoseconds to standard output and ends the process,
// so the caller sees how long start-up took up to the first presented frame.
#include <SDL.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

extern "C" void SDL_UpdateRect(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    _exit(0);
}
