"""The board check's reading of the demo's scene clock off the board's
screen: screendumps of the tunnels, whose motion follows the millisecond
clock alone, are matched against the tunnels drawn on the virtual clock at
every millisecond around them (vorelund2x-board-tunnel-clock, a host build
of the demo's own tunnel code with the card's pictures). Each screendump
names the milliseconds on screen while qemu read it; many of them, each
between two known host times, bound the host time at which the demo's clock
read 0 (SDL's start), which the sound check sets against the music heard."""
import os
import subprocess

from board_report import fail, note

# The first pass looks this far before the host's own count from the
# program's start line (SDL starts after the line, by the program's own
# start: milliseconds on the board, not seconds).
FIRST_SEARCH = 2.0
FIRST_DUMPS = 4
# The second pass: this far either side of the first pass's start.
NEAR_SEARCH = 0.25
ROWS = 240

UNTORN_STEP_MS = 40  # ms between a frame's first tick and the next one's last, where no dump shows it (30 seen at most)


def parse_spans(text):
    """'a-b:rows,...' as [(a, b, rows)]; 'none' as []."""
    if text == 'none':
        return []
    spans = []
    for part in text.split(','):
        span, rows = part.split(':')
        a, b = span.split('-')
        spans.append((int(a), int(b), int(rows)))
    return spans


def match_dumps(tool, data_dir, requests):
    """requests: [(view, first_ms, last_ms, path)]; returns {path: (top
    spans, bottom spans)}."""
    text = ''.join(f'{view} {first} {last} {path}\n' for view, first, last, path in requests)
    out = subprocess.run([tool, data_dir], input=text, check=True, stdout=subprocess.PIPE,
                         universal_newlines=True).stdout
    found = {}
    for line in out.splitlines():
        words = line.split()
        if len(words) == 5 and words[1] == 'top' and words[3] == 'bottom':
            found[words[0]] = (parse_spans(words[2]), parse_spans(words[4]))
    return found


def frame_of(top, bottom):
    """What a screendump showed: ('whole', newest span) for one frame;
    ('torn', newest span, older span) for the frame being drawn above a row
    and the one before below it; None for neither. A span is (first ms,
    last ms): the milliseconds whose tunnel equals it."""
    if not top:
        return None
    a, b, rows = min(t[0] for t in top), max(t[1] for t in top), top[0][2]
    if rows == ROWS:
        return ('whole', (a, b))
    if bottom and rows + bottom[0][2] >= ROWS - 1:
        older = (min(t[0] for t in bottom), max(t[1] for t in bottom))
        if older[1] < b:
            return ('torn', (a, b), older)
    return None


def scene_zero(case, tool, data_dir, dumps, start_host):
    """The host time at which the demo's clock read 0, bounded by the
    screendumps of the tunnels: dumps are (view, path, sent, answered), host
    times. Returns (low, high) or None.

    A screendump shows the newest frame drawn by the moment qemu read the
    screen; that frame's clock was read before it was drawn, so SDL's start
    lies no later than the dump's answer less the frame's first millisecond.
    The frame after it had not started (a whole frame) or was being drawn (a
    torn one, its rows from the top): the moment lies less than a frame's
    time after the newest frame's clock reading. The frame's time is at most
    the longest step seen between the two frames of a torn screendump."""
    if not dumps:
        fail(f'{case}: no screendump of the tunnels to read the scene clock from')
        return None
    first = [(view, int((sent - start_host - FIRST_SEARCH) * 1000), int((answered - start_host) * 1000) + 50, path)
             for view, path, sent, answered in dumps[:FIRST_DUMPS]]
    guesses = []
    matched = match_dumps(tool, data_dir, first)
    for view, path, sent, answered in dumps[:FIRST_DUMPS]:
        shown = frame_of(*matched.get(path, ([], [])))
        if shown is not None:
            guesses.append(answered - shown[1][0] / 1000)
    if not guesses:
        fail(f'{case}: none of the first {FIRST_DUMPS} screendumps of the tunnels shows a tunnel drawn '
             f'within {FIRST_SEARCH} s before the host\'s count')
        return None
    guess = min(guesses)
    near = [(view, max(0, int((sent - guess - NEAR_SEARCH) * 1000)), int((answered - guess + NEAR_SEARCH) * 1000), path)
            for view, path, sent, answered in dumps]
    matched = match_dumps(tool, data_dir, near)
    shown = []
    unread = []
    read = []
    taken = len(dumps)
    for dump in dumps:
        view, path, sent, answered = dump
        frame = frame_of(*matched.get(path, ([], [])))
        if frame is None:
            unread.append(os.path.basename(path))
        else:
            shown.append((view, sent, answered, frame))
            read.append(dump)
    dumps = read
    torn = [f for _, _, _, f in shown if f[0] == 'torn']
    if not shown:
        fail(f'{case}: no screendump of the tunnels matches the tunnel drawn near the host\'s count')
        return None
    # The longest step between two frames, from the torn screendumps (the
    # older frame's first millisecond to the newer one's last).
    step = max((f[1][1] - f[2][0] for f in torn), default=None)
    if step is None:
        # None caught (one to eight a show, at random): the longest step the
        # torn ones of other shows gave, and more, widens the lower bound.
        step = UNTORN_STEP_MS
        note(f'scene clock: {case}: no screendump caught a tunnel frame being drawn; the step between '
             f'frames taken as {UNTORN_STEP_MS} ms, the lower bound wider by as much')
    high = min(answered - f[1][0] / 1000 for _, _, answered, f in shown)
    # A screen whose newest frame is older than a frame's time (the guest
    # held up, by the host's load) says nothing of the lower bound: such a
    # screendump's bound lies past the upper one, and it is left out.
    lows = [sent - f[1][1] / 1000 - step / 1000 for _, sent, _, f in shown]
    held = [os.path.basename(d[1]) for d, lo in zip(dumps, lows) if lo > high]
    low = max(lo for lo in lows if lo <= high)
    if held:
        note(f'scene clock: {case}: {len(held)} screendumps showed a frame older than a frame\'s time '
             f'(the guest held up), left out of the lower bound: {", ".join(held)}')
    by_view = {}
    for view, sent, answered, f in shown:
        by_view.setdefault(view, []).append(answered - f[1][0] / 1000)
    note(f'scene clock: {case}: {len(shown)} of {taken} screendumps of the tunnels read '
         f'({len(torn)} caught a frame being drawn; the longest step between frames {step} ms'
         + (f'; not read: {", ".join(unread)}' if unread else '') + '); SDL started between '
         f'{low - start_host:.3f} and {high - start_host:.3f} s after the program\'s start line ('
         + ', '.join(f'{view} tunnel alone: at most {min(v) - start_host:.3f} s' for view, v in by_view.items())
         + ')')
    return low, high
