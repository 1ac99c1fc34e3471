// Watches the demo's window on an X server and writes down when its picture
// changes: it reads the window's 320x240 pixels over and over and, for every
// picture that differs from the one before, writes the interval of the
// host's monotonic clock in which the change reached the screen (from the
// start of the read before to the end of this one) and the picture itself
// (16-bit pixels, as the demo draws them on a 16-bit display).
//
// Usage: sync_watch TITLE AFTER_SECONDS FOR_SECONDS OUT_FILE
// It waits for a window named TITLE, then watches from AFTER_SECONDS after
// its own start for FOR_SECONDS.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr size_t picture_bytes = static_cast<size_t>(width) * height * 2;

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The first window under parent whose name is title, depth first.
Window find_window(Display* display, Window parent, const char* title)
{
    char* name = nullptr;
    if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return parent;
    }
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
        found = find_window(display, children[i], title);
    if (children != nullptr)
        XFree(children);
    return found;
}

void sleep_ns(int64_t ns)
{
    if (ns <= 0)
        return;
    timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    nanosleep(&pause, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    char* end_after = nullptr;
    char* end_for = nullptr;
    const double after = argc == 5 ? std::strtod(argv[2], &end_after) : -1.0;
    const double length = argc == 5 ? std::strtod(argv[3], &end_for) : -1.0;
    if (argc != 5 || *end_after != '\0' || *end_for != '\0' || !(after >= 0.0) || !(length > 0.0)) {
        std::fprintf(stderr, "usage: %s TITLE AFTER_SECONDS FOR_SECONDS OUT_FILE\n", argv[0]);
        return 2;
    }
    const int64_t started = monotonic_ns();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "sync_watch: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    Window window = 0;
    while ((window = find_window(display, root, argv[1])) == 0) {
        if (monotonic_ns() - started > 60 * int64_t{1000000000}) {
            std::fprintf(stderr, "sync_watch: no window named %s\n", argv[1]);
            return 1;
        }
        sleep_ns(5000000);
    }
    FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::perror("sync_watch: cannot write its file");
        return 1;
    }
    // The pictures stay in memory until the end: a write to a busy disk can
    // stall for a tenth of a second, and the reads with it.
    std::vector<uint8_t> found;
    found.reserve(static_cast<size_t>(length * 120.0) * (picture_bytes + 16));
    sleep_ns(started + static_cast<int64_t>(after * 1e9) - monotonic_ns());

    // The demo's picture fills the window; read it from the root window at
    // the window's place, so that what is read is what the screen shows.
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    std::vector<uint8_t> previous(picture_bytes);
    std::vector<uint8_t> current(picture_bytes);
    int64_t previous_start = 0;
    const int64_t until = monotonic_ns() + static_cast<int64_t>(length * 1e9);
    uint64_t reads = 0;
    uint64_t changes = 0;
    while (monotonic_ns() < until) {
        const int64_t read_start = monotonic_ns();
        XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        const int64_t read_end = monotonic_ns();
        if (image == nullptr || image->bits_per_pixel != 16) {
            std::fprintf(stderr, "sync_watch: the display must be 16 bits deep\n");
            return 1;
        }
        for (int row = 0; row < height; ++row)
            std::memcpy(current.data() + static_cast<size_t>(row) * width * 2,
                        image->data + static_cast<size_t>(row) * static_cast<size_t>(image->bytes_per_line),
                        static_cast<size_t>(width) * 2);
        XDestroyImage(image);
        if (reads > 0 && current != previous) {
            const int64_t bounds[2] = {previous_start, read_end};
            const auto* bound_bytes = reinterpret_cast<const uint8_t*>(bounds);
            found.insert(found.end(), bound_bytes, bound_bytes + sizeof bounds);
            found.insert(found.end(), current.begin(), current.end());
            ++changes;
        }
        current.swap(previous);
        previous_start = read_start;
        ++reads;
        sleep_ns(read_start + 1000000 - monotonic_ns()); // a read every millisecond at most
    }
    if (std::fwrite(found.data(), 1, found.size(), out) != found.size() || std::fclose(out) != 0) {
        std::perror("sync_watch: write failed");
        return 1;
    }
    std::fprintf(stderr, "sync_watch: %llu reads, %llu changes\n", static_cast<unsigned long long>(reads),
                 static_cast<unsigned long long>(changes));
    return 0;
}
