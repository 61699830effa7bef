#!/usr/bin/env bash
# Builds the release packages with scripts/release.sh, checks the Windows zips
# and the Debian package, installs the package, converts a sox-made file with
# the installed converter, validates the installed menu entry and metainfo,
# and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

scripts/release.sh
version=$(sed -n 's/^project(VornWavConverter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=dist/vorn-wav-converter_${version}_amd64.deb
for file in "$deb" dist/VornWavConverter-"$version"-win32.zip dist/VornWavConverter-"$version"-win64.zip \
            dist/vorn-wav-converter-"$version".tar.gz dist/VornWavConverter-"$version"-web.zip; do
  [[ -f $file ]] || { echo "release: $file is missing" >&2; exit 1; }
done
(cd dist && sha256sum --quiet -c SHA256SUMS)

# Each zip: one folder with the programs and libraries stripped, the texts
# in CRLF.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for bits in 32 64; do
  folder=$work/VornWavConverter-$version-win$bits
  python3 -m zipfile -e dist/VornWavConverter-"$version"-win$bits.zip "$work"
  for exe in VornWavConverter.exe vorn-wav-convert.exe; do
    [[ -f $folder/$exe ]] || { echo "release: $exe of win$bits is missing" >&2; exit 1; }
  done
  for binary in "$folder"/*.exe "$folder"/*.dll; do
    if objdump -h "$binary" | grep -q '\.debug_' || [[ $(objdump -t "$binary" | grep -c '^\[') != 0 ]]; then
      echo "release: ${binary##*/} of win$bits is not stripped" >&2; exit 1
    fi
  done
  for text in README.txt LICENSE.txt NOTICE-mingw-w64-runtime.txt NOTICE-winpthreads.txt NOTICE-libstdc++.txt; do
    [[ -f $folder/$text ]] || { echo "release: $text of win$bits is missing" >&2; exit 1; }
  done
  for text in "$folder"/*.txt; do
    file "$text" | grep -q 'CRLF line terminators' ||
      { echo "release: ${text##*/} of win$bits is not CRLF text" >&2; exit 1; }
  done
done

lintian --fail-on error,warning "$deb"

"${sudo[@]}" dpkg -i "$deb"
sox -n -r 16000 -b 16 -c 2 "$work/tone.wav" synth 0.5 sine 440
/usr/bin/vorn-wav-convert -q "$work/tone.wav" "$work/tone-8bit.wav"
[[ $(soxi -r "$work/tone-8bit.wav") == 16000 && $(soxi -b "$work/tone-8bit.wav") == 8 &&
   $(soxi -c "$work/tone-8bit.wav") == 1 && $(soxi -s "$work/tone-8bit.wav") == 8000 ]] ||
  { echo "release: the installed converter wrote a wrong file" >&2; soxi "$work/tone-8bit.wav" >&2; exit 1; }
# The resampling mode loads its libraries when used: the package must bring them.
dpkg-deb -f "$deb" Depends | grep -q 'libsndfile1, libsoxr0, libebur128-1' ||
  { echo "release: the package does not depend on the resampling mode's libraries" >&2; exit 1; }
sox -n -r 44100 -b 16 -c 2 "$work/tone44.wav" synth 0.5 sine 440
/usr/bin/vorn-wav-convert -q -R "$work/tone44.wav" "$work/tone44-8bit.wav"
/usr/bin/vorn-wav-convert --check "$work/tone44-8bit.wav" >/dev/null ||
  { echo "release: the installed resampling mode wrote a file that is not ready" >&2; exit 1; }
/usr/bin/vorn-wav-convert --version | grep -qx "vorn-wav-convert $version"
desktop-file-validate /usr/share/applications/vorn-wav-converter.desktop
appstreamcli validate --no-net $(dpkg -L vorn-wav-converter | grep '^/usr/share/metainfo/.*\.xml$')
for size in 32x32 48x48 64x64 128x128; do
  [[ -f /usr/share/icons/hicolor/$size/apps/vorn-wav-converter.png ]]
done
[[ -f /usr/share/icons/hicolor/scalable/apps/vorn-wav-converter.svg ]]
for page in vorn-wav-convert vorn-wav-converter; do
  # The page is found by man and renders without one warning.
  warnings=$(zcat "$(man -w "$page")" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "release: $page(1): $warnings" >&2; exit 1; }
done
"${sudo[@]}" dpkg -r vorn-wav-converter
if [[ -e /usr/bin/vorn-wav-convert || -e /usr/share/doc/vorn-wav-converter ]]; then
  echo "release: the package left files behind" >&2; exit 1
fi
echo "release packages: all checks passed"
