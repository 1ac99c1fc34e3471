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
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_cases import ALL_CASES, BoardCheck  # noqa: E402
from board_report import failures, note  # noqa: E402
from board_sound import SYNC_SECONDS, check_sound  # noqa: E402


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

    card = os.path.abspath(args.card)
    capture = os.path.abspath(args.capture)
    # qemu writes the sound and the screendumps from its main loop, which
    # the guest waits for: on a disk that builds beside the board keep
    # busy, a write held back by the kernel's write-back would stall the
    # board in real time. So the run's files go to memory (/dev/shm) and
    # are moved into --out at the end.
    final_out = os.path.abspath(args.out)
    os.makedirs(final_out, exist_ok=True)
    out = tempfile.mkdtemp(prefix='vorelund-board-', dir='/dev/shm' if os.path.isdir('/dev/shm') else None)
    try:
        check = BoardCheck(card, capture, out, final_out, args.device_build)
        check.run(args.cases.split(','))
    finally:
        shutil.copytree(out, final_out, dirs_exist_ok=True)
        shutil.rmtree(out, ignore_errors=True)
    note(f'board check: {time.monotonic() - began:.1f} s')
    set_aside = (f'; {len(check.set_aside)} whole-show runs set aside: ' + '; '.join(check.set_aside)
                 if check.set_aside else '; no run set aside')
    if failures:
        print(f'The board check failed ({len(failures)}){set_aside}:', file=sys.stderr)
        for message in failures:
            print(f'  {message}', file=sys.stderr)
        sys.exit(1)
    print(f'The board check passed{set_aside}.')


def recheck_sound(argv):
    """board_check.py --sound JSON [WAV]: the sound check of a whole-show
    case again, from what the run kept (board-<case>-sound.json in its
    --out folder), on its wav or on another one."""
    with open(argv[0]) as f:
        sound = json.load(f)
    wav = argv[1] if len(argv) > 1 else sound['wav']
    check_sound(sound['case'], wav, sound['ogg'], sound['start_host'], sound['launcher_host'],
                [tuple(mark) for mark in sound['wav_marks']], sound['scene_zero'],
                sound.get('sync_seconds', SYNC_SECONDS))
    if failures:
        sys.exit(1)
    print('The sound check passed.')


if __name__ == '__main__':
    if len(sys.argv) > 1 and sys.argv[1] == '--sound':
        recheck_sound(sys.argv[2:])
    else:
        main()
