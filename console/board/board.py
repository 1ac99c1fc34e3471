#!/usr/bin/python3
"""The emulated board: qemu's versatilepb (ARM926EJ-S) with its PL110 colour
LCD at 320x240, 16 bits, and its PL041 sound chip, booting the board's kernel
and an initramfs that holds a card folder, then running the card's program.

As a program: boots the board and shows its serial line until it powers off.
    board.py [--card DIR] [--case CASE] [--window] [--wav FILE] [--timeout S]
Cases: run (the card as it is, started as a console's launcher starts it,
sound through OSS), oldkernel (the program sees only Linux 2.6.24's system
calls), buttons (a gamepad on the input layer, button 7 held from the start,
the others pressed by typing "press N" or "release N"), alsa (sound through
ALSA only: no OSS emulation), damaged (a damaged tex.bmp), nosound (no sound
driver), noscreen (no screen driver), writer (our own steady writer to
/dev/dsp for a show's length instead of the card). --window shows the screen in a
window of qemu's own (needs a display); otherwise the board runs headless.

As a module: Board boots one case and lets the caller watch the serial line
(each line stamped with the host's clock when it arrived), take screendumps
through qemu's monitor and type on the serial line."""
import argparse
import os
import queue
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))

# Kernel command line of every case, and what each case adds to it. The
# drivers are left out by their init functions' names (the kernel keeps its
# symbols for this), so that the board really has no such device.
BASE_CMDLINE = ('console=ttyAMA0 video=320x240M-16@60 logo.nologo vt.global_cursor_default=0 '
                'quiet loglevel=3')
CASES = {
    'run': 'vorelund.case=run',
    # The card's program starts as on Linux 2.6.24 (our kernel patch): that
    # kernel's auxiliary vector and kernel user helpers' version.
    'oldkernel': 'vorelund.case=oldkernel board_old_start=vorelund2x.gpe',
    'buttons': 'vorelund.case=buttons',
    'alsa': 'vorelund.case=alsa initcall_blacklist=alsa_pcm_oss_init,alsa_mixer_oss_init',
    'damaged': 'vorelund.case=damaged',
    'nosound': 'vorelund.case=run initcall_blacklist=aaci_driver_init',
    'noscreen': 'vorelund.case=run initcall_blacklist=pl111_amba_driver_init',
    'frames': 'vorelund.case=frames vorelund.holds={holds}',
    # Our own steady writer to /dev/dsp instead of the card, for the length
    # of a show: the sound device's stalls without SDL or the demo.
    'writer': 'vorelund.case=writer',
}

# The picture the damaged case copies over the card's tex.bmp: the card's own
# tex.bmp cut off in the middle of its pixels.
DAMAGED_PICTURE = 'tex.bmp'


