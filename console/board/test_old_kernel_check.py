#!/usr/bin/python3
"""The board check's reading of a whole show's serial line, without the
board: the old kernel's start (the kernel user helpers' version and the
program's auxiliary vector), the calls its filter refused, and the
underruns. Each row is a serial line as the board writes it and what the
check must say of it: nothing, or a failure with the words given. Exits 1
when a row comes out otherwise.

Usage: test_old_kernel_check.py"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_report  # noqa: E402
import board_serial  # noqa: E402

OLD_VECTOR = ("board: the program's auxiliary vector: HWCAP=0x1d7 PAGESZ=4096 CLKTCK=100 PHDR PHENT PHNUM "
              "BASE FLAGS ENTRY UID EUID GID EGID SECURE PLATFORM")
NEW_VECTOR = ("board: the program's auxiliary vector: HWCAP=0x1d7 PAGESZ=4096 CLKTCK=100 PHDR PHENT PHNUM "
              "BASE FLAGS ENTRY UID EUID GID EGID SECURE RANDOM HWCAP2 EXECFN PLATFORM")
KUSER_OLD = 'board: kernel user helpers version 3'
KUSER_NEW = 'board: kernel user helpers version 5'
FILTER = "board: old kernel's calls only: 312 numbers of 421 let through"
REFUSED = ['board: refused 398 rseq at 9.09', 'board: refused 384 getrandom at 9.10',
           'board: refused 403 clock_gettime64 at 9.10', 'board: refused 397 statx at 13.20']
TOTALS = 'board: refused in all (by the hand-over): 384 getrandom x1, 397 statx x111'


class Serial:
    """What the check reads of a board: its stamped lines and the start."""
    def __init__(self, lines):
        self.lines = [(float(i), text) for i, text in enumerate(lines)]
        self.start_guest = 10.0
        self.start_host = 0.0


def old_kernel(lines):
    b = Serial(lines)
    board_serial.old_start('oldkernel', b)
    board_serial.report_refused('oldkernel', b)


ACCOUNT = "board: the kernel's underrun account is on for /proc/asound/card0/pcm0p/xrun_debug"


def underruns(lines):
    board_serial.count_underruns('run', Serial([ACCOUNT] + lines), 5.0)


def underruns_unaccounted(lines):
    board_serial.count_underruns('run', Serial(lines), 5.0)


CASES = [
    ('2.6.24\'s start, the known refusals', old_kernel, [KUSER_OLD, FILTER, OLD_VECTOR] + REFUSED + [TOTALS], None),
    ('a vector with the entries of later kernels', old_kernel, [KUSER_OLD, FILTER, NEW_VECTOR] + REFUSED + [TOTALS],
     'not those Linux 2.6.24'),
    ('the kernel user helpers of a later kernel', old_kernel, [KUSER_NEW, FILTER, OLD_VECTOR] + REFUSED + [TOTALS],
     'version 5, not'),
    ('no vector said', old_kernel, [KUSER_OLD, FILTER] + REFUSED + [TOTALS], 'vector was not reported'),
    ('a call refused that is not on the list', old_kernel,
     [KUSER_OLD, FILTER, OLD_VECTOR] + REFUSED + ['board: refused 241 sched_setaffinity at 20.00', TOTALS],
     '241 sched_setaffinity, which the card is not known'),
    ('a futex operation refused', old_kernel,
     [KUSER_OLD, FILTER, OLD_VECTOR, 'board: refused 240 futex (operation 393) at 9.20', TOTALS],
     '240 futex, which the card is not known'),
    ('no count of the refused calls', old_kernel, [KUSER_OLD, FILTER, OLD_VECTOR] + REFUSED, 'no count'),
    ('no underrun, the kernel\'s account on', underruns, [], None),
    ('an underrun in the silence before the music', underruns,
     ['[   13.021000] aaci-pl041 10004000.aaci: XRUN: pcmC0D0p:0'], None),
    ('an underrun while the music plays, on the kernel\'s account', underruns,
     ['[  130.500000] aaci-pl041 10004000.aaci: XRUN: pcmC0D0p:0'], "1 underruns of the board's sound on the kernel"),
    ('an underrun while the music plays, from the sound library', underruns,
     ['x'] * 8 + ['ALSA lib pcm.c:8675:(snd_pcm_recover) underrun occurred'], 'from the sound library'),
    ('no underrun, and the kernel\'s account never turned on', underruns_unaccounted,
     ['board: case run, devices: fb0 dsp tty0'], 'account of underruns was not on'),
    ('no underrun, the account on for another stream only', underruns_unaccounted,
     ["board: the kernel's underrun account is on for /proc/asound/card0/pcm0c/xrun_debug"],
     'account of underruns was not on'),
]


def main():
    wrong = 0
    for name, check, lines, want in CASES:
        del board_report.failures[:]
        check(lines)
        got = list(board_report.failures)
        ok = not got if want is None else any(want in message for message in got)
        print(f'{"ok" if ok else "WRONG"}: {name}: ' + ('; '.join(got) if got else 'no failure'))
        wrong += not ok
    print(f'{len(CASES) - wrong} rows as expected, {wrong} not')
    sys.exit(1 if wrong else 0)


if __name__ == '__main__':
    main()
