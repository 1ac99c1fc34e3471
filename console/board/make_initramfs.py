#!/usr/bin/python3
"""Writes the board's initramfs, a gzip'd cpio archive (the kernel's "newc"
format) made without root rights: Debian's static busybox as every command,
the start-up script /init, the stand-in launcher /usr/gp2x/gp2xmenu, the card
folder as /mnt/sd/vorelund2x and the board's own files under /board.

Usage: console/board/make_initramfs.py OUT BUSYBOX CARD [--board FILE]... [--overlay DIR]...
FILE lands in /board under its own name; the files of an overlay folder land
at the same paths under the root (for trying a program with libraries beside
it). Every file keeps its mode's execute bit; owners are root, times 0."""
import argparse
import gzip
import os
import stat

HERE = os.path.dirname(os.path.abspath(__file__))


class Archive:
    def __init__(self):
        self.entries = {}  # path -> (mode, data, rdev)

    def add_dir(self, path):
        if not path.strip('/'):
            return
        parts = path.strip('/').split('/')
        for i in range(1, len(parts) + 1):
            self.entries.setdefault('/'.join(parts[:i]), (stat.S_IFDIR | 0o755, b'', (0, 0)))

    def add_file(self, path, data, executable=False):
        path = path.strip('/')
        if '/' in path:
            self.add_dir(path.rsplit('/', 1)[0])
        self.entries[path] = (stat.S_IFREG | (0o755 if executable else 0o644), data, (0, 0))

    def add_char_device(self, path, major, minor):
        path = path.strip('/')
        self.add_dir(path.rsplit('/', 1)[0])
        self.entries[path] = (stat.S_IFCHR | 0o600, b'', (major, minor))

    def add_tree(self, folder, under):
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            rel = os.path.relpath(root, folder)
            target = under if rel == '.' else f'{under}/{rel}'.strip('/')
            self.add_dir(target)
            for name in sorted(files):
                source = os.path.join(root, name)
                with open(source, 'rb') as f:
                    data = f.read()
                self.add_file(f'{target}/{name}', data, os.access(source, os.X_OK))

    def cpio(self):
        out = bytearray()

        def record(ino, name, mode, data, rdev):
            name_bytes = name.encode() + b'\0'
            fields = (ino, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(name_bytes), 0)
            out.extend(b'070701' + b''.join(b'%08X' % v for v in fields) + name_bytes)
            out.extend(b'\0' * (-len(out) % 4))
            out.extend(data)
            out.extend(b'\0' * (-len(out) % 4))

        for ino, path in enumerate(sorted(self.entries), start=1):
            mode, data, rdev = self.entries[path]
            record(ino, path, mode, data, rdev)
        record(0, 'TRAILER!!!', 0, b'', (0, 0))
        return bytes(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('out')
    parser.add_argument('busybox')
    parser.add_argument('card')
    parser.add_argument('--board', action='append', default=[])
    parser.add_argument('--overlay', action='append', default=[])
    args = parser.parse_args()

    archive = Archive()
    for folder in ('bin', 'sbin', 'usr/bin', 'usr/sbin', 'proc', 'sys', 'dev', 'tmp', 'mnt/sd'):
        archive.add_dir(folder)
    archive.add_char_device('dev/console', 5, 1)
    with open(args.busybox, 'rb') as f:
        archive.add_file('bin/busybox', f.read(), executable=True)
    for name, target in (('init.sh', 'init'), ('gp2xmenu.sh', 'usr/gp2x/gp2xmenu')):
        with open(os.path.join(HERE, name), 'rb') as f:
            archive.add_file(target, f.read(), executable=True)
    archive.add_tree(args.card, 'mnt/sd/vorelund2x')
    archive.add_dir('board')
    for path in args.board:
        with open(path, 'rb') as f:
            archive.add_file('board/' + os.path.basename(path), f.read(), os.access(path, os.X_OK))
    for folder in args.overlay:
        archive.add_tree(folder, '')
    with open(args.out, 'wb') as f:
        f.write(gzip.compress(archive.cpio(), compresslevel=6, mtime=0))


if __name__ == '__main__':
    main()
