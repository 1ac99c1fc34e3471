# Cross build for the console's processor class with Debian's
# arm-linux-gnueabi compiler: ARMv5TE, soft-float EABI, no floating-point
# unit. The armel libraries come from the folder that
# console/prepare-sysroot.sh unpacks them into.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

# Where the armel libraries, headers, pkg-config files and CMake packages live.
if(DEFINED ENV{VORELUND_ARMEL_DEV})
  set(VORELUND_ARMEL_DEV $ENV{VORELUND_ARMEL_DEV})
else()
  set(VORELUND_ARMEL_DEV /opt/vorelund-armel)
endif()

# Libraries, headers and CMake packages only from the armel folder; programs
# from the host.
set(CMAKE_FIND_ROOT_PATH ${VORELUND_ARMEL_DEV})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The linker finds the libraries that libvorbisfile, libpng and the others
# need in turn in the same folder.
set(VORELUND_ARMEL_LIBS
    ${VORELUND_ARMEL_DEV}/lib/arm-linux-gnueabi ${VORELUND_ARMEL_DEV}/usr/lib/arm-linux-gnueabi)
list(JOIN VORELUND_ARMEL_LIBS ":" armel_rpath_link)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${armel_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${armel_rpath_link}")

# pkg-config reads only the armel files and puts the folder before their paths.
set(ENV{PKG_CONFIG_LIBDIR}
    "${VORELUND_ARMEL_DEV}/usr/lib/arm-linux-gnueabi/pkgconfig:${VORELUND_ARMEL_DEV}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VORELUND_ARMEL_DEV})

# ARM programs built here (tests, test discovery) run under qemu-user on an
# ARM926EJ-S, the console's class of core, with the armel libraries.
find_program(VORELUND_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORELUND_QEMU_ARM} -cpu arm926 -L ${VORELUND_ARMEL_DEV})
