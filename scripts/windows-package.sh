#!/usr/bin/env bash
# Zips a Windows build's programs with the README and the licence:
#   scripts/windows-package.sh BUILD_DIR NAME   ->  BUILD_DIR/NAME.zip
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
name=$2
stage="$build/package/$name"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage"
cp "$build/bin/VornWavConverter.exe" "$build/bin/vorn-wav-convert.exe" "$stage/"
# The resampling mode's LGPL libraries, replaceable, with their licence.
cp "$build/bin/libsndfile.dll" "$build/bin/libsoxr.dll" "$stage/"
cp "$build/windows-libs/src/libsndfile/COPYING" "$stage/COPYING.LGPL"
for doc in README.md LICENSE; do
  [ -f "$root/$doc" ] || { echo "windows-package: $doc is missing" >&2; exit 1; }
  cp "$root/$doc" "$stage/"
done
(cd "$build/package" && python3 -m zipfile -c "$build/$name.zip" "$name")
echo "$build/$name.zip"
