"""The board check's cases and their runner: each case boots the board
(board.py) with the card's program and holds what the board shows, plays
and writes on its serial line against the console's: the whole show with
sound (run, oldkernel, alsa), the buttons, the damaged picture, no sound
device, no screen, and the virtual-clock build's moving scenes (frames)."""
import json
import os
import re
import time
import wave

import numpy

import board as board_mod
from board_clock import scene_zero
from board_pictures import LogoIntro, capture_frames, check_picture, read_ppm, to_565
from board_report import fail, note
from board_serial import EXIT, LAUNCHER, START, check_launch, count_underruns, ended_early, old_start, report_refused
from board_sound import MUSIC_RATE, TIME_TOLERANCE, check_sound

ALL_CASES = ('run', 'oldkernel', 'buttons', 'alsa', 'damaged', 'nosound', 'noscreen', 'frames')
SHOW_SECONDS = 269
CREDITS_DUMPS = (260.0, 263.0, 266.0)  # program seconds of the credits' screendumps
CREDITS_CAPTURE = 263.0                # the capture's frame they must equal (the credits hold still)
LOGO_DUMP_SECONDS = tuple(5.0 + 0.5 * i for i in range(40))  # program seconds of the intro's screendumps
HOLD_SECONDS = (120.0, 150.0, 200.0, 250.0)  # the virtual clock's instants of the moving scenes
# Program seconds of the screendumps that read the scene clock off the
# tunnels (board_clock.py): the fixed tunnel (107 to 146 s of the scene
# clock) and the roaming one (177 to 222 s), two a second.
TUNNEL_DUMPS = (tuple(('fixed', 112.0 + 0.5 * i) for i in range(61)) +
                tuple(('roaming', 182.0 + 0.5 * i) for i in range(71)))
TUNNEL_CLOCK = 'vorelund2x-board-tunnel-clock'  # beside the capture program, in the host's build
BOOT_TIMEOUT = 180
RETAKES = 3  # screendumps taken again when one catches the program mid-frame
RETAKE_GAP = 0.03  # seconds between them: longer than the board takes to draw a logo frame

# SDL's words when the kernel fails its write to the sound device (EIO, after
# it waited for a played period the longer of 0.1 s and 1.1 times the
# device's buffer), on the OSS and the ALSA path; SDL plays no more after it.
SOUND_DEVICE_STALLED = ('Audio write: Input/output error', 'ALSA write failed (unrecoverable)')
STALL_WAIT = 1.1 * 8192 / MUSIC_RATE  # seconds, for the card's buffer of 8 periods of 1,024 frames
SHOW_ATTEMPTS = 3

BUTTON_HELD = 7        # held down from before the start: its release is all the program sees
BUTTON_PRESSED = 0     # pressed at PRESS_SECOND: the program must hand over
RELEASE_SECOND = 16.0  # program seconds (host clock, from the start line)
KEY_SECOND = 18.0
PRESS_SECOND = 20.0
PRESS_TO_LAUNCHER = 0.5  # seconds from the press to the launcher's line
MAX_START_UP = 15.0      # seconds; the board's start-ups took 3 to 12 s


