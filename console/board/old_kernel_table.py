#!/usr/bin/python3
"""Writes the table of the system calls an ARM EABI program may make on
Linux 2.6.24, the kernel of the console family's EABI models:
console/board/syscalls-2.6.24.tsv, read by the board's filter
(board_old_kernel.cpp).

The numbers are those of the kernel's ARM call table (arch/arm/tools/
syscall.tbl and the ARM-private calls of arch/arm/include/uapi/asm/unistd.h
in Debian's linux-source-6.1); the version each call came in is the one
syscalls(2) gives (Debian's manpages-dev). That version is the call's
first kernel on any architecture; ARM got some later (migrate_pages, of
2.6.16, is number 400 on ARM). ARM's table only ever grows at its end, so a
number came in no earlier than every number below it: the version on ARM is
the highest version of the call and of all calls numbered below it. One
number was reused: 350 was the old timerfd() (2.6.22) before timerfd_create
took it in 2.6.25, so its place counts from 2.6.22 for the numbers after it
while the call itself is 2.6.25.

A call is in the 2.6.24 table when its version on ARM is 2.6.24 or earlier
and it is not an OABI-only entry (the card is an EABI program: the old ABI's
entries answer ENOSYS to it on an EABI kernel).

Usage: console/board/old_kernel_table.py [--check] [OUT]
Reads /usr/src/linux-source-6.1.tar.xz and /usr/share/man/man2/syscalls.2.gz
(packages linux-source-6.1 and manpages-dev). OUT defaults to the table
beside this script; --check compares instead of writing and exits 1 when
they differ."""
import argparse
import gzip
import os
import re
import sys
import tarfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = '/usr/src/linux-source-6.1.tar.xz'
MANPAGE = '/usr/share/man/man2/syscalls.2.gz'
TABLE = 'linux-source-6.1/arch/arm/tools/syscall.tbl'
UNISTD = 'linux-source-6.1/arch/arm/include/uapi/asm/unistd.h'
LIMIT = (2, 6, 24)
# Numbers whose place in the table is older than the call now in it (see
# above): the version their place counts from.
REUSED = {
    0: ('1.0', 'the table\'s first number, as old as the table; restart_syscall took it in 2.6'),
    341: ('2.6.17', 'syscalls(2) on sync_file_range2: first on ARM as arm_sync_file_range, '
          'later renamed; its neighbours are of 2.6.17'),
    350: ('2.6.22', 'the number came in 2.6.22 as the old timerfd(); timerfd_create took it in 2.6.25'),
}
# Calls the table names otherwise than syscalls(2) does.
ALIASES = {'arm_fadvise64_64': 'fadvise64_64', 'arm_sync_file_range': 'sync_file_range2'}


def version_tuple(text):
    return tuple(int(part) for part in text.split('.'))


def read_sources():
    with tarfile.open(SOURCE) as tar:
        wanted = {TABLE, UNISTD}
        found = {}
        for member in tar:
            if member.name in wanted:
                found[member.name] = tar.extractfile(member).read().decode()
                if len(found) == len(wanted):
                    break
    with gzip.open(MANPAGE, 'rt') as f:
        manpage = f.read()
    return found[TABLE], found[UNISTD], manpage


def manpage_versions(manpage):
    """{call: (version, note)} of syscalls(2)'s table; the calls it lists
    only in comments (old interfaces) are kept apart."""
    listed, commented = {}, {}
    lines = manpage.splitlines()
    for i, line in enumerate(lines):
        match = re.match(r'^(\.\\" )?\\fB([a-z0-9_]+)\\fP\(2\)\t([0-9.]+)(?:\t(.*))?$', line)
        if not match:
            continue
        note = (match.group(4) or '').strip()
        if note == 'T{':
            # A note over several lines, up to T}.
            parts = []
            for following in lines[i + 1:]:
                following = re.sub(r'^\.\\" ?', '', following)
                if following.startswith('T}'):
                    break
                parts.append(following.strip())
            note = ' '.join(parts)
        note = re.sub(r'\\f[BIRP]', '', note)
        target = commented if match.group(1) else listed
        target.setdefault(match.group(2), (match.group(3), note))
    return listed, commented


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--check', action='store_true')
    parser.add_argument('out', nargs='?', default=os.path.join(HERE, 'syscalls-2.6.24.tsv'))
    args = parser.parse_args()
    table, unistd, manpage = read_sources()
    listed, commented = manpage_versions(manpage)

    calls = []  # (number, name, abi)
    for line in table.splitlines():
        fields = line.split()
        if not fields or fields[0].startswith('#'):
            continue
        calls.append((int(fields[0]), fields[2], fields[1]))
    for match in re.finditer(r'#define __ARM_NR_([a-z0-9_]+)\s+\(__ARM_NR_BASE\+(\d+)\)', unistd):
        calls.append((0x0f0000 + int(match.group(2)), match.group(1), 'arm-private'))
    calls.sort()

    rows = []
    place = (0,)
    for number, name, abi in calls:
        looked_up = ALIASES.get(name, name)
        if looked_up in listed:
            version, man_note = listed[looked_up]
        elif 403 <= number <= 423 and re.sub(r'(_time)?64$', '', name) in listed:
            # The 64-bit time twins that 32-bit architectures got in Linux 5.1
            # (numbers 403 to 423 on all of them): syscalls(2) lists the calls,
            # not their twins.
            version, man_note = '5.1', 'lists ' + re.sub(r'(_time)?64$', '', name) + '; its 64-bit time twin came in 5.1'
        else:
            version, man_note = '', 'not in syscalls(2)'
        notes = []
        if man_note:
            notes.append(f'syscalls(2): {man_note}')
        if abi == 'arm-private':
            # The ARM-private calls have their own numbering, apart from the table.
            arm = version_tuple(version)
        else:
            call = version_tuple(version) if version else place
            arm = max(call, place)
            if number in REUSED:
                slot, why = REUSED[number]
                place = max(place, version_tuple(slot))
                notes.append(why)
            else:
                place = arm
            if arm > call and version and arm > (2, 6):
                notes.append(f'on ARM from {".".join(map(str, arm))} (its place in the table)')
            if not version:
                notes.append('version: its place in the table')
        allowed = abi != 'oabi' and arm <= LIMIT
        if abi == 'oabi':
            notes.append('old ABI only')
        rows.append((number, name, abi, version or '-', '.'.join(map(str, arm)),
                     'yes' if allowed else 'no', '; '.join(notes)))

    header = [
        '# The system calls of Linux 2.6.24 for ARM EABI programs, as the board\'s filter',
        '# (board_old_kernel.cpp) allows them: every other number answers ENOSYS.',
        '# Written by console/board/old_kernel_table.py from Debian\'s linux-source-6.1',
        '# (arch/arm/tools/syscall.tbl, arch/arm/include/uapi/asm/unistd.h) and',
        '# manpages-dev (syscalls(2)); see that script for how the version on ARM is found.',
        '# Columns: number, call, ABI of the table entry, version by syscalls(2),',
        '# version on ARM, in 2.6.24, notes.',
    ]
    text = '\n'.join(header + ['\t'.join(str(v) for v in row) for row in rows]) + '\n'
    if args.check:
        with open(args.out) as f:
            if f.read() != text:
                print(f'{args.out} differs from what the sources give', file=sys.stderr)
                sys.exit(1)
        return
    with open(args.out, 'w') as f:
        f.write(text)
    allowed = sum(1 for row in rows if row[5] == 'yes')
    print(f'{args.out}: {len(rows)} calls, {allowed} in 2.6.24', file=sys.stderr)


if __name__ == '__main__':
    main()
