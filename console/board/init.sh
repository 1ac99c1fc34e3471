#!/bin/busybox sh
# The board's start-up, as the console's own would do it: mounts the kernel's
# file systems, then runs the card's program from the card's folder, as the
# launcher would: with nothing in its environment but PATH and HOME. The
# lines that begin with "board:" go on the serial line for the host: the case
# chosen on the kernel's command line, the devices found, the guest's uptime
# in seconds when the program starts and, if it returns instead of handing
# over to the launcher, its exit status and the uptime.
#
# Cases (vorelund.case= on the command line):
#   run        the card as it is, on a console of the family: sound through
#              OSS's /dev/dsp only (ALSA's own device nodes are taken away)
#   damaged    a damaged picture, /board/damaged.bmp, copied over tex.bmp first;
#              the program is held at its message until the host answers "go"
#   oldkernel  as run, but the program sees only the system calls of Linux
#              2.6.24 (/board/vorelund2x-board-old-kernel with the table
#              /board/syscalls-2.6.24.tsv)
#   buttons    as run, with a gamepad of 19 buttons made through uinput
#              (/board/vorelund2x-board-gamepad, reading its presses from the
#              serial line), button 7 held down from before the start
#   alsa       sound through ALSA only: the kernel's command line leaves out
#              the OSS emulation, so there is no /dev/dsp, and /dev/snd stays
#   frames     /board/vorelund2x-board-frames instead of the card's program,
#              with the instants of vorelund.holds= (commas between them)
#   writer     /board/vorelund2x-board-sound-writer instead of the card's
#              program: a steady writer to /dev/dsp for a show's length
# The board without sound or without a screen is made by the kernel's
# command line alone (initcall_blacklist= of the driver).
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
# The family's consoles play through OSS alone: where the board's kernel also
# offers ALSA's own devices, they go, so that the program finds /dev/dsp only.
[ "$board_case" = alsa ] || rm -rf /dev/snd
if [ "$board_case" = buttons ]; then
    /board/vorelund2x-board-gamepad --hold 7 </dev/console &
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        grep -q "board gamepad" /sys/class/input/event*/device/name 2>/dev/null && break
        sleep 0.1
    done
fi
# The old kernel's case: Linux 2.6.24 answered a read of /dev/urandom at
# once, and the card's start reads it there (the kernel gives it no
# AT_RANDOM). This kernel makes such a read wait until its random generator
# is seeded (it gathers timer jitter: some 14 s on this board at 2 s of
# uptime), so the generator is seeded first, before the program starts.
if [ "$board_case" = oldkernel ]; then
    head -c 1 /dev/random >/dev/null
    echo "board: random generator seeded at $(uptime_s)"
fi

# The kernel's own account of underruns, on either sound path: each one puts
# "XRUN: pcmC0D0p" with its time on the serial line (a warning, which the
# console's log level lets through from here on). Said for each stream it is
# turned on for: without that line a count of none says nothing.
for f in /proc/asound/card*/pcm*p/xrun_debug; do
    [ -e "$f" ] && echo 1 >"$f" && echo "board: the kernel's underrun account is on for $f"
done
echo 5 >/proc/sys/kernel/printk
devices=""
for d in fb0 dsp tty0 snd/controlC0 snd/pcmC0D0p input/mice uinput; do
    [ -c "/dev/$d" ] && devices="$devices $d"
done
for d in /dev/input/event*; do
    [ -c "$d" ] && devices="$devices ${d#/dev/}:$(tr ' ' _ <"/sys/class/input/${d#/dev/input/}/device/name")"
done
echo "board: case $board_case, devices:$devices"

# The sound device's buffer as the program set it up, once it plays.
if [ -e /proc/asound/card0/pcm0p/sub0/hw_params ]; then
    (sleep 20; echo "board: sound device: $(tr '\n' ' ' </proc/asound/card0/pcm0p/sub0/hw_params)") &
fi

# As the console's launcher starts a program: from its folder, with nothing
# in its environment but PATH and HOME.
launch="env -i PATH=/bin:/sbin:/usr/bin:/usr/sbin HOME=/"
cd "$card" || exit 1
echo "board: start $(uptime_s), environment: $($launch env | cut -d= -f1 | tr '\n' ' ')"
case $board_case in
damaged)
    # The screen the program leaves when it gives up, seen before its exit:
    # once it has quit, SDL has cleared the screen and the console has left
    # graphics mode. Its standard error goes into a pipe filled to the brim
    # beforehand, so its message's write waits there; the host takes its
    # screendump and answers "go", then the pipe is emptied, the message
    # written out and the program let go.
    mkfifo /tmp/held
    exec 3<>/tmp/held
    dd if=/dev/zero bs=4096 count=16 >&3 2>/dev/null
    $launch ./vorelund2x.gpe 2>/tmp/held &
    pid=$!
    held=""
    for _ in $(seq 300); do
        # System call 4, write, on file 2: the message waits in the pipe.
        case $(cat "/proc/$pid/syscall" 2>/dev/null) in
        "4 0x2 "*) held=yes; break ;;
        esac
        grep -q '^State:.*[ZX]' "/proc/$pid/status" 2>/dev/null && break
        [ -d "/proc/$pid" ] || break
        sleep 0.1
    done
    if [ -n "$held" ]; then
        echo "board: held at a write to standard error $(uptime_s)"
        read -r _ </dev/console
    fi
    dd bs=4096 count=16 <&3 >/dev/null 2>/dev/null
    wait "$pid"
    status=$?
    # The message, now in the pipe alone.
    dd bs=4096 count=1 <&3 2>/dev/null
    exec 3<&-
    (exit "$status")
    ;;
frames)
    # shellcheck disable=SC2086  # one argument per instant
    $launch /board/vorelund2x-board-frames $holds
    ;;
writer) $launch /board/vorelund2x-board-sound-writer 270 ;;
oldkernel) $launch /board/vorelund2x-board-old-kernel /board/syscalls-2.6.24.tsv ./vorelund2x.gpe ;;
*) $launch ./vorelund2x.gpe ;;
esac
status=$?
echo "board: exit $status $(uptime_s)"
# A moment for the host to see the exit before the board goes down.
sleep 2
sync
reboot -f
