#!/usr/bin/python3
"""Measures, as a viewer sees and hears it, where the music is against the
demo's scene clock: the recording of the sound server's output placed on the
host's clock (sync_record), and the scene clock placed on the same clock by
the tunnel pictures the demo's window showed (sync_watch, named by
sync_ticks). Prints the offset, scene clock minus the music's own time heard
at the same moment (positive: the music is late), at the first second of
each window asked for. Where the sound server ran dry (the recording has a
gap where the music sounds: the machine stopped for longer than the
buffers), the music comes later by what the gap cost; what the program does
is measured between the gaps: where it starts the music and how far it
drifts over the show. Fails when the start, the drift or an offset before
any gap is beyond the limit, or the measurement is less precise than it must
be; exits with status 3 when the gaps leave too little to measure."""

import argparse
import subprocess
import sys

import numpy

RATE = 44100


def fail(message):
    print(f'sync: FAIL: {message}')
    return 1


def scene_clock_start(ticks_file, launch_ns):
    """SDL's start on the host's clock, as the window shows it: each tunnel
    picture shows the milliseconds [a, b] of the tick count, and reached the
    screen between lo and hi, so the clock's zero as seen lies in
    (lo - (b + 1) ms, hi - a ms]. Returns (zero_ns, half_width_ns, the
    number of pictures that agree on it)."""
    lower, upper, used = [], [], 0
    for line in open(ticks_file):
        lo, hi, runs = line.split()
        lo, hi = int(lo), int(hi)
        if runs == 'none':
            continue
        # Where the picture repeats, the run nearest the launch's reckoning.
        rough_ms = (lo + hi) / 2e6 - launch_ns / 1e6
        spans = [tuple(int(v) for v in run.split('-')) for run in runs.split(',')]
        a, b = min(spans, key=lambda s: abs((s[0] + s[1]) / 2 - rough_ms))
        lower.append(lo - (b + 1) * 1000000)
        upper.append(hi - a * 1000000)
        used += 1
    if used < 20:
        return None, None, used
    # The zero lies where most pictures agree: a picture whose frame was
    # held up between drawing and showing (the machine busy elsewhere) shows
    # it later than the rest, and is left out.
    events = sorted([(v, 1) for v in lower] + [(v, -1) for v in upper])
    depth, best, best_at = 0, 0, 0
    for i, (value, step) in enumerate(events):
        depth += step
        if depth > best:
            best, best_at = depth, i
    low, high = events[best_at][0], events[best_at + 1][0]
    return (low + high) / 2, (high - low) / 2, best


def read_times(times_file):
    """The recorder's reads (frames read so far, read time in ns, signed
    latency in us) and the calibration's writes (frames written, write time,
    latency), as arrays."""
    reads, plays = [], []
    for line in open(times_file):
        fields = line.split()
        if fields[0] == 'play':
            plays.append([float(v) for v in fields[1:]])
        else:
            reads.append([float(v) for v in fields])
    return numpy.array(reads), numpy.array(plays)


def placements(reads):
    """For each read, the host time at which frame 0 of the recording was
    heard by the read's own account: its last frame was heard its latency
    (signed) before the read."""
    frames, read_ns, latency_us = reads[:, 0], reads[:, 1], reads[:, 2]
    return read_ns, read_ns - latency_us * 1000.0 - (frames - 1) * 1e9 / RATE


def frame_zero_near(reads_at, starts, host_ns):
    """Frame 0's host time by the reads within 3 s of host_ns: a recorder that
    lost data once stays right elsewhere."""
    near = numpy.abs(reads_at - host_ns) < 3e9
    return float(numpy.median(starts[near] if near.any() else starts))


CALIBRATION_LEAD = RATE // 2
CALIBRATION_BURSTS = 8
CALIBRATION_SPACING = RATE * 15 // 100


def calibration_bias(recording, reads, plays):
    """How much later the recording's placement puts the calibration's eight
    tone bursts than the sound server says a player hears them, in ns (their
    median), and the spread of the middle six about it."""
    if len(plays) == 0:
        return None, None
    reads_at, starts = placements(reads)
    loud = numpy.nonzero(numpy.abs(recording[:RATE * 4]) > 500)[0]
    onsets = []
    for index in loud:
        if not onsets or index > onsets[-1] + RATE // 10:
            onsets.append(index - 1)  # the tone's first sample is 0
    if len(onsets) < CALIBRATION_BURSTS:
        return None, None
    biases = []
    for k, onset in enumerate(onsets[:CALIBRATION_BURSTS]):
        frame = CALIBRATION_LEAD + k * CALIBRATION_SPACING
        after = plays[plays[:, 0] > frame]
        if len(after) == 0:
            return None, None
        written, write_ns, latency_us = after[0]
        heard = write_ns + latency_us * 1000.0 - (written - 1 - frame) * 1e9 / RATE
        placed = frame_zero_near(reads_at, starts, heard) + onset * 1e9 / RATE
        biases.append(placed - heard)
    biases = numpy.array(biases)
    middle = numpy.sort(numpy.abs(biases - numpy.median(biases)))[:-2]
    return float(numpy.median(biases)), float(numpy.max(middle))


