#!/usr/bin/env bash
# Builds the resampling mode's libraries for one mingw-w64 target from
# Debian's source packages, into CACHE/prefix: libsoxr, libebur128, and
# libsndfile with the codec libraries it reads FLAC, Ogg Vorbis, Opus and MP3
# with (libogg, libvorbis, flac, opus, mpg123). Debian ships none of them for
# mingw. Sources stay in CACHE, and a second run with the same recipe costs
# nothing; a changed recipe (this script or its patches) builds anew.
#   scripts/windows-libs.sh TRIPLE CACHE      (TRIPLE: x86_64-w64-mingw32 or i686-w64-mingw32)
# The LGPL libraries (libsoxr, libsndfile, libmpg123) and the codecs
# libsndfile loads become DLLs, so that users may replace them; libebur128
# (MIT) is linked in statically. No MP3 encoder is built: the programs only
# read MP3.
set -euo pipefail
triple=$1
cache=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$cache/prefix
stamp=$prefix/.built
patches=$root/scripts/patches
recipe=$(cat "$0" "$root/scripts/debian-sources.sh" "$root/scripts/unpack-source.sh" "$patches"/*.patch | sha256sum | cut -d' ' -f1)
[[ -f $stamp && $(cat "$stamp") == "$recipe" ]] && exit 0

case $triple in
  x86_64-w64-mingw32) toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake ;;
  i686-w64-mingw32) toolchain=$root/cmake/toolchains/mingw-w64-i686.cmake ;;
  *) echo "$0: unknown target $triple" >&2; exit 2 ;;
esac
echo "Building the audio libraries for $triple from Debian's sources (a few minutes, once)"
rm -rf "$prefix" "$cache/build" "$cache/src" "$cache/logs"
mkdir -p "$cache/logs"

packages=(libogg libvorbis flac opus mpg123 libsoxr libebur128 libsndfile)
"$root/scripts/debian-sources.sh" "$cache" "${packages[@]}"

# pkg-config sees the libraries built here, never the build machine's own.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
unpack() {  # unpack PACKAGE: its sources with our patches, in $cache/src/PACKAGE
  local src=$cache/src/$1 patch
  [[ -d $src ]] && return
  "$root/scripts/unpack-source.sh" "$cache/sources" "$1" "$src" "$cache/warnings"
  for patch in "$patches/$1"-*.patch; do
    if [[ -f $patch ]]; then patch -d "$src" -p1 -s <"$patch"; fi
  done
}
logged() {  # logged PACKAGE COMMAND...: its output in $cache/logs, shown when it fails
  local log=$cache/logs/$1.log; shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "$0: failed, see $log" >&2; return 1; }
}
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
    -DCMAKE_C_FLAGS="-O2" -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" "$@"
  logged "$package" cmake --build "$cache/build/$package" -j "${VORN_JOBS:-2}"
  logged "$package" cmake --install "$cache/build/$package"
}
build_configure() {  # build_configure PACKAGE CONFIGURE-OPTIONS...
  local package=$1; shift
  unpack "$package"
  local build=$cache/build/$package
  mkdir -p "$build"
  # The same Windows 7 floor and stripped DLLs as the toolchain file gives
  # the CMake builds. _FORTIFY_SOURCE given as 0 keeps configure from
  # turning it on. libtool drops -s and -static-libgcc from LDFLAGS when it
  # links a DLL (the i686 one would then need libgcc_s_dw2-1.dll): the
  # linker gets the one, the compiler command carries the other.
  (cd "$build" && logged "$package" "$cache/src/$package/configure" --host="$triple" --prefix="$prefix" \
     --disable-maintainer-mode --disable-dependency-tracking CC="$triple-gcc -static-libgcc" CFLAGS="-O2" \
     CPPFLAGS="-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -D_FORTIFY_SOURCE=0" \
     LDFLAGS="-Wl,-s,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1" \
     "$@")
  logged "$package" make -C "$build" -j "${VORN_JOBS:-2}"
  logged "$package" make -C "$build" install
}

# Stack protection and _FORTIFY_SOURCE would make the codecs need
# libssp-0.dll on mingw.
build libogg -DBUILD_SHARED_LIBS=ON -DINSTALL_DOCS=OFF
build libvorbis -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
build flac -DBUILD_SHARED_LIBS=ON -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF \
  -DWITH_FORTIFY_SOURCE=OFF
# Opus 1.3.1's CMake files are incomplete in its release tarball: its
# configure script builds it, as Debian does.
build_configure opus --disable-static --disable-doc --disable-extra-programs --disable-stack-protector
build mpg123 ports/cmake -DBUILD_SHARED_LIBS=ON -DBUILD_LIBOUT123=OFF -DNETWORK=OFF
build libsoxr -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
  -DWITH_LSR_BINDINGS=OFF
build libebur128 -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DENABLE_TESTS=OFF
# libmpg123 is built with 64-bit file offsets (its functions named with a
# _64 suffix, as on Linux); libsndfile's callbacks for it take the same.
build libsndfile -DCMAKE_C_FLAGS="-O2 -D_FILE_OFFSET_BITS=64" -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
  -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=OFF -DENABLE_EXPERIMENTAL=OFF
# Each format must have made it in: a codec that was not found leaves
# libsndfile building quietly without it.
config=$cache/build/libsndfile/src/config.h
for define in HAVE_EXTERNAL_XIPH_LIBS HAVE_MPEG; do
  grep -Eq "^#define $define 1\$" "$config" || { echo "$0: libsndfile was configured without $define" >&2; exit 1; }
done
echo "$recipe" >"$stamp"