def prepare_kernel():
    """The folder holding zImage and versatile-pb.dtb (built once, cached)."""
    out = subprocess.run([os.path.join(HERE, 'build-kernel.sh')], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return out.strip().splitlines()[-1]


def prepare_busybox():
    out = subprocess.run([os.path.join(HERE, 'fetch-busybox.sh')], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return out.strip().splitlines()[-1]


# The board's own programs (built in the device build, in console/board/) and
# the old kernel's call table, which the cases oldkernel, buttons, frames
# and writer run from /board.
HELPERS = ('vorelund2x-board-old-kernel', 'vorelund2x-board-gamepad', 'vorelund2x-board-frames',
           'vorelund2x-board-sound-writer')
CALL_TABLE = os.path.join(HERE, 'syscalls-2.6.24.tsv')


def board_programs(device_build):
    """The board's programs found in a device build, and the call table."""
    found = [os.path.join(device_build, 'console', 'board', name) for name in HELPERS]
    return [path for path in found if os.path.isfile(path)] + [CALL_TABLE]


def make_initramfs(path, busybox, card, board_files=(), overlays=()):
    """Writes the initramfs for a card folder, with the damaged picture and
    any further files under /board."""
    work = tempfile.mkdtemp(prefix='board-files.')
    try:
        with open(os.path.join(card, DAMAGED_PICTURE), 'rb') as f:
            picture = f.read()
        damaged = os.path.join(work, 'damaged.bmp')
        with open(damaged, 'wb') as f:
            f.write(picture[:len(picture) // 2])
        command = [sys.executable, os.path.join(HERE, 'make_initramfs.py'), path, busybox, card,
                   '--board', damaged]
        for extra in board_files:
            command += ['--board', extra]
        for folder in overlays:
            command += ['--overlay', folder]
        subprocess.run(command, check=True)
    finally:
        shutil.rmtree(work)


QEMU_NICE = -10  # qemu's scheduling priority where the user may raise it (root)


def raise_priority():
    """Runs in qemu's process before it starts: the board runs in real time
    (the guest's clock is the host's), so qemu goes before the machine's
    other work, builds beside it among them, where the user may ask for
    that; elsewhere it runs at the usual priority."""
    try:
        os.nice(QEMU_NICE)
    except OSError:
        pass


class Board:
    """One boot of the board. Serial lines arrive in self.lines as
    (host seconds since the boot began, text)."""

    def __init__(self, kernel_dir, initramfs, case='run', wav=None, window=False,
                 serial_log=None, echo=False, holds=()):
        self.work = tempfile.mkdtemp(prefix='board.')
        self.monitor_path = os.path.join(self.work, 'monitor')
        cmdline = f'{BASE_CMDLINE} ' + CASES[case].format(holds=','.join(f'{h:g}' for h in holds))
        command = ['qemu-system-arm', '-M', 'versatilepb', '-m', '128',
                   '-kernel', os.path.join(kernel_dir, 'zImage'),
                   '-dtb', os.path.join(kernel_dir, 'versatile-pb.dtb'),
                   '-initrd', initramfs, '-append', cmdline, '-no-reboot',
                   '-chardev', 'stdio,id=serial0,signal=off', '-serial', 'chardev:serial0',
                   '-monitor', f'unix:{self.monitor_path},server=on,wait=off']
        command += [] if window else ['-display', 'none']
        command += ['-global', 'pl041.audiodev=sound0']
        if wav is not None:
            command += ['-audiodev', f'wav,id=sound0,path={wav},out.frequency=44100,'
                        'out.channels=2,out.format=s16']
        else:
            command += ['-audiodev', 'none,id=sound0']
        self.lines = []
        self.new_lines = queue.Queue()
        self.log = open(serial_log, 'w') if serial_log else None
        self.echo = echo
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=raise_priority)
        self.reader = threading.Thread(target=self._read_serial, daemon=True)
        self.reader.start()
        self.errors = []
        threading.Thread(target=self._read_errors, daemon=True).start()
        self.monitor = None
        # Each screendump's path: the host times its command was sent and
        # answered, between which qemu read the screen.
        self.dump_spans = {}

    def now(self):
        return time.monotonic() - self.start

    def _read_serial(self):
        for raw in self.process.stdout:
            stamp = self.now()
            text = raw.decode('utf-8', 'replace').rstrip('\r\n')
            self.lines.append((stamp, text))
            self.new_lines.put((stamp, text))
            if self.log:
                self.log.write(f'{stamp:9.3f} {text}\n')
                self.log.flush()
            if self.echo:
                print(f'{stamp:9.3f} {text}', flush=True)
        self.new_lines.put(None)

    def _read_errors(self):
        for raw in self.process.stderr:
            self.errors.append(raw.decode('utf-8', 'replace').rstrip())

    def wait_for(self, pattern, timeout):
        """The first new line that matches pattern, as (stamp, match), or
        None when the board powers off or the time runs out first."""
        regex = re.compile(pattern)
        limit = time.monotonic() + timeout
        while True:
            left = limit - time.monotonic()
            if left <= 0:
                return None
            try:
                item = self.new_lines.get(timeout=left)
            except queue.Empty:
                return None
            if item is None:
                self.new_lines.put(None)
                return None
            match = regex.search(item[1])
            if match:
                return item[0], match

    def _monitor(self, command):
        if self.monitor is None:
            for _ in range(100):
                try:
                    self.monitor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    self.monitor.connect(self.monitor_path)
                    break
                except OSError:
                    self.monitor = None
                    time.sleep(0.05)
            if self.monitor is None:
                raise RuntimeError('qemu\'s monitor does not answer (the board is off: '
                                   + (self.lines[-1][1] if self.lines else 'no serial line') + ')')
            self._monitor_read()
        try:
            self.monitor.sendall(command.encode() + b'\n')
            return self._monitor_read()
        except OSError as error:
            raise RuntimeError(f'qemu\'s monitor is gone ({error}: the board is off: '
                               + (self.lines[-1][1] if self.lines else 'no serial line') + ')') from error

    def _monitor_read(self):
        data = b''
        while not data.endswith(b'(qemu) '):
            chunk = self.monitor.recv(4096)
            if not chunk:
                break
            data += chunk
        return data.decode('utf-8', 'replace')

    def screendump(self, path):
        """Writes the screen as it is now to path (PPM); returns the host
        time at which it was taken."""
        stamp = self.now()
        self._monitor(f'screendump {path}')
        self.dump_spans[path] = (stamp, self.now())
        return stamp

    def sendkey(self, key):
        """A key pressed and released on the board's keyboard (the PL050's);
        returns the host time."""
        stamp = self.now()
        self._monitor(f'sendkey {key}')
        return stamp

    def type_line(self, text):
        self.process.stdin.write(text.encode() + b'\n')
        self.process.stdin.flush()

    def wait_off(self, timeout):
        """Waits for the board to power off; kills it after timeout. True
        when it went off by itself."""
        try:
            self.process.wait(timeout=timeout)
            off = True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            off = False
        self.reader.join(timeout=5)
        return off

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.monitor is not None:
            self.monitor.close()
        if self.log:
            self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--card', default=os.path.join(TOP, 'build-arm', 'device', 'card'))
    parser.add_argument('--case', choices=sorted(c for c in CASES if c != 'frames'), default='run')
    parser.add_argument('--window', action='store_true')
    parser.add_argument('--wav')
    parser.add_argument('--timeout', type=float, default=400)
    parser.add_argument('--device-build', default=os.path.join(TOP, 'build-arm', 'device'),
                        help='where the board\'s own programs were built (console/board/ in it)')
    parser.add_argument('--overlay', action='append', default=[],
                        help='a folder whose files are added to the board at the same paths')
    args = parser.parse_args()
    if args.window and not (os.environ.get('DISPLAY') or os.environ.get('WAYLAND_DISPLAY')):
        sys.exit('--window needs a display (DISPLAY or WAYLAND_DISPLAY): none is set')
    if not os.path.isfile(os.path.join(args.card, 'vorelund2x.gpe')):
        sys.exit(f'{args.card} holds no vorelund2x.gpe: give the card folder with --card')
    if args.window:
        subprocess.run([os.path.join(TOP, 'tools', 'install-deps.sh'), '--board', '--window'], check=True)
    kernel_dir = prepare_kernel()
    busybox = prepare_busybox()
    work = tempfile.mkdtemp(prefix='board-run.')
    try:
        initramfs = os.path.join(work, 'initramfs.cpio.gz')
        make_initramfs(initramfs, busybox, args.card, board_programs(args.device_build),
                       overlays=args.overlay)
        board = Board(kernel_dir, initramfs, args.case, wav=args.wav, window=args.window, echo=True)

        def forward_typing():
            # What is typed here goes to the board's serial line (the
            # gamepad's "press N" in the buttons case).
            for line in sys.stdin:
                try:
                    board.type_line(line.rstrip('\n'))
                except OSError:
                    break
        threading.Thread(target=forward_typing, daemon=True).start()
        try:
            if not board.wait_off(args.timeout):
                print(f'The board did not power off within {args.timeout:.0f} s', file=sys.stderr)
            for line in board.errors:
                print(f'qemu: {line}', file=sys.stderr)
        finally:
            board.close()
    finally:
        shutil.rmtree(work)
    # The board's program's own status, where it returned instead of handing
    # over (the writer's 1 after a failed write): this run's status too.
    ended = [m for _, text in board.lines for m in [re.match(r'^board: exit (\d+) ', text)] if m]
    if ended and ended[-1].group(1) != '0':
        sys.exit(f'The board\'s program ended with status {ended[-1].group(1)}')


if __name__ == '__main__':
    main()