def decode(path):
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-f', 's16le', '-ac', '2', '-ar', str(RATE), '-'],
                         check=True, capture_output=True).stdout
    return numpy.frombuffer(raw, dtype='<i2').reshape(-1, 2).astype(numpy.float64).mean(axis=1)


def music_time_heard(recording, start_index, music, near_s):
    """The music's own time, in seconds, of one second of the recording from
    start_index, searched within 1 s either side of near_s; None when the
    recording holds no music there."""
    piece = recording[start_index:start_index + RATE]
    if start_index < 0 or len(piece) < RATE or numpy.std(piece) < 1.0:
        return None, 0.0
    first = max(0, int((near_s - 1.0) * RATE))
    window = music[first:first + 3 * RATE]
    if len(window) < 2 * RATE:
        return None, 0.0
    size = 1 << int(numpy.ceil(numpy.log2(len(window) + len(piece))))
    corr = numpy.fft.irfft(numpy.fft.rfft(window, size) * numpy.conj(numpy.fft.rfft(piece, size)), size)
    corr = corr[:len(window) - len(piece) + 1]
    # Normalised by the energy of each stretch of the music.
    sums = numpy.concatenate(([0.0], numpy.cumsum(window * window)))
    energy = numpy.sqrt(numpy.maximum(sums[len(piece):] - sums[:-len(piece)], 0.0))
    score = corr / (energy * numpy.sqrt(numpy.dot(piece, piece)) + 1e-9)
    best = int(numpy.argmax(score))
    return (first + best) / RATE, float(score[best])


