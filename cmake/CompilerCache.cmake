# Compiles through ccache where it is installed: every build of the same
# sources on a machine (each clean clone CI makes, the release's export, the
# sanitizer and cross builds run again) then compiles each file once.
# Objects are shared between checkouts: paths under the source folder are
# hashed relative to it, and the folder compiled in is left out of the hash.
# Off with -DVORN_CCACHE=OFF.
find_program(VORN_CCACHE_PROGRAM ccache)
option(VORN_CCACHE "Compile through ccache where it is installed" ON)
if(VORN_CCACHE AND VORN_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${VORN_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
