#!/usr/bin/python3
"""The board check: runs a card folder on the emulated board (board.py) and
shows that its pictures, sound, time, hand-over and start-up failures are the
console's. Prints its measurements and every failure as it comes; exits 1
after the last case when anything failed, 2 on bad usage.

Usage: board_check.py --card DIR --capture PROGRAM --out DIR [--device-build DIR]
                      [--cases run,oldkernel,buttons,alsa,damaged,nosound,noscreen,frames]

       board_check.py --sound JSON [WAV]

PROGRAM is the host's vorelund2x-capture; DIR of --out receives the serial
logs, the screendumps, the capture's frames and the board's sound, with
what the sound check of each whole-show case needs (board-<case>-sound.json):
--sound runs that check again from it, on the case's wav or on another."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import wave

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board as board_mod  # noqa: E402

SHOW_SECONDS = 269
TIME_TOLERANCE = 3.0          # seconds the host's and the guest's clocks may stray from the show
CREDITS_DUMPS = (260.0, 263.0, 266.0)  # program seconds of the credits' screendumps
CREDITS_CAPTURE = 263.0                # the capture's frame they must equal (the credits hold still)
MUSIC_RATE = 44100
SOUND_LATENCY = 1.5            # seconds the music may come after the start-up (buffers on the way)
LAG_GROWTH = 0.5               # seconds of the music the board may lose over the show (underruns)
LAG_SLACK = 0.05               # seconds a window's lag may stray outside that in the channels' check
SILENT_SHARE = 0.005           # share of the music's sounding 10 ms blocks the board may leave silent
LEVEL_TOLERANCE = 0.05         # each channel's level against the music's: 1 within this
CHANNEL_MARGIN = 0.05          # how much better a channel's level follows its own channel than the other
SOUNDING = 30                  # mean absolute level of a block where the music sounds (of 32768)
CHANNEL_BLOCK = 0.1            # seconds: blocks in which each channel's level is set against the music's
CHANNEL_FLOOR = 0.25           # a block under this share of the music's level in its channel is lost
CHANNEL_LOST = 2.0             # seconds of sounding music a channel may not lose in one run

failures = []


def fail(message):
    print(f'FAIL: {message}', flush=True)
    failures.append(message)


def note(message):
    print(message, flush=True)


# Pictures --------------------------------------------------------------------

def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b'P6' or parts[3] != b'255':
        raise ValueError(f'{path}: not an 8-bit PPM')
    width, height = int(parts[1]), int(parts[2])
    pixels = numpy.frombuffer(parts[4][:width * height * 3], dtype=numpy.uint8)
    return pixels.reshape(height, width, 3)


def read_png(path):
    """A PNG's pixels as rows of 8-bit RGB (decoded by ffmpeg)."""
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                         check=True, stdout=subprocess.PIPE).stdout
    return numpy.frombuffer(raw, dtype=numpy.uint8).reshape(240, 320, 3)


def to_565(rgb):
    """The picture's pixels in 5-6-5 space (the top 5, 6 and 5 bits)."""
    rgb = rgb.astype(numpy.uint16)
    return ((rgb[:, :, 0] >> 3) << 11) | ((rgb[:, :, 1] >> 2) << 5) | (rgb[:, :, 2] >> 3)


def compare_565(dump, want):
    """Number of pixels that differ in 5-6-5 space (all of them on a size mismatch)."""
    if dump.shape != want.shape:
        return dump.shape[0] * dump.shape[1]
    return int(numpy.count_nonzero(to_565(dump) != to_565(want)))


def capture_frames(capture, card, out, seconds):
    """The capture's frames at the given seconds of its virtual clock (the
    first frame at or after each), as {second: path}."""
    frames = {}
    for second in seconds:
        folder = os.path.join(out, f'capture-{second:07.3f}')
        if not os.path.isdir(folder) or not os.listdir(folder):
            os.makedirs(folder, exist_ok=True)
            subprocess.run([capture, '--data', card, '--frames', folder, '--from', f'{second}',
                            '--to', f'{second + 0.02}', '--step', '1', '--quiet'], check=True)
        frames[second] = os.path.join(folder, sorted(os.listdir(folder))[0])
    return frames


# Sound -----------------------------------------------------------------------

def read_wav(path):
    """A 16-bit wav's rate and its samples as rows of (left, right)."""
    with wave.open(path, 'rb') as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        data = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f'{path}: {8 * width}-bit samples, not 16')
    if channels != 2:
        raise ValueError(f'{path}: {channels} channels, not 2')
    return rate, numpy.frombuffer(data, dtype='<i2').reshape(-1, 2).astype(numpy.float64)


def decode_music(ogg):
    """The music decoded by ffmpeg, as rows of (left, right)."""
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', ogg, '-f', 's16le', '-ac', '2',
                          '-ar', str(MUSIC_RATE), '-'], check=True, stdout=subprocess.PIPE).stdout
    return numpy.frombuffer(raw, dtype='<i2').reshape(-1, 2).astype(numpy.float64)


def envelope(signal, rate, block_rate):
    """Mean absolute level in blocks of 1/block_rate s."""
    block = rate // block_rate
    usable = len(signal) // block * block
    return numpy.abs(signal[:usable]).reshape(-1, block).mean(axis=1)


def best_lag(board, music, rate):
    """The lag in samples at which the board's sound best matches the music
    (board[lag + i] ~ music[i]), by cross-correlation through FFTs, and the
    normalised correlation there."""
    n = 1
    while n < len(board) + len(music):
        n *= 2
    a = numpy.fft.rfft(board - board.mean(), n)
    b = numpy.fft.rfft(music - music.mean(), n)
    corr = numpy.fft.irfft(a * numpy.conj(b), n)[:len(board)]
    lag = int(numpy.argmax(corr))
    overlap_board = board[lag:lag + len(music)]
    overlap_music = music[:len(overlap_board)]
    norm = numpy.sqrt(numpy.sum(overlap_board ** 2) * numpy.sum(overlap_music ** 2))
    return lag, float(corr[lag] / norm) if norm > 0 else 0.0


def normalised_correlation(a, b):
    norm = numpy.sqrt(numpy.sum(a ** 2) * numpy.sum(b ** 2))
    return float(numpy.sum(a * b) / norm) if norm > 0 else 0.0


def local_lags(board, music, rate, coarse_lag, step_s=10, window_s=1, search_s=1.0):
    """(music second, lag in seconds, normalised correlation) of 1 s windows
    of the music every 10 s, each found within search_s of the last window's
    lag (the first one's within search_s of coarse_lag), so that the lag is
    followed as it grows, by underruns, over the show."""
    found = []
    around = coarse_lag
    for t in range(0, int(len(music) / rate) - window_s, step_s):
        seg = music[t * rate:(t + window_s) * rate]
        lo = t * rate + around - int(search_s * rate)
        hi = lo + len(seg) + 2 * int(search_s * rate)
        if lo < 0 or hi > len(board) or not seg.any():
            continue
        part = board[lo:hi]
        n = 1
        while n < len(part) + len(seg):
            n *= 2
        corr = numpy.fft.irfft(numpy.fft.rfft(part, n) * numpy.conj(numpy.fft.rfft(seg, n)), n)
        corr = corr[:len(part) - len(seg) + 1]
        k = int(numpy.argmax(corr))
        overlap = part[k:k + len(seg)]
        norm = numpy.sqrt(numpy.sum(overlap ** 2) * numpy.sum(seg ** 2))
        quality = float(corr[k] / norm) if norm > 0 else 0.0
        found.append((t, (lo + k) / rate - t, quality))
        if quality > 0.5:
            around = lo + k - t * rate
    return found


