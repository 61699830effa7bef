# Shared part of the ARM Linux toolchain files; they set VORN_ARM_TRIPLE and
# VORN_DEBIAN_ARCHITECTURE.
#
# Debian's cross compilers bring the target's C and C++ libraries; the other
# libraries come from Debian's archive for the target, unpacked into a
# private sysroot by scripts/arm-sysroot.sh (made once per machine).
# Programs and tests run under Debian's qemu-user with that sysroot as their
# root, so no binfmt registration is needed.
get_filename_component(vorn_source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(CMAKE_SYSTEM_NAME Linux)
foreach(tool IN ITEMS gcc g++)
  find_program(VORN_ARM_${tool} NAMES ${VORN_ARM_TRIPLE}-${tool} REQUIRED)
endforeach()
set(CMAKE_C_COMPILER ${VORN_ARM_gcc})
set(CMAKE_CXX_COMPILER ${VORN_ARM_g++})

# Made once per machine in its cache; the script prints the folder at once
# when it is there. VORN_SYSROOT names another folder instead.
if(NOT VORN_SYSROOT)
  execute_process(COMMAND ${vorn_source_dir}/scripts/arm-sysroot.sh ${VORN_DEBIAN_ARCHITECTURE}
                  OUTPUT_VARIABLE VORN_SYSROOT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "scripts/arm-sysroot.sh failed for ${VORN_DEBIAN_ARCHITECTURE}")
  endif()
  set(VORN_SYSROOT ${VORN_SYSROOT} CACHE PATH "The target's libraries from Debian's archive (scripts/arm-sysroot.sh)")
endif()
set(CMAKE_SYSROOT ${VORN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files and puts the sysroot before their paths.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VORN_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${VORN_SYSROOT}/usr/lib/${VORN_ARM_TRIPLE}/pkgconfig:${VORN_SYSROOT}/usr/share/pkgconfig)

# Tests and programs run under qemu-user, with the sysroot as their root.
find_program(VORN_QEMU NAMES qemu-${VORN_QEMU_CPU} qemu-${VORN_QEMU_CPU}-static NO_CMAKE_FIND_ROOT_PATH)
if(VORN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_QEMU} -L ${VORN_SYSROOT})
endif()
