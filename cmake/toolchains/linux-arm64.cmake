# Cross-compiles for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64)
# with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORN_ARM_TRIPLE aarch64-linux-gnu)
set(VORN_DEBIAN_ARCHITECTURE arm64)
set(VORN_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-arm-common.cmake)
