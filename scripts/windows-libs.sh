#!/usr/bin/env bash
# Builds libsoxr, libebur128 and libsndfile for one mingw-w64 target from
# Debian's source packages, into CACHE/prefix. Debian ships none of them for
# mingw. Sources and builds stay in CACHE, so a second run costs nothing.
#   scripts/windows-libs.sh TRIPLE CACHE      (TRIPLE: x86_64-w64-mingw32 or i686-w64-mingw32)
# libsoxr and libsndfile (LGPL) become DLLs, so that users may replace them;
# libebur128 (MIT) is linked in statically. libsndfile is built with its
# internal formats only (WAV, W64, AIFF, AU, CAF and the like): FLAC, Ogg,
# Vorbis, Opus and MP3 would need six more libraries built the same way.
set -euo pipefail
triple=$1
cache=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$cache/prefix
stamp=$prefix/.built
[[ -f $stamp ]] && exit 0

case $triple in
  x86_64-w64-mingw32) toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake ;;
  i686-w64-mingw32) toolchain=$root/cmake/toolchains/mingw-w64-i686.cmake ;;
  *) echo "$0: unknown target $triple" >&2; exit 2 ;;
esac

# A private apt configuration with Debian's deb-src entries; the system's
# own sources and lists stay untouched.
apt=$cache/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$cache/sources"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$apt/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
             -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
packages=(libsoxr libebur128 libsndfile)

if ! ls "$cache/sources"/libsndfile_*.dsc >/dev/null 2>&1; then
  apt-get "${apt_options[@]}" -qq update
  for package in "${packages[@]}"; do
    # One missing file of a package should not stop the others;
    # unpack-source.sh says what is missing.
    (cd "$cache/sources" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null) ||
      echo "$package: some source files could not be fetched" >&2
  done
fi

build() {  # build PACKAGE CMAKE-OPTIONS...
  local package=$1; shift
  local src=$cache/src/$package
  [[ -d $src ]] || "$root/scripts/unpack-source.sh" "$cache/sources" "$package" "$src" "$cache/warnings"
  cmake -S "$src" -B "$cache/build/$package" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="-O2" -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" "$@" >/dev/null
  cmake --build "$cache/build/$package" -j "${VORN_JOBS:-2}" >/dev/null
  cmake --install "$cache/build/$package" >/dev/null
}

build libsoxr -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
  -DWITH_LSR_BINDINGS=OFF
build libebur128 -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DENABLE_TESTS=OFF
build libsndfile -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
  -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=OFF
touch "$stamp"
