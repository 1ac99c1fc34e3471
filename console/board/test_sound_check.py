#!/usr/bin/python3
"""The board check's sound check (board_check.py --sound) on a short made-up
show, without the board: 42 s of stereo "music" (filtered noise, the two
channels alike but not the same, the left one quiet from 30 to 31 s), placed
in a wav as qemu writes the board's (the start-up's silence first), with the
scene clock read off the screen started where the music is heard in time,
and that wav changed as a board could change it. Each case must pass or fail
as its row says, each failure with one of the words given and each of them
in a failure. Exits 1 when one does not.

Usage: test_sound_check.py [FOLDER]  (the fixture's files; a temporary one
by default)"""
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy

RATE = 44100
LEAD = 5.0          # seconds of the start-up's silence before the music
WAV_START = 2.0     # when qemu began the wav, seconds after the program's start line
MUSIC_SECONDS = 42
LEFT_PAUSE = (30.0, 31.0)
SYNC_SECONDS = (6, 21, 36)  # the music's seconds where the scene clock is set against it
SCENE_ZERO_SPAN = 0.002     # the scene clock's start read off the screen within this, either way
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'board_check.py')


def write_wav(path, samples):
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(numpy.clip(numpy.round(samples), -32768, 32767).astype('<i2').tobytes())


def make_music():
    """Two channels of low-passed noise under a slow swell, correlated at
    about 0.6, the left one silent in LEFT_PAUSE."""
    random = numpy.random.default_rng(2468)
    n = MUSIC_SECONDS * RATE
    kernel = numpy.ones(8) / 8
    a = numpy.convolve(random.standard_normal(n), kernel, 'same')
    b = numpy.convolve(random.standard_normal(n), kernel, 'same')
    swell = 0.6 + 0.4 * numpy.sin(2 * numpy.pi * numpy.arange(n) / (7.3 * RATE))
    music = numpy.stack([a, 0.6 * a + 0.8 * b], axis=1) * (9000 * swell)[:, None]
    music[int(LEFT_PAUSE[0] * RATE):int(LEFT_PAUSE[1] * RATE), 0] = 0
    return numpy.clip(numpy.round(music), -32768, 32767)


def span(signal, channel, start, seconds, gain):
    """The board's wav with one channel times gain over seconds from start
    (the music's seconds)."""
    changed = signal.copy()
    at = int((LEAD + start) * RATE)
    changed[at:at + int(seconds * RATE), channel] *= gain
    return changed


def late(signal, seconds, points):
    """Underruns as a late writer leaves them: a silence of seconds at each
    of the music's points, the rest of the music later by as much (the lag
    grows); the wav keeps its length."""
    parts, last = [], 0
    for point in points:
        at = int((LEAD + point) * RATE)
        parts += [signal[last:at], numpy.zeros((int(seconds * RATE), 2))]
        last = at
    parts.append(signal[last:])
    return numpy.concatenate(parts)[:len(signal)]


