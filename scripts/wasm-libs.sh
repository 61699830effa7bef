#!/usr/bin/env bash
# Builds the resampling mode's libraries for WebAssembly with emscripten from
# Debian's source packages, into CACHE/prefix, as static libraries that the
# node converter and the web page link in: libsoxr, libebur128, and
# libsndfile with the codec libraries it reads FLAC, Ogg Vorbis, Opus and MP3
# with (libogg, libvorbis, flac, opus, mpg123). Sources stay in CACHE, and a
# second run with the same recipe costs nothing; a changed recipe (this
# script, the fetching and unpacking scripts, the patches or the compiler)
# builds anew.
#   scripts/wasm-libs.sh CACHE
# No MP3 encoder is built: the programs only read MP3.
set -euo pipefail
cache=$(mkdir -p "$1" && cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$cache/prefix
stamp=$prefix/.built
patches=$root/scripts/patches
toolchain=${VORN_EMSCRIPTEN_TOOLCHAIN:-/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake}
recipe=$( (cat "$0" "$root/scripts/debian-sources.sh" "$root/scripts/unpack-source.sh" "$patches"/*.patch \
             "$patches"/wasm/*.patch
           emcc --version | head -n 1) | sha256sum | cut -d' ' -f1)
[[ -f $stamp && $(cat "$stamp") == "$recipe" ]] && exit 0

echo "Building the audio libraries for WebAssembly from Debian's sources (a few minutes, once)"
rm -rf "$prefix" "$cache/build" "$cache/src" "$cache/logs"
mkdir -p "$cache/logs"
packages=(libogg libvorbis flac opus mpg123 libsoxr libebur128 libsndfile)
"$root/scripts/debian-sources.sh" "$cache" "${packages[@]}"

# emcc's own tools find their node modules where Debian puts them.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# pkg-config sees the libraries built here, never the build machine's own.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
unpack() {  # unpack PACKAGE: its sources with our patches (scripts/patches/wasm/ for
            # this build alone), in $cache/src/PACKAGE
  local src=$cache/src/$1 patch
  [[ -d $src ]] && return
  "$root/scripts/unpack-source.sh" "$cache/sources" "$1" "$src" "$cache/warnings"
  for patch in "$patches/$1"-*.patch "$patches/wasm/$1"-*.patch; do
    if [[ -f $patch ]]; then patch -d "$src" -p1 -s <"$patch"; fi
  done
}
logged() {  # logged PACKAGE COMMAND...: its output in $cache/logs, shown when it fails
  local log=$cache/logs/$1.log; shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "$0: failed, see $log" >&2; return 1; }
}
# The configure checks that run a program run it under node, as the node
# converter is linked (CMakePresets.json): compiled at once, with its exit
# status (the policy passes the flags to checks of projects older than it),
# and unoptimised: only these checks link a program, and each link at -O2
# costs a second or two of the build's hundreds of checks.
node_program="-sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1 -O0"
# Emscripten's own TestBigEndian module does not bring CheckTypeSize along,
# as CMake's does; libmpg123 relies on that.
printf 'include(CheckTypeSize)\n' >"$cache/check-type-size.cmake"
build() {  # build PACKAGE [SUBDIR] CMAKE-OPTIONS...
  local package=$1; shift
  local subdir=
  [[ ${1:-} == -* ]] || { subdir=/$1; shift; }
  local src=$cache/src/$package
  unpack "$package"
  # The staging prefix is searched as it is, not under the toolchain's root:
  # each library finds those built before it.
  logged "$package" cmake -S "$src$subdir" -B "$cache/build/$package" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_STAGING_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="-O2" -DCMAKE_EXE_LINKER_FLAGS="$node_program" \
    -DCMAKE_POLICY_DEFAULT_CMP0056=NEW -DBUILD_SHARED_LIBS=OFF "$@"
  logged "$package" cmake --build "$cache/build/$package" -j "${VORN_JOBS:-2}"
  logged "$package" cmake --install "$cache/build/$package"
}

build libogg -DINSTALL_DOCS=OFF
build libvorbis -DBUILD_TESTING=OFF
build flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
  -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_AVX=OFF \
  -DWITH_ASM=OFF
# Opus 1.3.1's CMake files are incomplete in its release tarball: its
# configure script builds it, as Debian does, without the CPU-specific code
# a WebAssembly machine has none of.
unpack opus
mkdir -p "$cache/build/opus"
(cd "$cache/build/opus" && logged opus emconfigure "$cache/src/opus/configure" --prefix="$prefix" \
   --disable-shared --enable-static --disable-doc --disable-extra-programs --disable-stack-protector \
   --disable-rtcd --disable-intrinsics --disable-asm CFLAGS="-O2" LDFLAGS="$node_program")
logged opus emmake make -C "$cache/build/opus" -j "${VORN_JOBS:-2}"
logged opus emmake make -C "$cache/build/opus" install
# libmpg123 without messages of its own on standard error (compiled out,
# and the rest off by default: scripts/patches/wasm): what it would say comes
# back as the mode's own notices.
build mpg123 ports/cmake -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF -DNETWORK=OFF -DNO_MESSAGES=ON \
  -DCMAKE_PROJECT_INCLUDE="$cache/check-type-size.cmake"
build libsoxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
build libebur128 -DBUILD_STATIC_LIBS=ON -DENABLE_TESTS=OFF
build libsndfile -DCMAKE_C_FLAGS="-O2 -D_FILE_OFFSET_BITS=64" -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF \
  -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=OFF -DENABLE_EXPERIMENTAL=OFF
# Each format must have made it in: a codec that was not found leaves
# libsndfile building quietly without it.
config=$cache/build/libsndfile/src/config.h
for define in HAVE_EXTERNAL_XIPH_LIBS HAVE_MPEG; do
  grep -Eq "^#define $define 1\$" "$config" || { echo "$0: libsndfile was configured without $define" >&2; exit 1; }
done
echo "$recipe" >"$stamp"
