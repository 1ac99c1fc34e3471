"""The board check's reading of the serial line: the lines the board's
/init and its helpers write (the case's devices, the program's start, exit
and hand-over), the program's start as a launcher starts it, the old
kernel's start and the calls its filter refused, and the sound's underruns.
Each reads a board with its stamped lines (board.py's Board) and the
program's start on the host's and the guest's clocks."""
import re

from board_report import fail, note

# /init's lines on the card's program, its start (the guest's uptime and its
# environment) and its exit (status and uptime), and the stand-in launcher's
# on its own start (its folder and the uptime).
START = r'^board: start ([0-9.]+)(?:, environment: (.*))?'
EXIT = r'^board: exit (\d+) ([0-9.]+)'
LAUNCHER = r'^board: launcher started in (\S+) at ([0-9.]+)'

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
# Underruns: the kernel's own account of the playback stream (either path;
# "XRUN: pcmC0D0p" with the kernel's time in seconds since the boot) and the
# sound library's on the ALSA path.
KERNEL_XRUN = r'^\[\s*([0-9.]+)\].*XRUN: pcmC0D0p'
# /init's word that the kernel keeps that account for the playback stream
# (the kernel's underrun reporting, xrun_debug, turned on).
KERNEL_XRUN_ACCOUNT = r'^board: the kernel\'s underrun account is on for /proc/asound/card0/pcm0p/xrun_debug'
LIBRARY_UNDERRUN = 'underrun occurred'
UNDERRUNS_ALLOWED = 0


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


def count_underruns(case, b, loop_start):
    """The underruns of a whole show, on the kernel's account and the sound
    library's (program seconds), each one a click the listener hears once
    the music plays: from the main loop's start (loop_start, when the music
    is started), to the hand-over. Before it the device plays the silence
    that the sound library feeds it while the start-up runs; underruns
    there are reported, not counted. The kernel's account counts only where
    /init said it turned it on."""
    if first_match(b, KERNEL_XRUN_ACCOUNT) is None:
        fail(f'{case}: the kernel\'s account of underruns was not on (/init did not say it turned on '
             f'xrun_debug for the playback stream): its count says nothing')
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
