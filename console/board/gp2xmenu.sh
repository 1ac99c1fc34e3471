#!/bin/sh
# Stands in for the console's launcher: says on the serial line that it
# started, in which folder and at which uptime, then powers the board off (a
# reset, which ends qemu: the board runs with -no-reboot). The shell's own
# builtins only, no pipe or command substitution: it runs where the program
# that started it ran, the family's old kernel's calls included.
read -r uptime _ </proc/uptime
echo "board: launcher started in $PWD at $uptime"
sync
reboot -f
