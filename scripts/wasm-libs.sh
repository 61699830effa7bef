#!/usr/bin/env bash
# Builds the resampling mode's libraries for WebAssembly with emscripten from
# Debian's source packages, as static libraries that the node converter and
# the web page link in: libsoxr, libebur128, and libsndfile with the codec
# libraries it reads FLAC, Ogg Vorbis, Opus and MP3 with (libogg, libvorbis,
# flac, opus, mpg123). Built once per machine and recipe into the cache
# (scripts/lib/third-party.sh); prints the folder whose prefix/ holds them.
#   scripts/wasm-libs.sh
# No MP3 encoder is built: the programs only read MP3.
set -euo pipefail
exec 3>&1 1>&2
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/third-party.sh"

toolchain=${VORN_EMSCRIPTEN_TOOLCHAIN:-/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake}
patches=$root/scripts/patches
# scripts/patches/wasm/ holds the patches for this build alone.
patch_dirs=("$patches" "$patches/wasm")
packages=(libogg libvorbis flac opus mpg123 libsoxr libebur128 libsndfile)
versions=$(source_versions "${packages[@]}")
hash=$(recipe_hash "$0" "$root/scripts/lib/third-party.sh" "$root/scripts/debian-sources.sh" \
         "$root/scripts/unpack-source.sh" "$patches"/*.patch "$patches"/wasm/*.patch "$toolchain" <<<"$versions
$(emcc --version | head -n 1)
$(cmake --version | head -n 1)")

build_all() {
  echo "Building the audio libraries for WebAssembly from Debian's sources (some minutes, once per machine)"
  fetch_sources <<<"$versions"
  # emcc's own tools find their node modules where Debian puts them.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  # pkg-config sees the libraries built here, never the build machine's own.
  export PKG_CONFIG_LIBDIR=$work/prefix/lib/pkgconfig PKG_CONFIG_PATH=
  # The configure checks that run a program run it under node, as the node
  # converter is linked (CMakePresets.json): compiled at once, with its exit
  # status (the policy passes the flags to checks of projects older than it),
  # and unoptimised: only these checks link a program, and each link at -O2
  # costs a second or two of the build's hundreds of checks.
  local node_program="-sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1 -O0"
  cmake_options=(-DCMAKE_EXE_LINKER_FLAGS="$node_program" -DCMAKE_POLICY_DEFAULT_CMP0056=NEW
                 -DBUILD_SHARED_LIBS=OFF)
  # Emscripten's own TestBigEndian module does not bring CheckTypeSize along,
  # as CMake's does; libmpg123 relies on that.
  printf 'include(CheckTypeSize)\n' >"$work/check-type-size.cmake"

  build libogg -DINSTALL_DOCS=OFF
  build libvorbis -DBUILD_TESTING=OFF
  build flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_AVX=OFF \
    -DWITH_ASM=OFF
  # Opus 1.3.1's CMake files are incomplete in its release tarball: its
  # configure script builds it, as Debian does, without the CPU-specific code
  # a WebAssembly machine has none of.
  unpack opus
  mkdir -p "$work/build/opus"
  (cd "$work/build/opus" && logged opus emconfigure "$work/src/opus/configure" --prefix="$work/prefix" \
     --disable-shared --enable-static --disable-doc --disable-extra-programs --disable-stack-protector \
     --disable-rtcd --disable-intrinsics --disable-asm CFLAGS="-O2" LDFLAGS="$node_program")
  logged opus emmake make -C "$work/build/opus" -j "${VORN_JOBS:-2}"
  logged opus emmake make -C "$work/build/opus" install
  # libmpg123 without messages of its own on standard error (compiled out,
  # and the rest off by default: scripts/patches/wasm): what it would say
  # comes back as the mode's own notices.
  build mpg123 ports/cmake -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF -DNETWORK=OFF -DNO_MESSAGES=ON \
    -DCMAKE_PROJECT_INCLUDE="$work/check-type-size.cmake"
  build libsoxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
  build libebur128 -DBUILD_STATIC_LIBS=ON -DENABLE_TESTS=OFF
  build libsndfile -DCMAKE_C_FLAGS="-O2 -D_FILE_OFFSET_BITS=64" -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF \
    -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=OFF -DENABLE_EXPERIMENTAL=OFF
  check_libsndfile_formats
}

cached_build wasm "$hash" build_all >&3