class StartedBoard(board_mod.Board):
    """One case's boot of the board, waited for until the card's program
    started: the devices /init found, the program's start on the host's
    clock (seconds since qemu's start) and on the guest's (its uptime), the
    program's environment, and the screendumps taken again (torn)."""

    def __init__(self, kernel_dir, initramfs, case, serial_log, **options):
        super().__init__(kernel_dir, initramfs, case, serial_log=serial_log, **options)
        self.devices = []
        self.torn = []
        self.start_host = None
        self.start_guest = None
        self.environment = ''
        found = self.wait_for(r'^board: case (\S+), devices:(.*)', BOOT_TIMEOUT)
        if found is None:
            self.close()
            raise RuntimeError(f'the board did not come up in case {case} within {BOOT_TIMEOUT} s '
                               f'(serial line in {serial_log}; qemu said: {" / ".join(self.errors)})')
        self.devices = found[1].group(2).split()
        started = self.wait_for(START, 30)
        if started is None:
            self.close()
            raise RuntimeError(f'the program did not start in case {case} (serial line in {serial_log})')
        self.start_host = started[0]
        self.start_guest = float(started[1].group(1))
        self.environment = started[1].group(2) or ''
        try:
            priority = f'qemu at nice {os.getpriority(os.PRIO_PROCESS, self.process.pid)}'
        except OSError:
            priority = 'qemu\'s priority unknown'
        note(f'{case}: board up, devices {" ".join(self.devices) or "none"}; program started '
             f'{self.start_host:.2f} s after qemu (guest uptime {self.start_guest:.2f} s); {priority}')

    def dump_at(self, program_seconds, path, torn=None):
        """Waits until the program has run program_seconds (host clock, from the
        start line), then takes a screendump; returns the program time of it.
        The program's frame reaches the screen row by row, so a screendump may
        catch two frames at once, the next one above a row and the last one
        below it: when torn (given the picture in 5-6-5 space) says the picture
        is such a pair, it is kept as <path>-torn-<n>.ppm and taken again, up to
        RETAKES times. Any other picture stands as taken."""
        wait = self.start_host + program_seconds - self.now()
        if wait > 0:
            time.sleep(wait)
        taken = self.screendump(path) - self.start_host
        for retake in range(RETAKES):
            if torn is None or not torn(to_565(read_ppm(path))):
                break
            name = f'{path[:-4]}-torn-{retake + 1}.ppm'
            os.replace(path, name)
            self.torn.append((taken, os.path.basename(name)))
            # Taken at once, the next one lands in the same frame's drawing.
            time.sleep(RETAKE_GAP)
            taken = self.screendump(path) - self.start_host
        return taken

    def report_torn(self, case):
        if self.torn:
            note(f'picture: {case}: {len(self.torn)} screendumps caught the program mid-frame and were taken '
                 f'again: ' + ', '.join(f'{t:.2f} s ({name})' for t, name in self.torn))


def board_overlays():
    """Folders added to the board as they are (for trying a card program
    that needs libraries beside it): $VORELUND_BOARD_OVERLAY, colon-separated."""
    value = os.environ.get('VORELUND_BOARD_OVERLAY', '')
    return [folder for folder in value.split(':') if folder]


