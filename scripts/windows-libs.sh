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

unpack() {  # unpack PACKAGE DIR: the source tree of PACKAGE in DIR
  local package=$1 dir=$2 dsc orig
  dsc=$(ls "$cache/sources/${package}"_*.dsc | head -n 1)
  mkdir -p "$(dirname "$dir")"
  if (cd "$cache/sources" && dpkg-source --no-check -x "$(basename "$dsc")" "$dir" >"$cache/unpack-$package.log" 2>&1); then
    return
  fi
  # The archive mirror may lack a package's Debian part (packaging only);
  # the upstream tarball, checked against the signed .dsc, builds the same
  # library.
  orig=$(ls "$cache/sources/${package}"_*.orig.tar.* | head -n 1)
  grep -q "$(sha256sum "$orig" | cut -d' ' -f1) $(stat -c %s "$orig") $(basename "$orig")" "$dsc" ||
    { echo "$0: $orig does not match $dsc" >&2; exit 1; }
  echo "$package: Debian part not available, building the upstream tarball of its source package" >&2
  mkdir -p "$dir"
  tar -xf "$orig" -C "$dir" --strip-components=1
}

if ! ls "$cache/sources"/libsndfile_*.dsc >/dev/null 2>&1; then
  apt-get "${apt_options[@]}" -qq update
  for package in "${packages[@]}"; do
    # One missing file of a package should not stop the others; unpack()
    # says what is missing.
    (cd "$cache/sources" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null) ||
      echo "$package: some source files could not be fetched" >&2
  done
fi

build() {  # build PACKAGE CMAKE-OPTIONS...
  local package=$1; shift
  local src=$cache/src/$package
  [[ -d $src ]] || unpack "$package" "$src"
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
