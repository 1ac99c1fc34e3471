"""The board check's pictures: screendumps (PPM) and the capture's frames
(PNG) compared in the screen's 5-6-5 space, and the logo intro walked step
by step through the board's screendumps against the capture's intro."""
import os
import subprocess

import numpy

from board_report import fail, note

# The board's intro: a step on the first frame more than 50 ms after the
# last, its frames 17 ms at most, so a step lasts 50 to 67 ms.
STEP_SHORTEST = 0.050
STEP_LONGEST = 0.067
DUMP_TIMING = 0.03  # seconds by which a screendump's time may be off the picture it shows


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


def check_picture(label, dump_path, want_path):
    dump = read_ppm(dump_path)
    want = read_png(want_path)
    differing = compare_565(dump, want)
    note(f'picture: {label}: {differing} of {want.shape[0] * want.shape[1]} pixels differ in 5-6-5 '
         f'space from {os.path.basename(want_path)}')
    return differing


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


class LogoIntro:
    """The capture's logo intro step by step (logo_frames), which the
    board's screendumps of the intro must show."""

    def __init__(self, capture, card, out, first, last):
        self.sequence, self.shows = logo_frames(capture, card, out, first, last)

    def is_frame(self, picture):
        """Whether a picture (in 5-6-5 space) is one of the intro's steps."""
        return picture.tobytes() in self.shows

    def is_torn_frame(self, picture):
        """Whether a picture is no step of the intro but two neighbouring
        steps joined at a row (a screendump taken mid-frame)."""
        return picture.tobytes() not in self.shows and joined_at_a_row(picture, self.sequence)

    def check(self, case, dumps):
        """The screendumps of the logo intro, in time order, must be the
        capture's intro frames walking forward a step every 50 to 67 ms.
        Returns when the main loop began (program seconds), where the walk
        puts the intro's first step."""
        matched, unmatched = [], []
        for taken, path in dumps:
            picture = to_565(read_ppm(path))
            steps = self.shows.get(picture.tobytes())
            if steps is not None:
                matched.append((taken, steps))
            else:
                unmatched.append((taken, path, picture))
        walk, problems = walk_intro(matched, self.shows)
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
