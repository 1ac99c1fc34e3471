// Entry point of vorelund 2X: on the desktop the command-line options, then
// start-up, the timeline, and the hand-over to the console's launcher.
#include "shell/demo.h"
#include "shell/main_loop.h"

#ifndef VORELUND_DEVICE
#include "platform/desktop.h"

#include <cstdio>
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
#ifndef VORELUND_DEVICE
    // The desktop options; the console build reads no command line.
    const option_outcome options = parse_desktop_options(argc, argv);
    if (options.status >= 0) {
        std::fputs(options.output.c_str(), stdout);
        std::fputs(options.errors.c_str(), stderr);
        return options.status;
    }
#endif
    demo_startup();
    main_loop();
    demo_shutdown();
    return 0;
}
