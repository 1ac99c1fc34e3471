# Cross build for the 32-bit ARM handheld with Debian's arm-linux-gnueabihf
# compiler, the armhf libraries installed through multiarch, and the armhf SDL
# development files unpacked by tools/arm/prepare-sysroot.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Where the armhf SDL headers, pkg-config files and link names live.
if(DEFINED ENV{VORELUND_ARMHF_DEV})
  set(VORELUND_ARMHF_DEV $ENV{VORELUND_ARMHF_DEV})
else()
  set(VORELUND_ARMHF_DEV /opt/vorelund-armhf)
endif()

# Libraries, headers and CMake packages only from the armhf folders (multiarch
# keeps them under the host's own root); programs from the host.
set(CMAKE_FIND_ROOT_PATH ${VORELUND_ARMHF_DEV} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only armhf files: the unpacked SDL ones first, then those
# of the multiarch packages.
set(ENV{PKG_CONFIG_LIBDIR}
    "${VORELUND_ARMHF_DEV}/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# ARM programs built here (tests, test discovery) run under qemu-user; the
# multiarch libraries and the armhf loader sit under the host's root.
find_program(VORELUND_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORELUND_QEMU_ARM} -L /)
