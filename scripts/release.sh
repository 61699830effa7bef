#!/usr/bin/env bash
# Builds every package of a release into dist/, from the committed tree (a
# fresh export of HEAD, so nothing uncommitted or left over gets in):
#   vorn-wav-converter_<version>_amd64.deb      the Debian package
#   vorn-wav-converter_<version>_arm64.deb, _armhf.deb   the same for ARM Linux (Raspberry Pi)
#   VornWavConverter-<version>-win32.zip, -win64.zip   the Windows folders
#   VornWavConverter-<version>.html             the web page, one file that also works opened from disk
#   VornWavConverter-<version>-web.zip          the same page with its licences and a README, for a web server
#   vorn-wav-converter-<version>.tar.gz         the source, checked to build
#   SHA256SUMS
# Usage: scripts/release.sh   (needs what `scripts/setup.sh test` installs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${VORN_JOBS:-2}

if [[ -n $(git status --porcelain) ]]; then
  echo "release: the tree has uncommitted changes; they are left out, building $(git rev-parse --short HEAD)" >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git archive --format=tar --prefix=src/ HEAD | tar -x -C "$work"
src=$work/src
rm -rf dist
mkdir dist

# The Debian package, from the hardened release build.
(cd "$src" && cmake --preset release >/dev/null && cmake --build --preset release -j "$jobs")
(cd "$src/build-release" && cpack -G DEB >/dev/null)
cp "$src"/build-release/packages/*.deb dist/

# The ARM packages, cross-built with the target's libraries from Debian's
# archive in the sysroot kept beside the tree (scripts/arm-sysroot.sh), which
# a release does not fetch again.
for arch in arm64 armhf; do
  sysroot=$(scripts/arm-sysroot.sh "$arch")
  (cd "$src" && cmake --preset "release-$arch" -DVORN_SYSROOT="$sysroot" >/dev/null &&
     cmake --build --preset "release-$arch" -j "$jobs")
  (cd "$src/build-release-$arch" && cpack -G DEB >/dev/null)
  cp "$src/build-release-$arch"/packages/*.deb dist/
done

# The Windows folders, cross-built; the tests are not part of them. Beside
# the console program go libsndfile, libsoxr and the codec DLLs libsndfile
# reads FLAC, Ogg Vorbis, Opus and MP3 with, and FFmpeg's four DLLs for the
# phone formats, with their notices, from the machine's cache of them
# (scripts/windows-libs.sh and scripts/windows-ffmpeg.sh build them there
# once, in some minutes each, with the recipe this tree gives).
for preset in mingw-i686 mingw-x64; do
  (cd "$src" && cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null &&
     cmake --build --preset "$preset" -j "$jobs")
  (cd "$src/build-$preset" && cpack -G ZIP >/dev/null)
  cp "$src/build-$preset"/packages/*.zip dist/
done

# The web page: WebAssembly, with the zip library that npm pins.
version=$(sed -n 's/^project(VornWavConverter VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
(cd "$src/web" && npm ci --no-audit --no-fund >/dev/null)
# Its audio libraries come from the machine's cache as the Windows ones do
# (scripts/wasm-libs.sh).
(cd "$src" && cmake --preset wasm -DBUILD_TESTING=OFF >/dev/null &&
   cmake --build --preset wasm -j "$jobs" --target vorn-web)
mv "$src/build-wasm/page" "$work/VornWavConverter-$version-web"
(cd "$work" && python3 -m zipfile -c "$root/dist/VornWavConverter-$version-web.zip" "VornWavConverter-$version-web")
cp "$work/VornWavConverter-$version-web/index.html" "dist/VornWavConverter-$version.html"

# The source tarball, and proof that what it holds builds.
(cd "$src/build-release" && cpack --config CPackSourceConfig.cmake >/dev/null)
tarball=$(ls "$src"/build-release/packages/*.tar.gz)
mkdir "$work/check"
tar -xzf "$tarball" -C "$work/check"
unpacked=$(ls -d "$work"/check/*/)
cmake -S "$unpacked" -B "$work/check-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/check-build" -j "$jobs" >/dev/null
"$work/check-build/bin/vorn-wav-convert" --version >/dev/null
cp "$tarball" dist/

cd dist
sha256sum -- * > SHA256SUMS
echo "Made in $root/dist:"
ls -l --time-style=+ -- * | awk '{ printf "  %-45s %9d bytes\n", $NF, $5 }'
# What the Windows and WebAssembly libraries were built from, if not
# Debian's full source packages: said again here, where the release log ends.
libs=("$("$src"/scripts/windows-libs.sh i686-w64-mingw32)" "$("$src"/scripts/windows-libs.sh x86_64-w64-mingw32)"
      "$("$src"/scripts/windows-ffmpeg.sh i686-w64-mingw32)" "$("$src"/scripts/windows-ffmpeg.sh x86_64-w64-mingw32)"
      "$("$src"/scripts/wasm-libs.sh)")
cat "${libs[@]/%//warnings}" 2>/dev/null | sort -u | sed 's/^/release: /' >&2 || true