def gaps(recording, zero, rec_start, last_clock_s):
    """Runs of at least 20 ms of silence in the recording from a second after
    the music is first heard to last_clock_s of the scene clock: the music
    itself is silent only at its very end, so these are where the sound
    server ran dry. Returns (scene clock second, length in ms) of each."""
    block = RATE // 100
    blocks = recording[:len(recording) // block * block].reshape(-1, block)
    silent = numpy.sqrt((blocks * blocks).mean(axis=1)) < 1.0
    # The calibration sounds in the recording's first two seconds.
    sounding = numpy.nonzero(~silent[200:])[0]
    if len(sounding) == 0:
        return []
    first = 200 + sounding[0] + 100
    last = min(len(silent), int((zero + last_clock_s * 1e9 - rec_start) / 1e7))
    found, run = [], 0
    for i in range(first, last):
        if silent[i]:
            run += 1
            continue
        if run >= 2:
            found.append(((rec_start + (i - run) * 1e7 - zero) / 1e9, run * 10))
        run = 0
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--name', required=True, help='the path measured, for the messages')
    parser.add_argument('--ticks', required=True)
    parser.add_argument('--recording', required=True)
    parser.add_argument('--times', required=True)
    parser.add_argument('--music', required=True)
    parser.add_argument('--launch-ns', type=int, required=True)
    parser.add_argument('--at', default='61,147,223')
    parser.add_argument('--limit-ms', type=float, default=20.0)
    parser.add_argument('--precision-ms', type=float, default=5.0, help='the least precision the check holds to')
    args = parser.parse_args()
    name = args.name

    zero, zero_half, pictures = scene_clock_start(args.ticks, args.launch_ns)
    if zero is None:
        return fail(f'{name}: only {pictures} tunnel pictures named; the scene clock cannot be placed')
    reads, plays = read_times(args.times)
    reads_at, starts = placements(reads)
    recording = numpy.fromfile(args.recording, dtype='<i2').reshape(-1, 2).astype(numpy.float64).mean(axis=1)
    bias, bias_spread = calibration_bias(recording, reads, plays)
    if bias is None:
        return fail(f'{name}: the calibration\'s tone bursts are not in the recording')
    spread = numpy.percentile(numpy.abs(starts - numpy.median(starts)), 50)
    # The null sink's own clock: frames it plays per second of the host's.
    # Its rendering keeps time only to whole microseconds per block, so it
    # runs a little fast or slow, as any sound card's crystal does against
    # the host's clock; the program cannot see that (SDL 1.2 does not tell),
    # and the offsets below are given with it set aside.
    sink_rate = 1e9 / RATE / numpy.polyfit(reads[:, 0], reads[:, 1] - reads[:, 2] * 1000.0, 1)[0]
    music = decode(args.music)
    precision_ms = zero_half / 1e6 + bias_spread / 1e6 + 1000.0 / RATE
    print(f'sync: {name}: scene clock placed by {pictures} agreeing tunnel pictures to ±{zero_half / 1e6:.1f} ms; '
          f'the recording placed by the server\'s account of a player, {bias / 1e6:+.1f} ms from the '
          f'recorder\'s own, to ±{bias_spread / 1e6:.1f} ms (the reads\' own spread {spread / 1e6:.1f} ms); '
          f'precision ±{precision_ms:.1f} ms; the sink plays {1e6 * (sink_rate - 1):+.0f} ppm against the '
          f'host\'s clock')

    def rec_start_near(host_ns):
        return frame_zero_near(reads_at, starts, host_ns) - bias

    rec_start = rec_start_near(zero)

    def offset_at(clock_s):
        host = zero + clock_s * 1e9
        index = int(round((host - rec_start_near(host)) * RATE / 1e9))
        heard, score = music_time_heard(recording, index, music, clock_s)
        if heard is None or score < 0.8:
            return None
        # What the sink's rate moved since the music began (at the clock's start).
        return 1000.0 * (clock_s - heard) + 1000.0 * clock_s * (sink_rate - 1)

    dry = gaps(recording, zero, rec_start, 268.0)
    if dry:
        print(f'sync: {name}: the sound server ran dry {len(dry)} times: ' +
              ', '.join(f'{ms} ms at {clock:.2f} s' for clock, ms in dry[:10]))

    # The offset every 2 s and at the windows' first seconds.
    checked = [float(v) for v in args.at.split(',')]
    points = sorted(set([float(v) for v in range(3, 268, 2)] + checked))
    offsets = {c: offset_at(c) for c in points}

    # Where the server ran dry (a machine that stopped everything for longer
    # than the sound's buffers: no program can play through that), the music
    # comes later by what the gap cost, and SDL 1.2 cannot tell the program.
    # What the program itself does is measured between the gaps: where it
    # starts the music, before the first gap, and how the offset moves
    # within each stretch without one.
    def by_gap(c):
        return any(g - 1.5 <= c <= g + ms / 1000.0 + 1.5 for g, ms in dry)

    # A loss too short to leave 20 ms of silence shows as a step: the music
    # later by more than 3 ms from one point to the next, 2 s on.
    stretches, current = [], []
    for c in points:
        o = offsets[c]
        if o is None or by_gap(c):
            continue
        if current and (any(current[-1][0] < g <= c for g, _ in dry) or o - current[-1][1] > 3.0):
            stretches.append(current)
            current = []
        current.append((c, o))
    if current:
        stretches.append(current)
    if not stretches or (dry and stretches[0][0][0] > dry[0][0]) or stretches[0][0][0] > 11:
        print(f'sync: {name}: the server ran dry before the music\'s start could be measured')
        return 3
    # The start: the first stretch's offsets up to second 11, their median.
    first = [p for p in stretches[0] if p[0] <= 11] or stretches[0][:1]
    start_clock, start = first[0][0], float(numpy.median([p[1] for p in first]))
    long_ones = [st for st in stretches if st[-1][0] - st[0][0] >= 20]
    if not long_ones:
        print(f'sync: {name}: no stretch of 20 s without a gap to measure the drift on')
        return 3
    spans = numpy.array([st[-1][0] - st[0][0] for st in long_ones])
    slopes = numpy.array([numpy.polyfit([p[0] for p in st], [p[1] for p in st], 1)[0] for st in long_ones])
    slope = float(numpy.sum(slopes * spans) / numpy.sum(spans))
    drift = slope * (268.0 - start_clock)
    lost = 0.0
    for before, after in zip(stretches, stretches[1:]):
        lost += after[0][1] - (before[-1][1] + slope * (after[0][0] - before[-1][0]))

    text = ', '.join(f'{offsets[c]:+.1f} ms at {c:g} s' if offsets[c] is not None else f'none at {c:g} s'
                     for c in checked)
    print(f'sync: {name}: the music against the scene clock (positive: late), as heard: {text}')
    print(f'sync: {name}: the program: {start:+.1f} ms from {start_clock:g} s, drifting {drift:+.1f} ms over '
          f'the show ({len(long_ones)} stretches without a gap or a step, {spans.sum():.0f} s); the server\'s '
          f'{len(dry)} gaps and {len(stretches) - 1} steps cost the music {lost:+.1f} ms more')
    status = 0
    if precision_ms > args.precision_ms:
        status = fail(f'{name}: the measurement is precise to ±{precision_ms:.1f} ms, not ±{args.precision_ms:g}')
    if abs(start) > args.limit_ms:
        status = fail(f'{name}: the music starts {start:+.1f} ms off the scene clock (at most ±{args.limit_ms:g} ms)')
    if abs(drift) > args.limit_ms:
        status = fail(f'{name}: the music drifts {drift:+.1f} ms from the scene clock over the show '
                      f'(at most ±{args.limit_ms:g} ms)')
    for c in checked:
        if offsets[c] is not None and not dry or (dry and c < dry[0][0] - 1.5 and offsets[c] is not None):
            if abs(offsets[c]) > args.limit_ms:
                status = fail(f'{name}: at second {c:g} the music is {offsets[c]:+.1f} ms off the scene clock '
                              f'(at most ±{args.limit_ms:g} ms)')
        elif offsets[c] is None and not dry:
            status = fail(f'{name}: no music heard at second {c:g} of the scene clock')
    return status


if __name__ == '__main__':
    sys.exit(main())