def aligned_levels(board_signal, music_signal, rate, block_rate, times, lags, heard):
    """Blocks of 1/block_rate s of the music's level and of the board's where
    the lags (seconds, at the music's seconds times) put that music, over the
    first heard blocks; a block the wav does not reach is silent."""
    want = envelope(music_signal, rate, block_rate)
    board_level = numpy.append(envelope(board_signal, rate, block_rate), 0.0)
    seconds = numpy.arange(len(want)) / block_rate
    at = numpy.round((seconds + numpy.interp(seconds, times, lags)) * rate).astype(numpy.int64) // (rate // block_rate)
    at[(at < 0) | (at >= len(board_level))] = len(board_level) - 1
    return want[:heard], board_level[at][:heard]


def lost_runs(want, got):
    """Runs of blocks in which the music sounds and the board is under
    CHANNEL_FLOOR of its level: (first block, last block, sounding blocks
    lost). A block where the music is quiet neither adds to a run nor ends
    it; a block at its level ends it."""
    runs, first, lost = [], None, 0
    for i in range(len(want)):
        if want[i] <= SOUNDING:
            continue
        if got[i] < CHANNEL_FLOOR * want[i]:
            if first is None:
                first, lost = i, 0
            last, lost = i, lost + 1
        elif first is not None:
            runs.append((first, last, lost))
            first = None
    if first is not None:
        runs.append((first, last, lost))
    return runs