# (name, the board's wav from the unchanged one, the words of its failure or None to pass)
CASES = (
    ('unchanged', lambda s: s, None),
    ('left silent 3 s', lambda s: span(s, 0, 12.3, 3.0, 0),
     'the left channel was silent or under 0.25 of the music\'s level for 3.0 s of sounding music, from 12.3 to 15.3 s'),
    ('right silent 3 s', lambda s: span(s, 1, 12.3, 3.0, 0),
     'the right channel was silent or under 0.25 of the music\'s level for 3.0 s of sounding music, from 12.3 to 15.3 s'),
    ('right at a tenth for 3 s', lambda s: span(s, 1, 22.0, 3.0, 0.1),
     'the right channel was silent or under 0.25 of the music\'s level for 3.0 s of sounding music, from 22.0 to 25.0 s'),
    ('left silent 1 s', lambda s: span(s, 0, 12.3, 1.0, 0), None),
    ('left silent 1.5 s', lambda s: span(s, 0, 12.35, 1.5, 0), None),
    ('left silent 2 s off the blocks\' edges', lambda s: span(s, 0, 12.35, 2.0, 0), 'the left channel was silent'),
    # 3 s of the board's left silent around the music's own pause: 2 s of
    # sounding music lost, the pause neither adding to the run nor ending it.
    ('left silent 3 s across the music\'s pause', lambda s: span(s, 0, 29.0, 3.0, 0),
     'the left channel was silent or under 0.25 of the music\'s level for 2.0 s of sounding music, from 29.0 to 32.0 s'),
    ('left at a third for 3 s', lambda s: span(s, 0, 12.3, 3.0, 1 / 3), None),
    # The picture against the sound: the whole music late or early, or later
    # as the show goes on, by underruns.
    ('the music 10 ms late', lambda s: late(s, 0.01, [-1.0]), None),
    ('the music 100 ms late', lambda s: late(s, 0.1, [-1.0]), ('ms from the music heard',)),
    ('the music 30 ms early', lambda s: s[int(0.03 * RATE):], ('ms from the music heard',)),
    ('an underrun: 15 ms late from 15 s on', lambda s: late(s, 0.015, [15.0]), None),
    ('underruns: 15 ms late from 15 s and again from 30 s', lambda s: late(s, 0.015, [15.0, 30.0]),
     ('drift apart by +30',)),
    ('underruns: 30 ms late at 3 places', lambda s: late(s, 0.03, [3.3, 14.65, 25.5]),
     ('ms from the music heard', 'drift apart')),
    # Within the show's 0.5 s of lag, the most it may lose; on this short
    # show that is over the share of silent 10 ms blocks, and that alone.
    ('underrun: 0.45 s late once', lambda s: late(s, 0.45, [15.0]),
     ('the board\'s sound was silent for', 'ms from the music heard', 'drift apart')),
)


def main():
    if len(sys.argv) > 1:
        os.makedirs(sys.argv[1], exist_ok=True)
        run_cases(sys.argv[1])
    else:
        with tempfile.TemporaryDirectory(prefix='vorelund-sound-check-') as folder:
            run_cases(folder)


def run_cases(folder):
    music = make_music()
    music_path = os.path.join(folder, 'music.wav')
    write_wav(music_path, music)
    board = numpy.concatenate([numpy.zeros((int(LEAD * RATE), 2)), music])
    length = len(board) / RATE
    # What the run keeps (run_show_once): the wav's size seen through the
    # run, the launcher's line at the wav's end, the scene clock's start read
    # off the screen where the music's start is heard.
    sound = {'case': 'fixture', 'wav': os.path.join(folder, 'board.wav'), 'ogg': music_path,
             'start_host': 0.0, 'launcher_host': WAV_START + length + 0.05,
             'wav_marks': [(WAV_START + t, 44 + int(t * RATE) * 4) for t in numpy.arange(2.0, length, 5.0)],
             'scene_zero': [WAV_START + LEAD - SCENE_ZERO_SPAN, WAV_START + LEAD + SCENE_ZERO_SPAN],
             'sync_seconds': SYNC_SECONDS}
    json_path = os.path.join(folder, 'board-fixture-sound.json')
    with open(json_path, 'w') as f:
        json.dump(sound, f)
    wrong = []
    for i, (name, change, failure) in enumerate(CASES):
        wav = os.path.join(folder, f'board-{i:02d}.wav')
        write_wav(wav, change(board))
        run = subprocess.run([sys.executable, CHECK, '--sound', json_path, wav],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        fails = [line for line in run.stdout.splitlines() if line.startswith('FAIL')]
        if failure is None:
            good = run.returncode == 0 and not fails
        else:
            words = (failure,) if isinstance(failure, str) else failure
            good = (run.returncode == 1 and fails and all(any(w in line for w in words) for line in fails)
                    and all(any(w in line for line in fails) for w in words))
        print(f'{"ok" if good else "WRONG"}: {name}: ' + ('; '.join(fails) if fails else 'passed'), flush=True)
        if not good:
            print(run.stdout, flush=True)
            wrong.append(name)
        os.remove(wav)
    if wrong:
        print(f'{len(wrong)} of {len(CASES)} cases wrong: {", ".join(wrong)}')
        sys.exit(1)
    print(f'All {len(CASES)} cases as expected.')


if __name__ == '__main__':
    main()
