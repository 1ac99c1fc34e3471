#!/bin/sh
# Boots the emulated board with a card folder and shows its serial line until
# it powers off; --window shows its screen when a display exists. Options:
# see console/board/board.py --help.
exec /usr/bin/python3 "$(dirname "$0")/board.py" "$@"
