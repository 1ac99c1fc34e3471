#!/bin/sh
# The desktop's picture and sound against each other, as a viewer sees and
# hears them: the demo plays a whole show through a PulseAudio server started
# here in a private runtime folder, once on SDL's own PulseAudio driver and
# once on its ALSA driver (ALSA's pulse plugin to the same server), each into
# a null sink of its own whose monitor is recorded, each in a window on an
# Xvfb screen of its own. The recordings and the window's tunnel pictures
# are placed on the host's clock (desktop/sync/), and the music must be
# within 20 ms of the scene clock at seconds 61, 147 and 223 and not drift.
# A show whose recording has a gap where the music sounds (the sound server
# ran dry: a stall of the machine, not of the program) is played again, up
# to three times.
#
# Usage: desktop/sync/run-sync-check.sh BUILD_DIR [PROGRAM]
#   BUILD_DIR  a host build (its data/ and sync/ tools)
#   PROGRAM    the program to check (default BUILD_DIR/vorelund2x)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [PROGRAM]" >&2; exit 2; }
build=$(cd "$1" && pwd)
program=${2:-$build/vorelund2x}
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
"$top/tools/install-deps.sh" pulseaudio xvfb libasound2-plugins ffmpeg python3-numpy
for tool in sync_record sync_watch sync_ticks; do
    [ -x "$build/sync/$tool" ] || { echo "run-sync-check.sh: $build/sync/$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vorelund2x-sync.XXXXXX)
pids=""
keep=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "$keep" ]; then echo "sync: the shows' files are kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT INT TERM

# The sound server, private to this check: its own runtime folder, home and
# socket, two null sinks, no other module. A desktop's sound server runs at
# real-time priority (rtkit grants it); where this one may, it does too.
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --high-priority=yes --realtime=yes --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=sync_pulse rate=44100" \
    -L "module-null-sink sink_name=sync_alsa rate=44100" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/native" \
    2>"$work/pulseaudio.log" &
pids="$pids $!"
# ALSA's default device is the same server's second sink.
cat >"$HOME/.asoundrc" <<ALSA
pcm.!default { type pulse device sync_alsa }
ctl.!default { type pulse }
ALSA
tries=0
until [ -S "$XDG_RUNTIME_DIR/native" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { cat "$work/pulseaudio.log" >&2; echo "run-sync-check.sh: the sound server did not start" >&2; exit 1; }
    sleep 0.1
done

# One Xvfb screen per path, 16 bits deep, as the console's screen.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 640x480x16 -noreset -nolisten tcp 3>"$work/display-$1" 2>"$work/xvfb-$1.log" &
    pids="$pids $!"
    tries=0
    until [ -s "$work/display-$1" ]; do
        tries=$((tries + 1))
        [ $tries -le 100 ] || { echo "run-sync-check.sh: Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
}
start_xvfb pulse
start_xvfb alsa

# The tunnel pictures watched for 2.5 s from 108.5 s after the launch, and
# named among the milliseconds 108.0 to 111.5 s: the fixed tunnel's picture
# repeats every 4 s, so each names one run of milliseconds there.
watch_from=108.5
watch_for=2.5
ticks_from=108000
ticks_to=111500
show=272

# The program and the instruments ahead of other work on the machine (builds
# beside the check), where this check may raise them: a show is timed by the
# host's clock, and a program starved by other work loses its sound.
boost=""
if nice -n -10 true 2>/dev/null; then boost="nice -n -10"; fi

# Plays one show on one path: the recording, the watched pictures and the
# launch's time on the host's monotonic clock (ns) in $work/<path>/.
play() {
    path=$1
    dir=$work/$path
    rm -rf "$dir"
    mkdir "$dir"
    display=:$(cat "$work/display-$path")
    $boost "$build/sync/sync_record" "sync_$path.monitor" $show "$dir/recording.raw" "$dir/recording.times" \
        2>"$dir/record.log" &
    record=$!
    sleep 3
    DISPLAY=$display $boost "$build/sync/sync_watch" "vorelund 2X" $watch_from $watch_for "$dir/pictures" \
        2>"$dir/watch.log" &
    watch=$!
    (
        cd "$build/data"
        exec $boost timeout $((show + 5)) env DISPLAY="$display" SDL_AUDIODRIVER="$path" SDL_VIDEODRIVER=x11 PULSE_SINK="sync_$path" \
            /usr/bin/python3 -c 'import os, sys, time
print(time.monotonic_ns(), flush=True)
os.execv(sys.argv[1], sys.argv[1:])' "$program" --scale 1
    ) >"$dir/launch" 2>"$dir/program.log" || echo "the program failed with status $?" >>"$dir/program.log"
    wait $watch || echo "sync_watch failed" >>"$dir/program.log"
    wait $record || echo "sync_record failed" >>"$dir/program.log"
}

# Measures one played show; 0 when it passes, 1 when it fails, 3 when the
# sound server ran dry during it.
measure() {
    path=$1
    dir=$work/$path
    if grep -q failed "$dir/program.log"; then
        cat "$dir"/*.log >&2
        return 1
    fi
    "$build/sync/sync_ticks" "$build/data" $ticks_from $ticks_to <"$dir/pictures" >"$dir/ticks"
    status=0
    /usr/bin/python3 "$here/sync_check.py" --name "$path" --ticks "$dir/ticks" \
        --recording "$dir/recording.raw" --times "$dir/recording.times" \
        --music "$build/data/vorelund_opera.ogg" --launch-ns "$(head -n 1 "$dir/launch")" || status=$?
    return $status
}

# Both paths play at once; a path whose show ran dry plays again.
failures=0
pending="pulse alsa"
attempt=1
while [ -n "$pending" ]; do
    echo "== sync: show $attempt on:$(printf ' %s' $pending)"
    players=""
    for path in $pending; do
        play $path &
        players="$players $!"
    done
    for player in $players; do wait $player; done
    again=""
    for path in $pending; do
        status=0
        measure $path || status=$?
        if [ $status -eq 3 ] && [ $attempt -lt 3 ]; then
            echo "sync: $path: the sound server ran dry during the show; it plays again"
            again="$again $path"
        elif [ $status -ne 0 ]; then
            failures=$((failures + 1))
        fi
    done
    pending=$again
    attempt=$((attempt + 1))
done
if [ $failures -ne 0 ]; then
    keep=yes
    echo "sync: $failures of the 2 paths failed"
    exit 1
fi
echo "sync: both paths in step"
