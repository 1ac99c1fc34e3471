// The console's buttons on the board: a gamepad of 19 buttons and a stick's
// two axes, made on the kernel's input layer through /dev/uinput, as the
// console's own button driver would present them. SDL finds it as joystick
// 0 on its event device.
//
// Usage: vorelund2x-board-gamepad [--hold N]
// Says "board: gamepad ready <event device>" when the device exists, then
// reads lines on standard input:
//   press N     the button N (0 to 18) goes down
//   release N   the button N goes up
// and answers each with "board: gamepad <line> at <uptime>". --hold N holds
// the button N down from the start, before any program opens the device.
// Ends at the end of its input.
#include "board_uptime.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <string>

namespace {

// The console's buttons, in the order of its own driver: the stick's eight
// directions, start, select, the shoulders, A, B, X, Y, the volume and the
// stick's click.
constexpr std::array<uint16_t, 19> buttons = {
    BTN_DPAD_UP, BTN_TRIGGER_HAPPY1, BTN_DPAD_LEFT, BTN_TRIGGER_HAPPY2, BTN_DPAD_DOWN,
    BTN_TRIGGER_HAPPY3, BTN_DPAD_RIGHT, BTN_TRIGGER_HAPPY4, BTN_START, BTN_SELECT,
    BTN_TL, BTN_TR, BTN_A, BTN_B, BTN_X,
    BTN_Y, BTN_TRIGGER_HAPPY5, BTN_TRIGGER_HAPPY6, BTN_THUMBL,
};

bool emit(int fd, uint16_t type, uint16_t code, int32_t value)
{
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

bool set_button(int fd, int index, bool down)
{
    return emit(fd, EV_KEY, buttons[static_cast<size_t>(index)], down ? 1 : 0) && emit(fd, EV_SYN, SYN_REPORT, 0);
}

// The event device the kernel made for the gamepad (its sysfs name).
std::string event_device(int fd)
{
    char name[64] = {};
    if (ioctl(fd, UI_GET_SYSNAME(sizeof name), name) < 0) {
        return "?";
    }
    const std::string folder = std::string("/sys/devices/virtual/input/") + name;
    DIR* dir = opendir(folder.c_str());
    std::string found = "?";
    if (dir != nullptr) {
        while (dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, "event", 5) == 0) {
                found = std::string("/dev/input/") + entry->d_name;
            }
        }
        closedir(dir);
    }
    return found;
}

bool parse_button(const std::string& text, int& index)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value >= static_cast<long>(buttons.size())) {
        return false;
    }
    index = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int hold = -1;
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        if (!parse_button(argv[2], hold)) {
            std::fprintf(stderr, "%s: no button %s (0 to 18)\n", argv[0], argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--hold N]\n", argv[0]);
        return 2;
    }
    const int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        std::perror("board: /dev/uinput");
        return 1;
    }
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0 &&
              ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
    for (uint16_t code : buttons) {
        ok = ok && ioctl(fd, UI_SET_KEYBIT, code) == 0;
    }
    for (uint16_t axis : {ABS_X, ABS_Y}) {
        uinput_abs_setup setup{};
        setup.code = axis;
        setup.absinfo.minimum = -128;
        setup.absinfo.maximum = 127;
        ok = ok && ioctl(fd, UI_SET_ABSBIT, axis) == 0 && ioctl(fd, UI_ABS_SETUP, &setup) == 0;
    }
    uinput_setup device{};
    device.id.bustype = BUS_VIRTUAL;
    device.id.vendor = 0x1234;
    device.id.product = 0x0019;
    std::snprintf(device.name, sizeof device.name, "board gamepad");
    ok = ok && ioctl(fd, UI_DEV_SETUP, &device) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
    if (!ok) {
        std::perror("board: making the gamepad");
        return 1;
    }
    if (hold >= 0 && !set_button(fd, hold, true)) {
        std::perror("board: holding a button");
        return 1;
    }
    std::printf("board: gamepad ready %s\n", event_device(fd).c_str());
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        int index = -1;
        if ((verb != "press" && verb != "release") || space == std::string::npos ||
            !parse_button(line.substr(space + 1), index)) {
            continue;
        }
        if (!set_button(fd, index, verb == "press")) {
            std::perror("board: gamepad");
            continue;
        }
        std::printf("board: gamepad %s at %.2f\n", line.c_str(), uptime());
        std::fflush(stdout);
    }
    ioctl(fd, UI_DEV_DESTROY);
    close(fd);
    return 0;
}
