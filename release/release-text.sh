#!/bin/sh
# Writes the release's text file (plain ASCII, at most 80 columns) to
# standard output: what the demo is, how to run it on each platform, what
# each file of the release folder is, the credits, what it needs (read from
# the package and the console program themselves) and the sizes of the files.
# Usage: release/release-text.sh DIST_DIR VERSION CREDITS
# (CREDITS: the lines of the credits screen, one a line, as
# `vorelund2x-capture --credits` prints them.)
set -eu
dist=$1
version=$2
credits=$3
name=vorelund2x-$version
card_zip=$name-card.zip
web_zip=$name-web.zip
src_tar=$name-src.tar.gz
libs_src=$name-card-libs-src.tar
deb=vorelund2x_${version}_amd64.deb
video=$name.mp4
picture=$name.png

# What the package and the console program ask of the system.
depends=$(dpkg-deb -f "$dist/$deb" Depends | sed 's/, /\n/g')
gpe=$(mktemp)
trap 'rm -f "$gpe"' EXIT
unzip -p "$dist/$card_zip" vorelund2x/vorelund2x.gpe >"$gpe"
# The oldest Linux kernel its static C library accepts (the ELF note's ABI).
kernel=$(readelf -n "$gpe" | sed -n 's/.*OS: Linux, ABI: \([0-9.]*\).*/\1/p' | head -n 1)
if [ -z "$kernel" ]; then
    echo "No Linux ABI note in vorelund2x.gpe" >&2
    exit 1
fi

video_size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 \
    "$dist/$video")

# Size of a file in bytes, and rounded to KB or MB.
size_line() { # FILE
    bytes=$(stat -c %s "$dist/$1")
    if [ "$bytes" -ge 1048576 ]; then
        human=$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }')
    else
        human=$(awk -v b="$bytes" 'BEGIN { printf "%.0f KB", b / 1024 }')
    fi
    printf '  %-34s %12s bytes  %8s\n' "$1" "$bytes" "$human"
}

cat <<EOF

                                 vorelund 2X
                                version $version

  A self-running audiovisual demo for a 320x240 ARM Linux handheld of the
  GP2X class. It takes over the screen at 16 bits per pixel, plays its own
  Ogg Vorbis piece and runs a fixed timeline of software-rendered scenes:
  a logo intro, a starfield, textured tunnels, equalizer bars, scroll text
  over a fading picture, a melt and the credits. About four and a half
  minutes, then it hands the console back to its launcher menu.
  The same program, frame for frame, runs on the Linux desktop and in the
  browser.


  FILES
  -----

  $card_zip
      The console's card folder: the program vorelund2x.gpe beside its
      nine data files (eight pictures and the music) and the licences of
      the libraries linked into it (licenses/).
  $deb
      Debian package for the Linux desktop (amd64).
  $web_zip
      The browser version: a folder of static files (page, WebAssembly,
      data) that any static web server serves as it is.
  $src_tar
      The source code, under the MIT licence (its file LICENSE): the
      tree of the commit this release was made from. It builds every file
      above, and the card's licenses/README.txt tells how to relink the
      console program against libraries of your own.
  $libs_src
      The sources of the libraries under the GNU LGPL 2.1 linked into
      the console program (SDL 1.2, alsa-lib, the GNU C library): Debian's
      source packages of the versions it links, each a .dsc with the
      files it names. The card's licenses/README.txt lists them.
  $video
      The whole show with its music, captured frame by frame (H.264 and
      AAC, $video_size, 60 frames a second).
  $picture
      A tunnel frame at twice its size above the contact sheet: one frame
      from the middle of every scene of the timeline.
  vorelund2x.txt
      This file.
  SHA256SUMS
      Checksums of every other file: sha256sum -c SHA256SUMS


  HOW TO RUN IT
  -------------

  On the console
      Unzip $card_zip and copy the folder vorelund2x to the
      SD card. Start vorelund2x.gpe from the launcher menu. Any button
      ends the demo early; then the launcher menu comes back.

  On the Linux desktop
          sudo apt-get install ./$deb
          vorelund2x [--scale N] [--fullscreen]
      The menu entry "vorelund 2X" starts it too. It opens a window scaled
      by a whole factor; F11 or Alt+Enter toggles fullscreen, any other
      key or closing the window ends it. The package also holds
      vorelund2x-capture, which writes frames, a contact sheet or a video
      of the demo without a screen. Both have manual pages:
          man vorelund2x
          man vorelund2x-capture
      Remove it all with
          sudo apt-get remove vorelund2x

  In the browser
      Unzip $web_zip and serve the folder over HTTP,
      for example:
          cd $name-web && python3 -m http.server
      then open http://localhost:8000/ and click or press a key to start
      (browsers play sound only after a gesture). Any key or click ends
      the demo. Opening index.html straight from the disk does not work:
      browsers load WebAssembly and data only over HTTP.

  Without running it
      Watch $video in any video player.


  CREDITS
  -------

EOF
printf '%s\n' "$credits" | sed 's/^/  /'
cat <<EOF


  REQUIREMENTS
  ------------

  Console: an ARM Linux handheld with a 320x240 screen and an ARMv5TE or
      later processor (ARM926EJ-S class; no floating-point unit needed:
      soft-float EABI) running a Linux kernel 2.6.24 or later: the kernel
      of the family's EABI consoles, on whose system calls the whole show
      was run (its C library's note says $kernel; where that library's
      waits need a newer kernel, the program brings its own). Sound
      through OSS (/dev/dsp) or ALSA (card 0). The program
      is self-contained: SDL, SDL_mixer, the Ogg Vorbis decoder, the C
      library and the C++ runtime are linked in (their licences and
      versions are in the card's folder licenses/).
      The first GP2X (ARM920T, ARMv4T) would need its own build.
  Linux desktop: Debian 12 (bookworm) on amd64 or a later release; apt
      installs what the package depends on:
EOF
printf '%s\n' "$depends" | sed 's/^/          /'
cat <<EOF
  Browser: a current browser with WebAssembly and Web Audio (Chromium,
      Firefox, Safari), and a web server for the files.


  SIZES
  -----

EOF
for f in "$card_zip" "$deb" "$web_zip" "$src_tar" "$libs_src" "$video" "$picture"; do
    size_line "$f"
done
