#!/bin/busybox sh
# The board's start-up, as the console's own would do it: mounts the kernel's
# file systems, then runs the card's program from the card's folder, as the
# launcher would. The lines that begin with "board:" go on the serial line for
# the host: the case chosen on the kernel's command line, the devices found,
# the guest's uptime in seconds when the program starts and, if it returns
# instead of handing over to the launcher, its exit status and the uptime.
#
# Cases (vorelund.case= on the command line): run (the card as it is), and
# damaged (a damaged picture, /board/damaged.bmp, copied over the card's
# tex.bmp first). The board without sound or without a screen is made by the
# kernel's command line alone (initcall_blacklist= of the driver). The case
# frames runs /board/vorelund2x-board-frames instead of the card's program,
# from the card's folder, with the instants of vorelund.holds= (commas
# between them).
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1

uptime_s() { cut -d' ' -f1 /proc/uptime; }
board_case=run
holds=""
for word in $(cat /proc/cmdline); do
    case $word in
    vorelund.case=*) board_case=${word#vorelund.case=} ;;
    vorelund.holds=*) holds=$(echo "${word#vorelund.holds=}" | tr , ' ') ;;
    esac
done
card=/mnt/sd/vorelund2x
case $board_case in
damaged) cp /board/damaged.bmp "$card/tex.bmp" ;;
esac
devices=""
for d in fb0 dsp tty0; do
    [ -c "/dev/$d" ] && devices="$devices $d"
done
echo "board: case $board_case, devices:$devices"

# The console has buttons and no mouse; SDL's framebuffer driver refuses to
# start without one unless told so.
export SDL_NOMOUSE=1

cd "$card" || exit 1
echo "board: start $(uptime_s)"
if [ "$board_case" = frames ]; then
    # shellcheck disable=SC2086  # one argument per instant
    /board/vorelund2x-board-frames $holds
else
    ./vorelund2x.gpe
fi
status=$?
echo "board: exit $status $(uptime_s)"
# A moment for the host to look at the screen the program left.
sleep 2
sync
reboot -f
