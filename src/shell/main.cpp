// Entry point of vorelund 2X: start-up, the timeline, then the hand-over to
// the console's launcher.
#include "shell/demo.h"
#include "shell/main_loop.h"

int main(int, char**)
{
    demo_startup();
    main_loop();
    demo_shutdown();
    return 0;
}
