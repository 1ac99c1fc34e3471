#pragma once

// Seconds since the board's kernel started (/proc/uptime): the time the
// board's programs print on their lines, on the kernel log's own clock.
double uptime();
