#!/usr/bin/env bash
# Builds the resampling mode's libraries for one mingw-w64 target from
# Debian's source packages: libsoxr, libebur128, and libsndfile with the codec
# libraries it reads FLAC, Ogg Vorbis, Opus and MP3 with (libogg, libvorbis,
# flac, opus, mpg123). Debian ships none of them for mingw. Built once per
# machine and recipe into the cache (scripts/lib/third-party.sh); prints the
# folder whose prefix/ holds them.
#   scripts/windows-libs.sh TRIPLE      (TRIPLE: x86_64-w64-mingw32 or i686-w64-mingw32)
# The LGPL libraries (libsoxr, libsndfile, libmpg123) and the codecs
# libsndfile loads become DLLs, so that users may replace them; libebur128
# (MIT) is linked in statically. No MP3 encoder is built: the programs only
# read MP3.
set -euo pipefail
exec 3>&1 1>&2
triple=${1:?usage: $0 TRIPLE}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/third-party.sh"

case $triple in
  x86_64-w64-mingw32) toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake ;;
  i686-w64-mingw32) toolchain=$root/cmake/toolchains/mingw-w64-i686.cmake ;;
  *) echo "$0: unknown target $triple" >&2; exit 2 ;;
esac
patches=$root/scripts/patches
patch_dirs=("$patches")
packages=(libogg libvorbis flac opus mpg123 libsoxr libebur128 libsndfile)
versions=$(source_versions "${packages[@]}")
hash=$(recipe_hash "$0" "$root/scripts/lib/third-party.sh" "$root/scripts/debian-sources.sh" \
         "$root/scripts/unpack-source.sh" "$patches"/*.patch "$toolchain" \
         "$root/cmake/toolchains/mingw-w64-common.cmake" <<<"$versions
$("$triple-gcc" --version | head -n 1)
$("$triple-gcc-posix" --version 2>/dev/null | head -n 1)
$(cmake --version | head -n 1)")

build_configure() {  # build_configure PACKAGE CONFIGURE-OPTIONS...
  local package=$1; shift
  unpack "$package"
  local dir=$work/build/$package
  mkdir -p "$dir"
  # The same Windows 7 floor and stripped DLLs as the toolchain file gives
  # the CMake builds. _FORTIFY_SOURCE given as 0 keeps configure from
  # turning it on. libtool drops -s and -static-libgcc from LDFLAGS when it
  # links a DLL (the i686 one would then need libgcc_s_dw2-1.dll): the
  # linker gets the one, the compiler command carries the other.
  (cd "$dir" && logged "$package" "$work/src/$package/configure" --host="$triple" --prefix="$work/prefix" \
     --disable-maintainer-mode --disable-dependency-tracking CC="$triple-gcc -static-libgcc" CFLAGS="-O2" \
     CPPFLAGS="-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -D_FORTIFY_SOURCE=0" \
     LDFLAGS="-Wl,-s,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1" \
     "$@")
  logged "$package" make -C "$dir" -j "${VORN_JOBS:-2}"
  logged "$package" make -C "$dir" install
}

build_all() {
  echo "Building the audio libraries for $triple from Debian's sources (some minutes, once per machine)"
  fetch_sources <<<"$versions"
  # pkg-config sees the libraries built here, never the build machine's own.
  export PKG_CONFIG_LIBDIR=$work/prefix/lib/pkgconfig PKG_CONFIG_PATH=
  cmake_options=(-DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc")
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
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF \
    -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=OFF -DENABLE_EXPERIMENTAL=OFF
  check_libsndfile_formats
}

cached_build "windows-$triple" "$hash" build_all >&3
