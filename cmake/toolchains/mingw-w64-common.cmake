# Shared part of the mingw-w64 toolchain files; they set VORN_MINGW_TRIPLE.
#
# The "posix" compilers have the whole C++ thread library (the "win32" ones
# of GCC 12 lack std::thread); with -static their runtime goes into the
# executable, so the programs run from a zip without any DLL beside them.
foreach(tool IN ITEMS gcc g++)
  find_program(VORN_MINGW_${tool} NAMES ${VORN_MINGW_TRIPLE}-${tool}-posix ${VORN_MINGW_TRIPLE}-${tool} REQUIRED)
endforeach()
set(CMAKE_C_COMPILER ${VORN_MINGW_gcc})
set(CMAKE_CXX_COMPILER ${VORN_MINGW_g++})
find_program(CMAKE_RC_COMPILER NAMES ${VORN_MINGW_TRIPLE}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The oldest Windows the programs run on is Windows 7: the runtime of the
# "posix" compilers imports functions that XP lacks (GetTickCount64 among
# them). The headers say so to the system, and the compiler's view of the
# API matches; tests/windows/run.sh checks the imports against it.
# (Options, not cache variables: a build folder made before keeps its cache.)
add_link_options(-Wl,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1)
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
# Release programs ship without symbols.
add_link_options($<$<CONFIG:Release>:-s>)

# Tests run under Wine on the build machine.
find_program(VORN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VORN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_WINE})
endif()
