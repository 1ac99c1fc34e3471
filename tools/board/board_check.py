#!/usr/bin/env python3
"""The board check: runs a card folder on the emulated board (board.py) and
shows that its pictures, sound, time, hand-over and start-up failures are the
console's. Prints its measurements; exits 1 on the first failed case (after
the measurements of that case), 2 on bad usage.

Usage: board_check.py --card DIR --capture PROGRAM --out DIR [--frames-tool PROGRAM]

PROGRAM is the host's vorelund2x-capture; DIR of --out receives the serial
logs, the screendumps, the capture's frames and the board's sound."""
import argparse
import os
import re
import subprocess
import sys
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
    """An 8-bit RGB or RGBA PNG without interlacing, as rows of RGB."""
    import struct
    import zlib
    with open(path, 'rb') as f:
        data = f.read()
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f'{path}: only 8-bit RGB or RGBA PNGs without interlacing')
    channels = 3 if colour == 2 else 4
    raw = numpy.frombuffer(zlib.decompress(idat), dtype=numpy.uint8)
    raw = raw.reshape(height, width * channels + 1)
    out = numpy.zeros((height, width * channels), dtype=numpy.int32)
    previous = numpy.zeros(width * channels, dtype=numpy.int32)
    for y in range(height):
        kind = raw[y, 0]
        line = raw[y, 1:].astype(numpy.int32)
        if kind == 0:
            pass
        elif kind == 2:
            line = (line + previous) & 255
        else:
            line = list(line)
            up = list(previous)
            for i in range(len(line)):
                left = line[i - channels] if i >= channels else 0
                corner = up[i - channels] if i >= channels else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 255
                elif kind == 3:
                    line[i] = (line[i] + (left + up[i]) // 2) & 255
                elif kind == 4:
                    p = left + up[i] - corner
                    pa, pb, pc = abs(p - left), abs(p - up[i]), abs(p - corner)
                    line[i] = (line[i] + (left if pa <= pb and pa <= pc else up[i] if pb <= pc else corner)) & 255
            line = numpy.array(line, dtype=numpy.int32)
        out[y] = line
        previous = line
    return out.reshape(height, width, channels)[:, :, :3].astype(numpy.uint8)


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
    with wave.open(path, 'rb') as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        data = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f'{path}: {8 * width}-bit samples, not 16')
    samples = numpy.frombuffer(data, dtype='<i2').reshape(-1, channels).astype(numpy.float64)
    return rate, samples.mean(axis=1)


def decode_music(ogg):
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', ogg, '-f', 's16le', '-ac', '2',
                          '-ar', str(MUSIC_RATE), '-'], check=True, stdout=subprocess.PIPE).stdout
    return numpy.frombuffer(raw, dtype='<i2').reshape(-1, 2).astype(numpy.float64).mean(axis=1)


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


def check_sound(wav, ogg, start_in_wav, show_host):
    """The board's wav against the decoded music."""
    rate, board = read_wav(wav)
    music = decode_music(ogg)
    if rate != MUSIC_RATE:
        fail(f'the board\'s sound is at {rate} Hz, not {MUSIC_RATE}')
        return
    length = len(board) / rate
    note(f'sound: wav {length:.2f} s at {rate} Hz; music {len(music) / rate:.2f} s; '
         f'program start at {start_in_wav:.2f} s of the wav, show {show_host:.2f} s')
    # Cross-correlation on the samples decimated to 11025 Hz.
    coarse_lag, coarse_corr = best_lag(board[::4], music[::4], rate // 4)
    lag_s = coarse_lag / (rate / 4)
    start_up = lag_s - start_in_wav
    note(f'sound: cross-correlation peaks at {lag_s:.3f} s (normalised {coarse_corr:.3f}): '
         f'the music starts {start_up:.3f} s after the program')
    if coarse_corr < 0.5:
        fail(f'the board\'s sound matches the music poorly (normalised correlation {coarse_corr:.3f})')
    if not 0 <= start_up <= 3:
        fail(f'the music starts {start_up:.3f} s after the program\'s start, not within its start-up')
    # Underruns: 10 ms blocks where the music sounds and the board was silent.
    block_rate = 100
    shift = int(round(lag_s * block_rate))
    want = envelope(music, rate, block_rate)
    got = envelope(board, rate, block_rate)[shift:shift + len(want)]
    want = want[:len(got)]
    sounding = want > 30
    silent = got < 2
    missing = int(numpy.count_nonzero(sounding & silent))
    share = missing / max(1, int(numpy.count_nonzero(sounding)))
    note(f'sound: {missing} of {int(numpy.count_nonzero(sounding))} sounding 10 ms blocks silent '
         f'on the board (underruns: {100 * share:.2f} % of the music)')
    if abs(length - (start_in_wav + show_host)) > TIME_TOLERANCE:
        fail(f'the wav lasts {length:.2f} s, the run from the board\'s start to the hand-over '
             f'{start_in_wav + show_host:.2f} s')
    return share
