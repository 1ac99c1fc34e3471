#!/bin/sh
# Stands in for the console's launcher: says on the serial line that it
# started, in which folder and at which uptime, then powers the board off (a reset, which ends qemu:
# the board runs with -no-reboot).
echo "board: launcher started in $(pwd) at $(cut -d' ' -f1 /proc/uptime)"
sync
reboot -f
