# Cross-compiles for 32-bit ARM Linux with hardware floating point (Raspberry
# Pi OS 32-bit on a Pi 2 or later, Debian armhf: ARMv7, VFPv3-D16, Thumb-2)
# with Debian's g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VORN_ARM_TRIPLE arm-linux-gnueabihf)
set(VORN_DEBIAN_ARCHITECTURE armhf)
set(VORN_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-arm-common.cmake)
# GCC notes, at every std::vector iterator passed by value, that GCC 7 changed
# how such arguments are passed on ARM: this build and every library it uses
# come from GCC 12, so the note says nothing here.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-psabi>)
