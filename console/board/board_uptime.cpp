/*
 * Parses the first number of /proc/uptime afresh each call.
 */
#include "board_uptime.h"

#include <fstream>

double uptime()
{
    std::ifstream in("/proc/uptime");
    // Stays 0 if the open fails.
    double seconds = 0.0;
    in >> seconds;
    return seconds;
}
