"""The board check's sound check: the board's recorded wav against the
card's music decoded by ffmpeg, placed on the host's clock by looks at the
wav's size taken while qemu wrote it. The lag of the music in the wav, its
growth over the show (underruns), the blocks the board left silent, and
each channel's level and its correlation with the music's own channel."""
import os
import subprocess
import wave

import numpy

from board_report import fail, note

TIME_TOLERANCE = 3.0          # seconds the host's and the guest's clocks may stray from the show
MUSIC_RATE = 44100
SYNC_SECONDS = (61, 147, 223)  # the music's seconds where the picture is set against it: the first
                               # seconds of the starfield, the bars and the scroller
SYNC_TOLERANCE = 0.020         # seconds the scene clock may stray from the music heard, past the precision
SYNC_GROWTH = 0.020            # seconds that may change by from the first of those seconds to the last
BOARD_DELAY = 0.060            # seconds the emulated board may hold the music beyond the card's own
                               # buffers: the AACI's FIFO and qemu's audio timer, which a console does
                               # not have (19 to 52 ms over its runs, 2026-12-18)
SYNC_SEARCH = 0.1              # seconds about the windows' lag in which those seconds' lags are found
LAG_GROWTH = 0.5               # seconds of the music the board may lose over the show (underruns)
LAG_SLACK = 0.05               # seconds a window's lag may stray outside that in the channels' check
SILENT_SHARE = 0.005           # share of the music's sounding 10 ms blocks the board may leave silent
LEVEL_TOLERANCE = 0.05         # each channel's level against the music's: 1 within this
CHANNEL_MARGIN = 0.05          # how much better a channel's level follows its own channel than the other
SOUNDING = 30                  # mean absolute level of a block where the music sounds (of 32768)
CHANNEL_BLOCK = 0.1            # seconds: blocks in which each channel's level is set against the music's
CHANNEL_FLOOR = 0.25           # a block under this share of the music's level in its channel is lost
CHANNEL_LOST = 2.0             # seconds of sounding music a channel may not lose in one run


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
    normalised correlation there. The lag is negative where the music
    started before the board's sound began: the program starts the music
    where the scene clock will be when it is heard, past its own start."""
    n = 1
    while n < len(board) + len(music):
        n *= 2
    a = numpy.fft.rfft(board - board.mean(), n)
    b = numpy.fft.rfft(music - music.mean(), n)
    corr = numpy.fft.irfft(a * numpy.conj(b), n)
    # Lags from -len(music) to len(board): the negative ones wrap to the end.
    corr = numpy.concatenate([corr[n - len(music) + 1:], corr[:len(board)]])
    lag = int(numpy.argmax(corr)) - (len(music) - 1)
    if lag >= 0:
        overlap_board = board[lag:lag + len(music)]
        overlap_music = music[:len(overlap_board)]
    else:
        overlap_music = music[-lag:-lag + len(board)]
        overlap_board = board[:len(overlap_music)]
    peak = corr[lag + len(music) - 1]
    norm = numpy.sqrt(numpy.sum(overlap_board ** 2) * numpy.sum(overlap_music ** 2))
    return lag, float(peak / norm) if norm > 0 else 0.0


def normalised_correlation(a, b):
    norm = numpy.sqrt(numpy.sum(a ** 2) * numpy.sum(b ** 2))
    return float(numpy.sum(a * b) / norm) if norm > 0 else 0.0


def window_lag(board, music, rate, t, around, window_s=1, search_s=1.0):
    """The lag in samples of the music's window_s window at its second t in
    the board's sound, searched within search_s of around (samples), and the
    normalised correlation there; None where the board's sound does not
    reach that far or the music is silent there."""
    seg = music[t * rate:(t + window_s) * rate]
    lo = t * rate + around - int(search_s * rate)
    hi = lo + len(seg) + 2 * int(search_s * rate)
    if lo < 0 or hi > len(board) or not seg.any():
        return None
    part = board[lo:hi]
    n = 1
    while n < len(part) + len(seg):
        n *= 2
    corr = numpy.fft.irfft(numpy.fft.rfft(part, n) * numpy.conj(numpy.fft.rfft(seg, n)), n)
    corr = corr[:len(part) - len(seg) + 1]
    k = int(numpy.argmax(corr))
    overlap = part[k:k + len(seg)]
    norm = numpy.sqrt(numpy.sum(overlap ** 2) * numpy.sum(seg ** 2))
    return lo + k - t * rate, float(corr[k] / norm) if norm > 0 else 0.0


def local_lags(board, music, rate, coarse_lag, step_s=10, window_s=1, search_s=1.0):
    """(music second, lag in seconds, normalised correlation) of 1 s windows
    of the music every 10 s, each found within search_s of the last window's
    lag (the first one's within search_s of coarse_lag), so that the lag is
    followed as it grows, by underruns, over the show."""
    found = []
    around = coarse_lag
    for t in range(0, int(len(music) / rate) - window_s, step_s):
        lag = window_lag(board, music, rate, t, around, window_s, search_s)
        if lag is None:
            continue
        found.append((t, lag[0] / rate, lag[1]))
        if lag[1] > 0.5:
            around = lag[0]
    return found


def aligned_levels(board_signal, music_signal, rate, block_rate, times, lags, heard):
    """Blocks of 1/block_rate s of the music's level and of the board's where
    the lags (seconds, at the music's seconds times) put that music, over the
    first heard blocks; a block the wav does not reach is silent, and one
    before the wav's start (the music started past it) is not counted: its
    music's level is 0."""
    want = envelope(music_signal, rate, block_rate)
    board_level = numpy.append(envelope(board_signal, rate, block_rate), 0.0)
    seconds = numpy.arange(len(want)) / block_rate
    at = numpy.round((seconds + numpy.interp(seconds, times, lags)) * rate).astype(numpy.int64) // (rate // block_rate)
    want = numpy.where(at < 0, 0.0, want)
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


def place(marks, at, near=8):
    """The host time at which the wav had at seconds written, from the line
    through the near looks at its size (host time, seconds written) closest
    to it, and the precision: how far those looks stray from that line. A
    look the host took late (its own load, a write held back) strays far:
    those beyond four times the looks' median distance (10 ms at least) are
    left out and the line fitted again. Near looks, not all of them: the
    wav holds only what the device played, and a device stopped by an
    underrun leaves the wav behind the host's clock from there on."""
    close = sorted(marks, key=lambda m: abs(m[1] - at))[:near]
    slope, start = numpy.polyfit([m[1] for m in close], [m[0] for m in close], 1)
    strays = [abs(host - (start + slope * seconds)) for host, seconds in close]
    kept = [m for m, d in zip(close, strays) if d <= max(0.010, 4 * float(numpy.median(strays)))]
    if 3 <= len(kept) < len(close):
        slope, start = numpy.polyfit([m[1] for m in kept], [m[0] for m in kept], 1)
        close = kept
    return start + slope * at, max(abs(host - (start + slope * seconds)) for host, seconds in close)


def check_sync(case, board, music, rate, windows, marks, scene_zero, sync_seconds):
    """The scene clock against the music heard: at each of the music's
    sync_seconds, the offset = the scene clock's reading less the music's
    time heard at the same host time. The music's second t is heard when
    the wav had t + its lag written (place); the scene clock reads t at
    scene_zero + t (scene_zero: (low, high), the host times between which
    the demo's clock read 0, from the screen). The offset's precision: half
    of scene_zero's span and the wav's placement on the host's clock."""
    if scene_zero is None:
        fail(f'{case}: the scene clock was not read off the screen: picture and sound not compared')
        return
    low, high = scene_zero
    times = numpy.array([w[0] for w in windows], dtype=numpy.float64)
    lags = numpy.array([w[1] for w in windows], dtype=numpy.float64)
    offsets = []
    for t in sync_seconds:
        around = int(round(numpy.interp(t, times, lags) * rate))
        if (t + 1 + SYNC_SEARCH) * rate + around > len(board):
            note(f'sync: {case}: the board\'s sound ends before the music\'s {t} s')
            continue
        found = window_lag(board, music, rate, t, around, search_s=SYNC_SEARCH)
        if found is None or found[1] < 0.5:
            fail(f'{case}: the music\'s second {t} was not found in the board\'s sound')
            continue
        heard, placement = place(marks, t + found[0] / rate)
        precision = (high - low) / 2 + placement
        offset = heard - (low + high) / 2 - t
        offsets.append((t, offset))
        note(f'sync: {case}: at the music\'s {t} s the scene clock is {1000 * offset:+.1f} ms ahead of the music '
             f'heard (within {1000 * precision:.1f} ms: SDL\'s start within {1000 * (high - low) / 2:.1f} ms, '
             f'the wav\'s placement within {1000 * placement:.1f} ms; correlation {found[1]:.3f})')
        if not -(SYNC_TOLERANCE + precision) <= offset <= SYNC_TOLERANCE + precision + BOARD_DELAY:
            fail(f'{case}: at the music\'s {t} s the scene clock is {1000 * offset:+.1f} ms from the music heard '
                 f'(at most {1000 * SYNC_TOLERANCE:.0f} ms past the precision of {1000 * precision:.1f} ms, '
                 f'and {1000 * BOARD_DELAY:.0f} ms more late for the emulator\'s own buffers)')
    if len(offsets) > 1:
        growth = offsets[-1][1] - offsets[0][1]
        note(f'sync: {case}: from the music\'s {offsets[0][0]} s to its {offsets[-1][0]} s the offset changed '
             f'by {1000 * growth:+.1f} ms')
        if abs(growth) > SYNC_GROWTH:
            fail(f'{case}: the scene clock and the music heard drift apart by {1000 * growth:+.1f} ms from the '
                 f'music\'s {offsets[0][0]} s to its {offsets[-1][0]} s (at most {1000 * SYNC_GROWTH:.0f} ms)')


def check_sound(case, wav, ogg, start_host, launcher_host, wav_marks, scene_zero, sync_seconds=SYNC_SECONDS):
    """The board's wav against the decoded music. qemu writes the wav from
    the moment the guest starts playing, in step with the host's clock:
    wav_marks, the file's size at host times during the run, place it on the
    host's clock. scene_zero: the host times between which the demo's clock
    read 0 (board_clock.py), against which the music heard is set at the
    music's sync_seconds."""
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
    placement = max(abs(host - (wav_start + slope * seconds)) for host, seconds in marks)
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
    note(f'sound: {case}: the music\'s second 0 would be heard {start_up:.3f} s after the program\'s start '
         f'line; the looks at the wav stray from the line through them all by {1000 * placement:.1f} ms at most')
    if median_corr < 0.8:
        fail(f'{case}: the board\'s sound matches the music poorly (median correlation {median_corr:.3f})')
    check_sync(case, board, music, rate, windows, marks, scene_zero,
               [t for t in sync_seconds if t + 1 < len(music) / rate])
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