class BoardCheck:
    """The board check's cases on one card: the board's kernel and the
    initramfs with the card and the board's own programs, the capture's
    pictures the board's screen is held against, the run's folders (out,
    where the run writes; final_out, where its files end up), and the
    whole-show runs set aside."""

    def __init__(self, card, capture, out, final_out, device_build=None):
        self.card = card
        self.capture = capture
        self.out = out
        self.final_out = final_out
        self.set_aside = []
        self.kernel_dir = board_mod.prepare_kernel()
        busybox = board_mod.prepare_busybox()
        self.initramfs = os.path.join(out, 'initramfs.cpio.gz')
        extra = board_mod.board_programs(device_build) if device_build else [board_mod.CALL_TABLE]
        self.programs = {os.path.basename(path) for path in extra}
        board_mod.make_initramfs(self.initramfs, busybox, card, extra, board_overlays())
        self.tunnel_clock = os.path.join(os.path.dirname(capture), TUNNEL_CLOCK)
        self.frames = capture_frames(capture, card, out, [CREDITS_CAPTURE])
        self.logo = LogoIntro(capture, card, out, 0, 34)

    def run(self, cases):
        """Runs the cases named, in their order. A case that cannot go on
        (its board or program did not come up) fails, and the next one runs."""
        runs = {'run': self.run_show, 'oldkernel': lambda: self.run_show('oldkernel'),
                'buttons': self.run_buttons, 'alsa': lambda: self.run_show('alsa'), 'damaged': self.run_damaged,
                'nosound': self.run_nosound, 'noscreen': self.run_noscreen, 'frames': self.run_frames}
        for case in cases:
            if case == 'frames' and 'vorelund2x-board-frames' not in self.programs:
                note('moving scenes: no board build of the virtual clock given; left out')
                continue
            wanted = {'oldkernel': 'vorelund2x-board-old-kernel', 'buttons': 'vorelund2x-board-gamepad'}.get(case)
            if wanted and wanted not in self.programs:
                fail(f'{case}: the board\'s program {wanted} was not built')
                continue
            case_began = time.monotonic()
            try:
                runs[case]()
            except RuntimeError as error:
                fail(str(error))
            note(f'{case}: {time.monotonic() - case_began:.1f} s')

    def boot(self, case, **options):
        """Boots the board in a case, its serial line kept in serial-<case>.log."""
        log = os.path.join(self.out, f'serial-{case}.log')
        return StartedBoard(self.kernel_dir, self.initramfs, case, log, **options)

    def run_show(self, case='run'):
        """The whole show with sound, once more (up to SHOW_ATTEMPTS in all)
        where the board's sound device stalled: the kernel gave up waiting for a
        played period and failed the program's write, and SDL played no more.
        A stalled run hides nothing: its pictures, time, hand-over and calls
        count as in any run, its sound is checked up to the stall, and its files
        are kept in stalled-<case>-<n>/; the case runs again for a whole show's
        sound, and the check's last line says how many runs were set aside."""
        for attempt in range(1, SHOW_ATTEMPTS + 1):
            stalled = self.run_show_once(case)
            if stalled is None:
                return
            kept = os.path.join(self.out, f'stalled-{case}-{attempt}')
            os.makedirs(kept, exist_ok=True)
            for name in os.listdir(self.out):
                if (name.startswith((f'{case}-logo-', f'{case}-credits-', f'board-{case}.', f'board-{case}-sound.'))
                        or name == f'serial-{case}.log'):
                    os.replace(os.path.join(self.out, name), os.path.join(kept, name))
            sound_json = os.path.join(kept, f'board-{case}-sound.json')
            if os.path.exists(sound_json):
                with open(sound_json) as f:
                    sound = json.load(f)
                sound['wav'] = os.path.join(self.final_out, os.path.basename(kept), os.path.basename(sound['wav']))
                with open(sound_json, 'w') as f:
                    json.dump(sound, f)
            why = (f'{case} run {attempt}: the sound device stalled at {stalled:.1f} s of the show '
                   f'(files in {os.path.basename(kept)}/)')
            self.set_aside.append(why)
            if attempt == SHOW_ATTEMPTS:
                fail(f'{case}: the board\'s sound device stalled in all {SHOW_ATTEMPTS} runs')
                return
            note(f'{why}; the case runs again for the whole show\'s sound')

    def run_show_once(self, case):
        """One whole show: pictures, sound, time and hand-over. Returns None, or
        the second of the show at which the board's sound device stalled."""
        wav = os.path.join(self.out, f'board-{case}.wav')
        b = self.boot(case, wav=wav)
        try:
            check_launch(case, b)
            if ended_early(case, b, LOGO_DUMP_SECONDS[0] - 1.0):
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
            for i, second in enumerate(LOGO_DUMP_SECONDS):
                path = os.path.join(self.out, f'{case}-logo-{i:02d}.ppm')
                logo_dumps.append((b.dump_at(second, path, self.logo.is_torn_frame), path))
                mark()
            tunnel_dumps = []
            looks = sorted([(float(second), '') for second in range(30, 260, 10)] + [
                (second, view) for view, second in TUNNEL_DUMPS])
            for second, view in looks:
                time.sleep(max(0.0, b.start_host + second - b.now()))
                if view:
                    path = os.path.join(self.out, f'{case}-tunnel-{second:05.1f}.ppm')
                    b.screendump(path)
                    tunnel_dumps.append((view, path) + b.dump_spans[path])
                mark()
            credit_dumps = []
            for second in CREDITS_DUMPS:
                path = os.path.join(self.out, f'{case}-credits-{second:05.1f}.ppm')
                credit_dumps.append((b.dump_at(second, path), path))
                mark()
            launched = b.wait_for(LAUNCHER + '|' + EXIT, SHOW_SECONDS + 60 - (b.now() - b.start_host))
            off = b.wait_off(30)
        finally:
            b.close()

        stall_message = next((stamp for stamp, text in b.lines if any(m in text for m in SOUND_DEVICE_STALLED)),
                             None)
        stalled = None if stall_message is None else stall_message - STALL_WAIT - b.start_host
        b.report_torn(case)
        if case == 'oldkernel':
            old_start(case, b)
            report_refused(case, b)
        loop_start = self.logo.check(case, logo_dumps)
        count_underruns(case, b, loop_start)
        zero = scene_zero(case, self.tunnel_clock, self.card, tunnel_dumps, b.start_host)
        for taken, path in credit_dumps:
            differing = check_picture(f'{case}: credits at {taken:.2f} s of the program', path,
                                      self.frames[CREDITS_CAPTURE])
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
                cut = os.path.join(self.out, f'board-{case}.until-stall.wav')
                with wave.open(wav, 'rb') as whole, wave.open(cut, 'wb') as part:
                    part.setparams(whole.getparams())
                    part.writeframes(whole.readframes((size - 44) // 4))
                wav = cut
            note(f'sound: {case}: the sound device stalled at {stalled:.1f} s of the show; its sound is '
                 f'checked up to {sound_end - b.start_host:.1f} s')
        sound = {'case': case, 'wav': os.path.join(self.final_out, os.path.basename(wav)),
                 'ogg': os.path.join(self.card, 'vorelund_opera.ogg'), 'start_host': b.start_host,
                 'launcher_host': sound_end, 'wav_marks': wav_marks, 'scene_zero': zero,
                 'tunnel_dumps': [(view, os.path.basename(path), sent, answered)
                                  for view, path, sent, answered in tunnel_dumps]}
        with open(os.path.join(self.out, f'board-{case}-sound.json'), 'w') as f:
            json.dump(sound, f)
        check_sound(case, wav, sound['ogg'], b.start_host, sound_end, wav_marks, zero)
        return stalled

    def run_buttons(self):
        """The buttons: a release alone and a key of the keyboard leave the show
        running; a press of a button hands over to the launcher within
        PRESS_TO_LAUNCHER, with the screen showing the scene of that second."""
        case = 'buttons'
        b = self.boot(case)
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
                path = os.path.join(self.out, f'{case}-{name}.ppm')
                dumps.append((b.dump_at(second, path, self.logo.is_torn_frame), path))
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
        b.report_torn(case)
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
            known = self.logo.is_frame(picture)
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

    def run_damaged(self):
        """The damaged picture: the program's message and status, and the screen
        it leaves, seen while /init holds it at the write of its message (before
        its exit, after which SDL clears the screen and the console leaves
        graphics mode)."""
        b = self.boot('damaged')
        dump = os.path.join(self.out, 'damaged-held.ppm')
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

    def run_nosound(self):
        b = self.boot('nosound')
        try:
            if 'dsp' in b.devices:
                fail('the board without sound still has /dev/dsp')
            warning = b.wait_for(r'^Warning: (.*)', 30)
            reason = b.wait_for(r'^Reason: (.*)', 5) if warning else None
            logo_dumps = []
            for i, second in enumerate(LOGO_DUMP_SECONDS):
                path = os.path.join(self.out, f'nosound-logo-{i:02d}.ppm')
                logo_dumps.append((b.dump_at(second, path, self.logo.is_torn_frame), path))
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
        b.report_torn('nosound')
        self.logo.check('nosound', logo_dumps)

    def run_noscreen(self):
        b = self.boot('noscreen')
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

    def run_frames(self):
        """The moving scenes: the virtual-clock build holds chosen instants."""
        holds = HOLD_SECONDS
        b = self.boot('frames', holds=holds)
        got = []
        try:
            for i, _ in enumerate(holds):
                found = b.wait_for(r'^hold (\d+)', 600)
                if found is None:
                    break
                at_us = int(found[1].group(1))
                path = os.path.join(self.out, f'frames-{at_us / 1e6:08.3f}.ppm')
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
            want = capture_frames(self.capture, self.card, self.out, [at_us / 1e6])[at_us / 1e6]
            differing = check_picture(f'frame at {at_us / 1e6:.6f} s of the virtual clock', path, want)
            if differing:
                fail(f'moving scenes: the frame at {at_us / 1e6:.3f} s differs in {differing} pixels')