def check_sound(case, wav, ogg, start_host, launcher_host, wav_marks, loop_start):
    """The board's wav against the decoded music. qemu writes the wav from
    the moment the guest starts playing, in step with the host's clock:
    wav_marks, the file's size at host times during the run, place it on the
    host's clock. loop_start: when the program's main loop began (seconds
    after its start line, seen on the screen), where the music starts."""
    if loop_start is None:
        loop_start = float('nan')
    if not os.path.exists(wav) or os.path.getsize(wav) <= 44:
        fail(f'{case}: the board made no sound (qemu wrote no samples)')
        return
    rate, board_lr = read_wav(wav)
    music_lr = decode_music(ogg)
    board, music = board_lr.mean(axis=1), music_lr.mean(axis=1)
    if rate != MUSIC_RATE:
        fail(f'{case}: the board\'s sound is at {rate} Hz, not {MUSIC_RATE}')
        return
    length = len(board) / rate
    # Where the wav lies on the host's clock: a line through (host time,
    # seconds written) fitted to the marks taken while it was being written.
    marks = [(host, (size - 44) / (rate * 4)) for host, size in wav_marks if size > 44 + rate * 4]
    if len(marks) < 3:
        fail(f'{case}: the board\'s sound: too few looks at the wav while it was written')
        return
    slope, wav_start = numpy.polyfit([m[1] for m in marks], [m[0] for m in marks], 1)
    note(f'sound: {case}: wav {length:.2f} s at {rate} Hz, written from {wav_start - start_host:.2f} s after '
         f'the program\'s start (the sound device\'s opening) at {1 / slope:.4f} s of sound a second; '
         f'it ends {wav_start + length - launcher_host:+.2f} s from the launcher\'s line')
    # Cross-correlation on the samples decimated to 11025 Hz, then the lag of
    # 1 s windows around it.
    coarse, whole = best_lag(board[::4], music[::4], rate // 4)
    windows = local_lags(board, music, rate, coarse * 4)
    if not windows:
        fail(f'{case}: the board\'s sound holds none of the music')
        return
    first_lag, last_lag = windows[0][1], windows[-1][1]
    median_corr = float(numpy.median([w[2] for w in windows]))
    start_up = wav_start + first_lag - start_host
    note(f'sound: {case}: cross-correlation peaks at {coarse / (rate / 4):.3f} s of the wav (normalised '
         f'{whole:.3f}); 1 s windows every 10 s: lag {first_lag:.3f} s at the music\'s start, '
         f'{last_lag:.3f} s at {windows[-1][0]} s, median correlation {median_corr:.3f}')
    note(f'sound: {case}: the music starts {start_up:.2f} s after the program\'s start line; its start-up '
         f'ended (the main loop began) at {loop_start:.2f} s by the screen: the sound comes '
         f'{start_up - loop_start:.2f} s later (the sound device\'s and qemu\'s buffers)')
    if median_corr < 0.8:
        fail(f'{case}: the board\'s sound matches the music poorly (median correlation {median_corr:.3f})')
    if not 0 <= start_up - loop_start <= SOUND_LATENCY:
        fail(f'{case}: the music starts {start_up:.2f} s after the program\'s start, its start-up ends at '
             f'{loop_start:.2f} s')
    if abs(slope - 1) > 0.01:
        fail(f'{case}: qemu wrote {1 / slope:.4f} s of sound a second of the host\'s clock')
    if abs(wav_start + length - launcher_host) > TIME_TOLERANCE:
        fail(f'{case}: the sound ends {wav_start + length - launcher_host:+.2f} s from the hand-over')
    # Underruns: time the music lost on the board (the lag grows), and 10 ms
    # blocks where the music sounds and the board was silent.
    growth = last_lag - first_lag
    note(f'sound: {case}: the lag grew by {1000 * growth:.1f} ms over the show')
    if growth > LAG_GROWTH:
        fail(f'{case}: the board lost {1000 * growth:.0f} ms of the music over the show (at most '
             f'{1000 * LAG_GROWTH:.0f} ms)')
    block_rate = 100
    times = numpy.array([w[0] for w in windows], dtype=numpy.float64)
    lags = numpy.array([w[1] for w in windows], dtype=numpy.float64)
    heard = int(round((length - first_lag) * block_rate))
    want, got = aligned_levels(board, music, rate, block_rate, times, lags, heard)
    sounding = want > SOUNDING
    missing = int(numpy.count_nonzero(sounding & (got < 2)))
    share = missing / max(1, int(numpy.count_nonzero(sounding)))
    note(f'sound: {case}: {missing} of {int(numpy.count_nonzero(sounding))} sounding 10 ms blocks of the '
         f'music silent on the board (underruns: {100 * share:.2f} % of the music heard)')
    if share > SILENT_SHARE:
        fail(f'{case}: the board\'s sound was silent for {100 * share:.2f} % of the music (at most '
             f'{100 * SILENT_SHARE:.2f} %)')
    # Each channel on its own, in the 1 s windows at their lags: its level
    # against the same channel of the music (root mean square over all the
    # windows), and its correlation with the music's same channel and with
    # the other one (the music's two channels are alike, at 0.91, but not
    # the same). Then over the whole show, in 100 ms blocks at the lags of
    # the windows that found the music: a run of blocks where the music's
    # channel sounds and the board's is under a quarter of its level fails
    # once it holds 2 s less one block of sounding music, so that 2 s lost
    # anywhere fail whatever the blocks' edges, while an underrun's gap of
    # tens of ms leaves a block most of its level. A window found the music
    # where it correlates over 0.5 at a lag the board can have: the lag only
    # grows, by LAG_GROWTH at most. Where the music repeats a bar, a window
    # with a gap in it can match a bar off (the lag a second out); the
    # blocks between it and the next window would be misplaced.
    found = [w for w in windows if w[2] > 0.5 and
             first_lag - LAG_SLACK <= w[1] <= first_lag + LAG_GROWTH + LAG_SLACK] or windows
    found_times = numpy.array([w[0] for w in found], dtype=numpy.float64)
    found_lags = numpy.array([w[1] for w in found], dtype=numpy.float64)
    channel_rate = int(round(1 / CHANNEL_BLOCK))
    lost_limit = int(round(CHANNEL_LOST * channel_rate)) - 1
    for c, name in enumerate(('left', 'right')):
        own, other, board_energy, music_energy = [], [], 0.0, 0.0
        for t, lag, _ in windows:
            at = int(round((t + lag) * rate))
            seg = board_lr[at:at + rate, c]
            if at < 0 or len(seg) < rate:
                continue
            same = music_lr[t * rate:(t + 1) * rate, c]
            cross = music_lr[t * rate:(t + 1) * rate, 1 - c]
            own.append(normalised_correlation(seg, same))
            other.append(normalised_correlation(seg, cross))
            board_energy += float(numpy.sum(seg ** 2))
            music_energy += float(numpy.sum(same ** 2))
        ratio = float(numpy.sqrt(board_energy / music_energy)) if music_energy > 0 else 0.0
        own_m = float(numpy.median(own)) if own else 0.0
        other_m = float(numpy.median(other)) if other else 0.0
        note(f'sound: {case}: {name} channel at {ratio:.3f} of the music\'s level; correlation with the '
             f'music\'s {name} channel {own_m:.3f}, with the other one {other_m:.3f} (medians of the windows)')
        if abs(ratio - 1) > LEVEL_TOLERANCE:
            fail(f'{case}: the {name} channel plays at {ratio:.3f} of the music\'s level, not 1 within '
                 f'{LEVEL_TOLERANCE}')
        if own_m < other_m + CHANNEL_MARGIN or own_m < 0.8:
            fail(f'{case}: the {name} channel follows the music\'s {name} channel ({own_m:.3f}) no better '
                 f'than the other one ({other_m:.3f})')
        want_c, got_c = aligned_levels(board_lr[:, c], music_lr[:, c], rate, channel_rate, found_times,
                                       found_lags, int((length - first_lag) * channel_rate))
        runs = lost_runs(want_c, got_c)
        note(f'sound: {case}: {name} channel in {1000 * CHANNEL_BLOCK:.0f} ms blocks: '
             f'{sum(r[2] for r in runs)} of {int(numpy.count_nonzero(want_c > SOUNDING))} where the music\'s '
             f'{name} channel sounds under {CHANNEL_FLOOR} of its level on the board, the longest run '
             f'{max((r[2] for r in runs), default=0) * CHANNEL_BLOCK:.1f} s of sounding music')
        for first, last, lost in runs:
            if lost < lost_limit:
                continue
            span = slice(first, last + 1)
            heard_there = want_c[span] > SOUNDING
            level = float(got_c[span][heard_there].sum() / want_c[span][heard_there].sum())
            start_s, end_s = first / channel_rate, (last + 1) / channel_rate
            in_wav = start_s + numpy.interp(start_s, found_times, found_lags), \
                end_s + numpy.interp(end_s, found_times, found_lags)
            fail(f'{case}: the {name} channel was silent or under {CHANNEL_FLOOR} of the music\'s level for '
                 f'{lost / channel_rate:.1f} s of sounding music, from {start_s:.1f} to {end_s:.1f} s of the music '
                 f'({in_wav[0]:.1f} to {in_wav[1]:.1f} s of the wav), at {level:.3f} of its level there (a run '
                 f'of {lost_limit / channel_rate:.1f} s fails)')


# The cases -------------------------------------------------------------------

ALL_CASES = ('run', 'oldkernel', 'buttons', 'alsa', 'damaged', 'nosound', 'noscreen', 'frames')
START = r'^board: start ([0-9.]+)(?:, environment: (.*))?'
EXIT = r'^board: exit (\d+) ([0-9.]+)'
LAUNCHER = r'^board: launcher started in (\S+) at ([0-9.]+)'
BOOT_TIMEOUT = 180


def boot(context, case, **options):
    log = os.path.join(context.out, f'serial-{case}.log')
    b = board_mod.Board(context.kernel_dir, context.initramfs, case, serial_log=log, **options)
    found = b.wait_for(r'^board: case (\S+), devices:(.*)', BOOT_TIMEOUT)
    if found is None:
        b.close()
        raise RuntimeError(f'the board did not come up in case {case} within {BOOT_TIMEOUT} s '
                           f'(serial line in {log}; qemu said: {" / ".join(b.errors)})')
    b.devices = found[1].group(2).split()
    b.torn = []
    started = b.wait_for(START, 30)
    if started is None:
        b.close()
        raise RuntimeError(f'the program did not start in case {case} (serial line in {log})')
    b.start_host = started[0]
    b.start_guest = float(started[1].group(1))
    b.environment = started[1].group(2) or ''
    try:
        priority = f'qemu at nice {os.getpriority(os.PRIO_PROCESS, b.process.pid)}'
    except OSError:
        priority = 'qemu\'s priority unknown'
    note(f'{case}: board up, devices {" ".join(b.devices) or "none"}; program started '
         f'{b.start_host:.2f} s after qemu (guest uptime {b.start_guest:.2f} s); {priority}')
    return b


RETAKES = 3  # screendumps taken again when one catches the program mid-frame
RETAKE_GAP = 0.03  # seconds between them: longer than the board takes to draw a logo frame


def dump_at(b, program_seconds, path, torn=None):
    """Waits until the program has run program_seconds (host clock, from the
    start line), then takes a screendump; returns the program time of it.
    The program's frame reaches the screen row by row, so a screendump may
    catch two frames at once, the next one above a row and the last one
    below it: when torn (given the picture in 5-6-5 space) says the picture
    is such a pair, it is kept as <path>-torn-<n>.ppm and taken again, up to
    RETAKES times. Any other picture stands as taken."""
    wait = b.start_host + program_seconds - b.now()
    if wait > 0:
        time.sleep(wait)
    taken = b.screendump(path) - b.start_host
    for retake in range(RETAKES):
        if torn is None or not torn(to_565(read_ppm(path))):
            break
        name = f'{path[:-4]}-torn-{retake + 1}.ppm'
        os.replace(path, name)
        b.torn.append((taken, os.path.basename(name)))
        # Taken at once, the next one lands in the same frame's drawing.
        time.sleep(RETAKE_GAP)
        taken = b.screendump(path) - b.start_host
    return taken


def report_torn(case, b):
    if b.torn:
        note(f'picture: {case}: {len(b.torn)} screendumps caught the program mid-frame and were taken '
             f'again: ' + ', '.join(f'{t:.2f} s ({name})' for t, name in b.torn))


def check_picture(label, dump_path, want_path):
    dump = read_ppm(dump_path)
    want = read_png(want_path)
    differing = compare_565(dump, want)
    note(f'picture: {label}: {differing} of {want.shape[0] * want.shape[1]} pixels differ in 5-6-5 '
         f'space from {os.path.basename(want_path)}')
    return differing


# What each whole-show case's board must offer the program, and must not.
SHOW_DEVICES = {
    'run': (('fb0', 'dsp'), ('snd/pcmC0D0p', 'input/mice')),
    'oldkernel': (('fb0', 'dsp'), ('snd/pcmC0D0p', 'input/mice')),
    'alsa': (('fb0', 'snd/pcmC0D0p'), ('dsp', 'input/mice')),
}
LAUNCH_ENVIRONMENT = 'HOME PATH'  # all the program's environment holds, as a launcher starts it
REFUSED = r'^board: refused (\d+) (\S+)(?: \(operation (\d+)\))? at ([0-9.]+)'
REFUSED_TOTALS = r'^board: refused in all \(([^)]*)\):(.*)'
# The calls the card's C library tries on the old kernel and does without:
# each with what serves in its place. A refusal not listed here fails the
# case, so a new call whose fallback is unknown cannot pass unseen.
EXPECTED_REFUSALS = {
    398: ('rseq', 'optional: the library registers no restartable sequences and reads the processor '
                  'with getcpu'),
    384: ('getrandom', 'malloc\'s cache key: taken from the clock instead'),
    397: ('statx', 'fstat falls back to fstatat64'),
    403: ('clock_gettime64', 'every clock reading falls back to clock_gettime'),
}
# What Linux 2.6.24 hands an ARM EABI program at its start: the entries of
# its auxiliary vector, in its order, and the kernel user helpers' version.
OLD_VECTOR = ('HWCAP', 'PAGESZ', 'CLKTCK', 'PHDR', 'PHENT', 'PHNUM', 'BASE', 'FLAGS', 'ENTRY', 'UID',
              'EUID', 'GID', 'EGID', 'SECURE', 'PLATFORM')
OLD_KUSER_VERSION = 3
VECTOR = r'^board: the program\'s auxiliary vector: (.*)'
KUSER = r'^board: kernel user helpers version (\d+)'


def check_launch(case, b):
    """The program started as a console's launcher starts it: the board's
    devices as the case wants them, nothing in its environment but PATH and
    HOME."""
    need, absent = SHOW_DEVICES.get(case, ((), ('input/mice',)))
    for device in need:
        if device not in b.devices:
            fail(f'{case}: the board lacks /dev/{device}: {b.devices}')
    for device in absent:
        if device in b.devices:
            fail(f'{case}: the board has /dev/{device}, which the case leaves out')
    environment = ' '.join(sorted(b.environment.split()))
    if environment != LAUNCH_ENVIRONMENT:
        fail(f'{case}: the program\'s environment holds {environment or "nothing"}, '
             f'not just {LAUNCH_ENVIRONMENT}')


def first_match(b, pattern):
    return next((m for _, text in b.lines for m in [re.match(pattern, text)] if m), None)


def old_start(case, b):
    """The old kernel's case: what the program was started with, as the
    filter's helper saw it. Returns the auxiliary vector's entry names
    (None when the helper did not say)."""
    kuser = first_match(b, KUSER)
    vector = first_match(b, VECTOR)
    if kuser is None:
        fail(f'{case}: the kernel user helpers\' version was not reported')
    else:
        note(f'{case}: the kernel user helpers\' version: {kuser.group(1)}')
        if int(kuser.group(1)) != OLD_KUSER_VERSION:
            fail(f'{case}: the kernel user helpers say version {kuser.group(1)}, not Linux 2.6.24\'s '
                 f'{OLD_KUSER_VERSION}')
    if vector is None:
        fail(f'{case}: the program\'s auxiliary vector was not reported')
        return None
    note(f'{case}: the program\'s auxiliary vector: {vector.group(1)}')
    names = tuple(entry.split('=')[0] for entry in vector.group(1).split())
    if names != OLD_VECTOR:
        fail(f'{case}: the program started with the entries {" ".join(names)}, not those Linux 2.6.24 '
             f'gives ({" ".join(OLD_VECTOR)})')
    return names


def report_refused(case, b):
    """The old kernel's case: the calls the filter refused, each the first
    time and in all; each must be one the card is known to do without."""
    first = [(m.group(1), m.group(2), m.group(3), float(m.group(4)))
             for _, text in b.lines for m in [re.match(REFUSED, text)] if m]
    totals = [m for _, text in b.lines for m in [re.match(REFUSED_TOTALS, text)] if m]
    filtered = [text for _, text in b.lines if text.startswith('board: old kernel\'s calls only')]
    if not filtered:
        fail(f'{case}: the filter of the old kernel\'s calls did not start')
        return
    note(f'{case}: {filtered[0][len("board: "):]}')
    distinct = sorted({(int(n), name) for n, name, _, _ in first})
    note(f'{case}: {len(distinct)} calls refused (ENOSYS): ' +
         ', '.join(f'{n} {name}' for n, name in distinct))
    for n, name in distinct:
        expected = EXPECTED_REFUSALS.get(n)
        if expected is None or expected[0] != name:
            fail(f'{case}: the old kernel refused {n} {name}, which the card is not known to do without')
        else:
            note(f'{case}: refused {n} {name}: {expected[1]}')
    for n, name, operation, uptime in first:
        if operation is not None:
            note(f'{case}: refused futex operation {operation} at {uptime:.2f} s of uptime')
    if totals:
        note(f'{case}: refused in all ({totals[-1].group(1)}):{totals[-1].group(2)}')
    else:
        fail(f'{case}: the filter gave no count of the refused calls')


# SDL's words when the kernel fails its write to the sound device (EIO, after
# it waited for a played period the longer of 0.1 s and 1.1 times the
# device's buffer), on the OSS and the ALSA path; SDL plays no more after it.
SOUND_DEVICE_STALLED = ('Audio write: Input/output error', 'ALSA write failed (unrecoverable)')
STALL_WAIT = 1.1 * 8192 / MUSIC_RATE  # seconds, for the card's buffer of 8 periods of 1,024 frames
SHOW_ATTEMPTS = 3
# Underruns: the kernel's own account of the playback stream (either path;
# "XRUN: pcmC0D0p" with the kernel's time in seconds since the boot) and the
# sound library's on the ALSA path.
KERNEL_XRUN = r'^\[\s*([0-9.]+)\].*XRUN: pcmC0D0p'
LIBRARY_UNDERRUN = 'underrun occurred'
UNDERRUNS_ALLOWED = 0


def run_show(context, case='run'):
    """The whole show with sound, once more (up to SHOW_ATTEMPTS in all)
    where the board's sound device stalled: the kernel gave up waiting for a
    played period and failed the program's write, and SDL played no more.
    A stalled run hides nothing: its pictures, time, hand-over and calls
    count as in any run, its sound is checked up to the stall, and its files
    are kept in stalled-<case>-<n>/; the case runs again for a whole show's
    sound, and the check's last line says how many runs were set aside."""
    for attempt in range(1, SHOW_ATTEMPTS + 1):
        stalled = run_show_once(context, case)
        if stalled is None:
            return
        kept = os.path.join(context.out, f'stalled-{case}-{attempt}')
        os.makedirs(kept, exist_ok=True)
        for name in os.listdir(context.out):
            if (name.startswith((f'{case}-logo-', f'{case}-credits-', f'board-{case}.', f'board-{case}-sound.'))
                    or name == f'serial-{case}.log'):
                os.replace(os.path.join(context.out, name), os.path.join(kept, name))
        sound_json = os.path.join(kept, f'board-{case}-sound.json')
        if os.path.exists(sound_json):
            with open(sound_json) as f:
                sound = json.load(f)
            sound['wav'] = os.path.join(context.final_out, os.path.basename(kept), os.path.basename(sound['wav']))
            with open(sound_json, 'w') as f:
                json.dump(sound, f)
        why = (f'{case} run {attempt}: the sound device stalled at {stalled:.1f} s of the show '
               f'(files in {os.path.basename(kept)}/)')
        context.set_aside.append(why)
        if attempt == SHOW_ATTEMPTS:
            fail(f'{case}: the board\'s sound device stalled in all {SHOW_ATTEMPTS} runs')
            return
        note(f'{why}; the case runs again for the whole show\'s sound')


def count_underruns(case, b, loop_start):
    """The underruns of a whole show, on the kernel's account and the sound
    library's (program seconds), each one a click the listener hears once
    the music plays: from the main loop's start (loop_start, when the music
    is started), to the hand-over. Before it the device plays the silence
    that the sound library feeds it while the start-up runs; underruns
    there are reported, not counted."""
    kernel = [float(m.group(1)) - b.start_guest for _, text in b.lines for m in [re.match(KERNEL_XRUN, text)] if m]
    library = [stamp - b.start_host for stamp, text in b.lines if LIBRARY_UNDERRUN in text]
    since = loop_start if loop_start is not None else 0.0
    for name, times in (('on the kernel\'s account', kernel), ('from the sound library', library)):
        before = [t for t in times if t < since]
        heard = [t for t in times if t >= since]
        note(f'sound: {case}: underruns {name}: {len(heard)} while the music played' +
             (f' (at {", ".join(f"{t:.1f}" for t in heard)} s of the program)' if heard else '') +
             (f'; {len(before)} in the silence before it (at {", ".join(f"{t:.1f}" for t in before)} s)'
              if before else ''))
        if len(heard) > UNDERRUNS_ALLOWED:
            fail(f'{case}: {len(heard)} underruns of the board\'s sound {name} while the music played')


def ended_early(case, b, seconds):
    """Whether the program ended within its first seconds (before the logo's
    first screendump); says so, and why where the serial line shows it."""
    ended = b.wait_for(EXIT, seconds)
    if ended is None:
        return False
    status, uptime = int(ended[1].group(1)), float(ended[1].group(2))
    why = f'status {status}' + (f' (signal {status - 128})' if status > 128 else '')
    vector = first_match(b, VECTOR)
    if vector is not None and 'RANDOM' not in vector.group(1).split():
        why += (', started without AT_RANDOM, as Linux 2.6.24 starts a program: a C library start-up '
                'that reads the 16 random bytes it points at dies')
    fail(f'{case}: the program ended {uptime - b.start_guest:.2f} s after its start, before its first '
         f'frame, with {why}')
    return True


def run_show_once(context, case):
    """One whole show: pictures, sound, time and hand-over. Returns None, or
    the second of the show at which the board's sound device stalled."""
    wav = os.path.join(context.out, f'board-{case}.wav')
    b = boot(context, case, wav=wav)
    try:
        check_launch(case, b)
        if ended_early(case, b, context.logo_dump_seconds[0] - 1.0):
            b.wait_off(30)
            if case == 'oldkernel':
                old_start(case, b)
                report_refused(case, b)
            return None
        wav_marks = []

        def mark():
            if os.path.exists(wav):
                wav_marks.append((b.now(), os.path.getsize(wav)))
        logo_dumps = []
        for i, second in enumerate(context.logo_dump_seconds):
            path = os.path.join(context.out, f'{case}-logo-{i:02d}.ppm')
            logo_dumps.append((dump_at(b, second, path, context.is_torn_logo_frame), path))
            mark()
        for second in range(30, 260, 10):
            time.sleep(max(0.0, b.start_host + second - b.now()))
            mark()
        credit_dumps = []
        for second in CREDITS_DUMPS:
            path = os.path.join(context.out, f'{case}-credits-{second:05.1f}.ppm')
            credit_dumps.append((dump_at(b, second, path), path))
            mark()
        launched = b.wait_for(LAUNCHER + '|' + EXIT, SHOW_SECONDS + 60 - (b.now() - b.start_host))
        off = b.wait_off(30)
    finally:
        b.close()

    stall_message = next((stamp for stamp, text in b.lines if any(m in text for m in SOUND_DEVICE_STALLED)),
                         None)
    stalled = None if stall_message is None else stall_message - STALL_WAIT - b.start_host
    report_torn(case, b)
    if case == 'oldkernel':
        old_start(case, b)
        report_refused(case, b)
    loop_start = context.check_logo(case, logo_dumps)
    count_underruns(case, b, loop_start)
    for taken, path in credit_dumps:
        differing = check_picture(f'{case}: credits at {taken:.2f} s of the program', path,
                                  context.frames[CREDITS_CAPTURE])
        if differing:
            fail(f'{case}: the credits\' screendump at {taken:.2f} s differs from the capture in '
                 f'{differing} pixels')

    if launched is None or launched[1].group(0).startswith('board: exit'):
        fail(f'{case}: the launcher did not start after the show' +
             (f' (the program ended: {launched[1].group(0)})' if launched else ''))
        return stalled
    stamp, match = launched
    folder, guest_end = match.group(1), float(match.group(2))
    host_show = stamp - b.start_host
    guest_show = guest_end - b.start_guest
    note(f'time: {case}: program start to launcher {host_show:.2f} s on the host\'s clock, '
         f'{guest_show:.2f} s on the guest\'s (uptime {b.start_guest:.2f} -> {guest_end:.2f}); '
         f'the show is {SHOW_SECONDS} s')
    if abs(host_show - SHOW_SECONDS) > TIME_TOLERANCE:
        fail(f'{case}: the show took {host_show:.2f} s of the host\'s clock, not {SHOW_SECONDS} s')
    if abs(guest_show - host_show) > TIME_TOLERANCE:
        fail(f'{case}: the guest\'s clock ({guest_show:.2f} s) and the host\'s ({host_show:.2f} s) disagree')
    note(f'hand-over: {case}: the launcher started in {folder} '
         f'{stamp - b.start_host - credit_dumps[-1][0]:.2f} s after the last credits screendump')
    if folder != '/usr/gp2x':
        fail(f'{case}: the launcher started in {folder}, not /usr/gp2x')
    if stamp - b.start_host < credit_dumps[-1][0]:
        fail(f'{case}: the launcher started before the credits ended')
    if not off:
        fail(f'{case}: the board did not power off after the launcher')
    sound_end = stamp
    if stalled is not None:
        # The sound up to the stall: the wav as it stood at the last look
        # before it, which then stands for the show's end.
        before = [(host, size) for host, size in wav_marks if host < b.start_host + stalled]
        if before:
            sound_end, size = before[-1]
            wav_marks = before
            cut = os.path.join(context.out, f'board-{case}.until-stall.wav')
            with wave.open(wav, 'rb') as whole, wave.open(cut, 'wb') as part:
                part.setparams(whole.getparams())
                part.writeframes(whole.readframes((size - 44) // 4))
            wav = cut
        note(f'sound: {case}: the sound device stalled at {stalled:.1f} s of the show; its sound is '
             f'checked up to {sound_end - b.start_host:.1f} s')
    sound = {'case': case, 'wav': os.path.join(context.final_out, os.path.basename(wav)),
             'ogg': os.path.join(context.card, 'vorelund_opera.ogg'), 'start_host': b.start_host,
             'launcher_host': sound_end, 'wav_marks': wav_marks, 'loop_start': loop_start}
    with open(os.path.join(context.out, f'board-{case}-sound.json'), 'w') as f:
        json.dump(sound, f)
    check_sound(case, wav, sound['ogg'], b.start_host, sound_end, wav_marks, loop_start)
    return stalled


BUTTON_HELD = 7        # held down from before the start: its release is all the program sees
BUTTON_PRESSED = 0     # pressed at PRESS_SECOND: the program must hand over
RELEASE_SECOND = 16.0  # program seconds (host clock, from the start line)
KEY_SECOND = 18.0
PRESS_SECOND = 20.0
PRESS_TO_LAUNCHER = 0.5  # seconds from the press to the launcher's line
MAX_START_UP = 15.0      # seconds; the board's start-ups took 3 to 12 s


def run_buttons(context):
    """The buttons: a release alone and a key of the keyboard leave the show
    running; a press of a button hands over to the launcher within
    PRESS_TO_LAUNCHER, with the screen showing the scene of that second."""
    case = 'buttons'
    b = boot(context, case)
    events = []
    try:
        check_launch(case, b)
        ready = [text for _, text in b.lines if text.startswith('board: gamepad ready')]
        pads = [d for d in b.devices if d.startswith('input/event') and d.endswith(':board_gamepad')]
        if not ready or not pads:
            raise RuntimeError(f'{case}: no gamepad on the board ({b.devices})')
        note(f'{case}: {ready[0][len("board: "):]}, button {BUTTON_HELD} held since before the start')
        dumps = []

        def dump(second, name):
            path = os.path.join(context.out, f'{case}-{name}.ppm')
            dumps.append((dump_at(b, second, path, context.is_torn_logo_frame), path))
            return path

        def ended_by(second):
            """The launcher's or the exit line if one comes before the
            program's second; None when the show is still running then."""
            found = b.wait_for(LAUNCHER + '|' + EXIT, max(0.0, b.start_host + second - b.now()))
            return found[1].group(0) if found else None
        dump(RELEASE_SECOND - 0.5, 'before-release')
        early = ended_by(RELEASE_SECOND)
        if early is None:
            b.type_line(f'release {BUTTON_HELD}')
            events.append(('release', b.now() - b.start_host))
            early = ended_by(KEY_SECOND)
            if early is not None:
                early += f' (after the release of button {BUTTON_HELD})'
        if early is None:
            events.append(('key', b.sendkey('a') - b.start_host))
            early = ended_by(PRESS_SECOND - 0.3)
            if early is not None:
                early += ' (after a key of the keyboard)'
        if early is not None:
            b.wait_off(30)
            raise RuntimeError(f'{case}: the show ended before the press: {early}')
        dump(PRESS_SECOND - 0.3, 'before-press')
        ended_early = [text for _, text in b.lines if re.match(LAUNCHER + '|' + EXIT, text)]
        dump(PRESS_SECOND, 'at-press')
        pressed_at = b.now()
        b.type_line(f'press {BUTTON_PRESSED}')
        events.append(('press', pressed_at - b.start_host))
        launched = b.wait_for(LAUNCHER + '|' + EXIT, 20)
        b.wait_off(30)
    finally:
        b.close()
    report_torn(case, b)
    echoes = [text for _, text in b.lines if text.startswith('board: gamepad ') and 'ready' not in text]
    note(f'{case}: ' + ', '.join(f'{what} at {at:.2f} s' for what, at in events) +
         f' of the program (host clock); the gamepad said: {" / ".join(echoes)}')
    if ended_early:
        fail(f'{case}: the show ended before the press, after a release or a key: {ended_early[0]}')
    # Every screendump must be a frame of the logo intro, the scene of those
    # seconds (the one before the release only once the start-up is over:
    # before its first frame the screen is not yet the demo's).
    for i, (taken, path) in enumerate(dumps):
        picture = to_565(read_ppm(path))
        known = context.is_logo_frame(picture)
        note(f'picture: {case}: the screendump at {taken:.2f} s {"is" if known else "is not"} a frame of the '
             f'logo intro')
        if not known and (i > 0 or taken > MAX_START_UP):
            fail(f'{case}: the screen at {taken:.2f} s ({os.path.basename(path)}) is no frame of the logo '
                 f'intro, the scene of that second')
    if launched is None or launched[1].group(0).startswith('board: exit'):
        fail(f'{case}: no hand-over to the launcher after the press' +
             (f' (the program ended: {launched[1].group(0)})' if launched else ''))
        return
    delay = launched[0] - pressed_at
    note(f'{case}: the launcher started in {launched[1].group(1)} {delay:.3f} s after the press '
         f'(the host typing the press on the serial line, the gamepad writing it, the program\'s '
         f'frame and shut-down, the launcher\'s start and its line back)')
    if delay > PRESS_TO_LAUNCHER:
        fail(f'{case}: the hand-over came {delay:.3f} s after the press, not within {PRESS_TO_LAUNCHER} s')
    if launched[1].group(1) != '/usr/gp2x':
        fail(f'{case}: the launcher started in {launched[1].group(1)}, not /usr/gp2x')


def run_damaged(context):
    """The damaged picture: the program's message and status, and the screen
    it leaves, seen while /init holds it at the write of its message (before
    its exit, after which SDL clears the screen and the console leaves
    graphics mode)."""
    b = boot(context, 'damaged')
    dump = os.path.join(context.out, 'damaged-held.ppm')
    try:
        held = b.wait_for(r'^board: held at a write to standard error', 60)
        if held is not None:
            b.screendump(dump)
            b.type_line('go')
        message = b.wait_for(r'^Couldn\'t load (\S+): (.*)', 30)
        ended = b.wait_for(EXIT, 30)
        b.wait_off(30)
    finally:
        b.close()
    if held is None:
        fail('damaged picture: the program was not held at a write of its message')
    if message is None:
        fail('damaged picture: no "Couldn\'t load" message on the serial line')
    else:
        note(f'damaged picture: "{message[1].group(0)}"')
        if message[1].group(1) != board_mod.DAMAGED_PICTURE:
            fail(f'damaged picture: the message names {message[1].group(1)}')
    if ended is None:
        fail('damaged picture: the program did not end')
        return
    status = int(ended[1].group(1))
    note(f'damaged picture: exit status {status}')
    if status != 3:
        fail(f'damaged picture: status {status}, not 3')
    if held is None:
        return
    # Nothing of the pictures reaches the screen: the screen the program
    # leaves is black all over.
    drawn = int(numpy.count_nonzero(to_565(read_ppm(dump))))
    note(f'damaged picture: {drawn} pixels not black on the screen the program left, held at its message')
    if drawn:
        fail(f'damaged picture: {drawn} pixels drawn on the screen')


def run_nosound(context):
    b = boot(context, 'nosound')
    try:
        if 'dsp' in b.devices:
            fail('the board without sound still has /dev/dsp')
        warning = b.wait_for(r'^Warning: (.*)', 30)
        reason = b.wait_for(r'^Reason: (.*)', 5) if warning else None
        logo_dumps = []
        for i, second in enumerate(context.logo_dump_seconds):
            path = os.path.join(context.out, f'nosound-logo-{i:02d}.ppm')
            logo_dumps.append((dump_at(b, second, path, context.is_torn_logo_frame), path))
        ended = b.wait_for(EXIT, max(0.0, b.start_host + 20 - b.now()))
    finally:
        b.close()
    if warning is None:
        fail('no sound device: no audio warning on the serial line')
    else:
        note(f'no sound device: "{warning[1].group(0)}" / "{reason[1].group(0) if reason else ""}"')
    if ended is not None:
        fail(f'no sound device: the program ended: {ended[1].group(0)}')
    else:
        note('no sound device: the show still running 20 s after the start')
    report_torn('nosound', b)
    context.check_logo('nosound', logo_dumps)


def run_noscreen(context):
    b = boot(context, 'noscreen')
    try:
        if 'fb0' in b.devices:
            fail('the board without a screen still has /dev/fb0')
        message = b.wait_for(r'^Couldn\'t (initialize SDL|set video mode): (.*)', 60)
        ended = b.wait_for(EXIT, 30)
        b.wait_off(30)
    finally:
        b.close()
    if message is None or ended is None:
        fail('no screen: no start-up message and exit status on the serial line')
        return
    status = int(ended[1].group(1))
    want = 1 if message[1].group(1) == 'initialize SDL' else 2
    note(f'no screen: "{message[1].group(0)}", exit status {status}')
    if status != want:
        fail(f'no screen: status {status} after "{message[1].group(0)}", not {want}')
    if not message[1].group(2).strip():
        fail('no screen: the message gives no reason')


def run_frames(context):
    """The moving scenes: the virtual-clock build holds chosen instants."""
    holds = context.hold_seconds
    b = boot(context, 'frames', holds=holds)
    got = []
    try:
        for i, _ in enumerate(holds):
            found = b.wait_for(r'^hold (\d+)', 600)
            if found is None:
                break
            at_us = int(found[1].group(1))
            path = os.path.join(context.out, f'frames-{at_us / 1e6:08.3f}.ppm')
            b.screendump(path)
            got.append((at_us, path))
            b.type_line('next')
        ended = b.wait_for(EXIT, 60)
    finally:
        b.close()
    if len(got) != len(holds):
        fail(f'moving scenes: the board build held {len(got)} of {len(holds)} instants')
    if ended is None or ended[1].group(1) != '0':
        fail('moving scenes: the board build did not end well' + (f': {ended[1].group(0)}' if ended else ''))
    for at_us, path in got:
        want = capture_frames(context.capture, context.card, context.out, [at_us / 1e6])[at_us / 1e6]
        differing = check_picture(f'frame at {at_us / 1e6:.6f} s of the virtual clock', path, want)
        if differing:
            fail(f'moving scenes: the frame at {at_us / 1e6:.3f} s differs in {differing} pixels')


class Context:
    pass


def logo_frames(capture, card, out, first, last):
    """The intro's pictures step by step from the capture's frames between
    first and last seconds, in 5-6-5 space: (array of one picture per step,
    {picture bytes: the steps showing it}). The capture's intro keeps each
    step for the same number of frames; a picture held longer (the first
    step's black screen, while the logo is still above it) stands for as
    many steps as it lasts."""
    folder = os.path.join(out, f'capture-logo-{first:g}-{last:g}')
    if not os.path.isdir(folder) or not os.listdir(folder):
        os.makedirs(folder, exist_ok=True)
        subprocess.run([capture, '--data', card, '--frames', folder, '--from', f'{first}',
                        '--to', f'{last}', '--quiet'], check=True)
    names = sorted(os.listdir(folder))
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-pattern_type', 'glob', '-i',
                          os.path.join(folder, '*.png'), '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                         check=True, stdout=subprocess.PIPE).stdout
    pictures = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(len(names), 240, 320, 3)
    # Runs of equal frames: (first frame, frames, picture).
    runs = []
    for i, picture in enumerate(pictures):
        if runs and numpy.array_equal(picture, pictures[runs[-1][0]]):
            runs[-1][1] += 1
        else:
            runs.append([i, 1])
    per_step = int(numpy.median([n for _, n in runs[1:-1]]))
    sequence, shows = [], {}
    for start, frames in runs:
        picture = to_565(pictures[start])
        first_step = int(round(start / per_step))
        for step in range(first_step, first_step + max(1, int(round(frames / per_step)))):
            if step != len(sequence):
                raise RuntimeError(f'the capture\'s intro frames do not fall into steps of {per_step} frames '
                                   f'({folder}, frame {start})')
            sequence.append(picture)
            shows.setdefault(picture.tobytes(), []).append(step)
    return numpy.stack(sequence), shows


def joined_at_a_row(picture, sequence):
    """Whether picture is two consecutive steps of the sequence joined at a
    row: one step's rows above it, the other's from it down."""
    rows_equal = (sequence == picture[numpy.newaxis]).all(axis=2)  # steps x rows
    above = numpy.cumprod(rows_equal, axis=1).astype(bool)          # rows 0..r all equal
    below = numpy.cumprod(rows_equal[:, ::-1], axis=1)[:, ::-1].astype(bool)  # rows r..239 all equal
    for top, bottom in ((above[1:], below[:-1]), (above[:-1], below[1:])):
        # rows 0..r-1 of one step and r..239 of its neighbour, 0 < r < 240
        if numpy.any(top[:, :-1] & bottom[:, 1:]):
            return True
    return False


# The board's intro: a step on the first frame more than 50 ms after the
# last, its frames 17 ms at most, so a step lasts 50 to 67 ms.
STEP_SHORTEST = 0.050
STEP_LONGEST = 0.067
DUMP_TIMING = 0.03  # seconds by which a screendump's time may be off the picture it shows


def steps_fit(elapsed, steps):
    """Whether the steps seen over elapsed seconds fit steps of 50 to 67 ms:
    each screendump shows the step it falls in, one step either way of its
    time, and its time is off by up to DUMP_TIMING."""
    return (elapsed - 2 * DUMP_TIMING <= (steps + 1) * STEP_LONGEST and
            elapsed + 2 * DUMP_TIMING >= (steps - 1) * STEP_SHORTEST)


def walk_intro(dumps, shows):
    """The screendumps of the intro in time order, (program second, steps the
    picture shows), walked forward: returns (walk of (second, step),
    failures). The first dumps that show the intro's first step (a black
    screen, the logo still above it) are the start-up's screen and stand
    outside the walk. Where a picture shows several steps, the one nearest
    the line through the others stands."""
    dumps = sorted(dumps)
    while dumps and 0 in dumps[0][1]:
        dumps.pop(0)
    fixed = [(t, steps[0]) for t, steps in dumps if len(steps) == 1]
    if len(fixed) >= 2:
        slope, start = numpy.polyfit([n for _, n in fixed], [t for t, _ in fixed], 1)
    else:
        slope, start = (STEP_SHORTEST + STEP_LONGEST) / 2, dumps[0][0] if dumps else 0.0
    walk = [(t, min(steps, key=lambda n: abs(start + slope * n - t))) for t, steps in dumps]
    problems = []
    for (t0, steps0), (t1, steps1) in zip(dumps, dumps[1:]):
        # Half a second is some ten steps: the same picture again means
        # the intro stood still, whatever the capture holds it for.
        if steps0 == steps1:
            problems.append(f'at {t0:.2f} and {t1:.2f} s the screen shows the same picture of the intro: '
                            f'it stood still')
    for (t0, n0), (t1, n1) in zip(walk, walk[1:]):
        if n1 <= n0:
            problems.append(f'at {t1:.2f} s the intro shows step {n1}, at {t0:.2f} s it showed step {n0}: '
                            f'it does not go forward')
        elif not steps_fit(t1 - t0, n1 - n0):
            problems.append(f'from {t0:.2f} to {t1:.2f} s the intro went {n1 - n0} steps: not steps of '
                            f'{1000 * STEP_SHORTEST:.0f} to {1000 * STEP_LONGEST:.0f} ms')
    if len(walk) >= 2 and not steps_fit(walk[-1][0] - walk[0][0], walk[-1][1] - walk[0][1]):
        problems.append(f'over the intro\'s screendumps, {walk[-1][1] - walk[0][1]} steps in '
                        f'{walk[-1][0] - walk[0][0]:.2f} s: not steps of {1000 * STEP_SHORTEST:.0f} to '
                        f'{1000 * STEP_LONGEST:.0f} ms')
    return walk, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--card', required=True)
    parser.add_argument('--capture', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--device-build', help='the device build whose console/board/ holds the board\'s '
                        'own programs (the virtual-clock build, the old kernel\'s filter, the gamepad)')
    parser.add_argument('--cases', default=','.join(ALL_CASES))
    args = parser.parse_args()
    began = time.monotonic()

    context = Context()
    context.set_aside = []
    context.card = os.path.abspath(args.card)
    context.capture = os.path.abspath(args.capture)
    # qemu writes the sound and the screendumps from its main loop, which
    # the guest waits for: on a disk that builds beside the board keep
    # busy, a write held back by the kernel's write-back would stall the
    # board in real time. So the run's files go to memory (/dev/shm) and
    # are moved into --out at the end.
    context.final_out = os.path.abspath(args.out)
    os.makedirs(context.final_out, exist_ok=True)
    context.out = tempfile.mkdtemp(prefix='vorelund-board-',
                                   dir='/dev/shm' if os.path.isdir('/dev/shm') else None)
    try:
        run_cases(args, context)
    finally:
        shutil.copytree(context.out, context.final_out, dirs_exist_ok=True)
        shutil.rmtree(context.out, ignore_errors=True)
    note(f'board check: {time.monotonic() - began:.1f} s')
    set_aside = (f'; {len(context.set_aside)} whole-show runs set aside: ' + '; '.join(context.set_aside)
                 if context.set_aside else '; no run set aside')
    if failures:
        print(f'The board check failed ({len(failures)}){set_aside}:', file=sys.stderr)
        for message in failures:
            print(f'  {message}', file=sys.stderr)
        sys.exit(1)
    print(f'The board check passed{set_aside}.')


def run_cases(args, context):
    context.kernel_dir = board_mod.prepare_kernel()
    busybox = board_mod.prepare_busybox()
    context.initramfs = os.path.join(context.out, 'initramfs.cpio.gz')
    extra = board_mod.board_programs(args.device_build) if args.device_build else [board_mod.CALL_TABLE]
    have = {os.path.basename(path) for path in extra}
    board_mod.make_initramfs(context.initramfs, busybox, context.card, extra, context_overlays())
    context.frames = capture_frames(context.capture, context.card, context.out, [CREDITS_CAPTURE])
    context.hold_seconds = [120.0, 150.0, 200.0, 250.0]
    context.logo_dump_seconds = [5.0 + 0.5 * i for i in range(40)]
    sequence, shows = logo_frames(context.capture, context.card, context.out, 0, 34)

    def check_logo(case, dumps):
        """The screendumps of the logo intro, in time order, must be the
        capture's intro frames walking forward a step every 50 to 67 ms.
        Returns when the main loop began (program seconds), where the walk
        puts the intro's first step."""
        matched, unmatched = [], []
        for taken, path in dumps:
            picture = to_565(read_ppm(path))
            steps = shows.get(picture.tobytes())
            if steps is not None:
                matched.append((taken, steps))
            else:
                unmatched.append((taken, path, picture))
        walk, problems = walk_intro(matched, shows)
        note(f'picture: logo intro ({case}): {len(matched)} of {len(dumps)} screendumps equal a '
             f'capture frame; the walk (program second -> step): ' +
             ', '.join(f'{t:.2f}->{n}' for t, n in walk))
        for problem in problems:
            fail(f'logo intro ({case}): {problem}')
        if len(walk) < 3:
            fail(f'logo intro ({case}): too few screendumps of the moving logo')
            return None
        step_s, loop_start = numpy.polyfit([n for _, n in walk], [t for t, _ in walk], 1)
        note(f'picture: logo intro ({case}): one step every {1000 * step_s:.1f} ms '
             f'({1000 * (walk[-1][0] - walk[0][0]) / (walk[-1][1] - walk[0][1]):.1f} ms from the first '
             f'screendump of the walk to the last); the main loop began {loop_start:.2f} s after the '
             f'program\'s start')
        # Before the main loop's first frame the screen is not the demo's:
        # SDL's own mouse cursor (16x16 at most) stands at the top left from
        # the setting of the video mode until the program hides it, after the
        # sound's set-up. The loop's start found above comes early by up to a
        # few tenths of a second (the first steps, with the logo off the
        # screen, are quicker than the later ones), so a screendump up to 0.5 s
        # after it may still show the cursor.
        for taken, path, picture in unmatched:
            ys, xs = numpy.nonzero(picture)
            where = (f'{len(ys)} pixels drawn within x {xs.min()}-{xs.max()}, y {ys.min()}-{ys.max()}'
                     if len(ys) else 'black')
            if taken < loop_start + 0.5 and len(ys) and xs.max() < 16 and ys.max() < 16:
                note(f'picture: logo intro ({case}): the screendump at {taken:.2f} s, before the first '
                     f'frame, shows {where}: SDL\'s mouse cursor, before the program hides it')
            else:
                fail(f'logo intro ({case}): the screendump at {taken:.2f} s ({os.path.basename(path)}: '
                     f'{where}) equals no frame of the capture')
        return loop_start
    context.check_logo = check_logo
    context.is_logo_frame = lambda picture: picture.tobytes() in shows
    context.is_torn_logo_frame = lambda picture: (picture.tobytes() not in shows and
                                                  joined_at_a_row(picture, sequence))

    cases = {'run': run_show, 'oldkernel': lambda c: run_show(c, 'oldkernel'), 'buttons': run_buttons,
             'alsa': lambda c: run_show(c, 'alsa'), 'damaged': run_damaged, 'nosound': run_nosound,
             'noscreen': run_noscreen, 'frames': run_frames}
    for case in args.cases.split(','):
        if case == 'frames' and 'vorelund2x-board-frames' not in have:
            note('moving scenes: no board build of the virtual clock given; left out')
            continue
        wanted = {'oldkernel': 'vorelund2x-board-old-kernel', 'buttons': 'vorelund2x-board-gamepad'}.get(case)
        if wanted and wanted not in have:
            fail(f'{case}: the board\'s program {wanted} was not built')
            continue
        case_began = time.monotonic()
        try:
            cases[case](context)
        except RuntimeError as error:
            fail(str(error))
        note(f'{case}: {time.monotonic() - case_began:.1f} s')


def context_overlays():
    """Folders added to the board as they are (for trying a card program
    that needs libraries beside it): $VORELUND_BOARD_OVERLAY, colon-separated."""
    value = os.environ.get('VORELUND_BOARD_OVERLAY', '')
    return [folder for folder in value.split(':') if folder]


def recheck_sound(argv):
    """board_check.py --sound JSON [WAV]: the sound check of a whole-show
    case again, from what the run kept (board-<case>-sound.json in its
    --out folder), on its wav or on another one."""
    with open(argv[0]) as f:
        sound = json.load(f)
    wav = argv[1] if len(argv) > 1 else sound['wav']
    check_sound(sound['case'], wav, sound['ogg'], sound['start_host'], sound['launcher_host'],
                [tuple(mark) for mark in sound['wav_marks']], sound['loop_start'])
    if failures:
        sys.exit(1)
    print('The sound check passed.')


if __name__ == '__main__':
    if len(sys.argv) > 1 and sys.argv[1] == '--sound':
        recheck_sound(sys.argv[2:])
    else:
        main()
