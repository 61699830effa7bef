#!/usr/bin/env bash
# Builds the release packages with scripts/release.sh, checks the Windows zips
# and the Debian packages, installs the amd64 package, converts a sox-made file
# with the installed converter, validates the installed menu entry and
# metainfo, runs the ARM packages' converters under qemu-user on the same
# files, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

scripts/release.sh
version=$(sed -n 's/^project(VornWavConverter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=dist/vorn-wav-converter_${version}_amd64.deb
for file in "$deb" dist/vorn-wav-converter_"$version"_arm64.deb dist/vorn-wav-converter_"$version"_armhf.deb \
            dist/VornWavConverter-"$version"-win32.zip dist/VornWavConverter-"$version"-win64.zip \
            dist/vorn-wav-converter-"$version".tar.gz dist/VornWavConverter-"$version"-web.zip \
            dist/VornWavConverter-"$version".html; do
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
    # Notepad of Windows 7 reads UTF-8 as such only after a byte order mark.
    if LC_ALL=C grep -q '[^[:print:][:space:]]' "$text" && [[ $(head -c 3 "$text" | od -An -tx1 | tr -d ' ') != efbbbf ]]; then
      echo "release: ${text##*/} of win$bits is neither ASCII nor marked as UTF-8" >&2; exit 1
    fi
  done
  # The libraries the console program imports from its folder are there,
  # and its README says that it needs them to start.
  for dll in $(objdump -p "$folder/vorn-wav-convert.exe" | sed -n 's/^\s*DLL Name: //p'); do
    [[ -f $folder/$dll ]] || continue
    grep -q "^$dll" "$folder/README.txt" && grep -q 'does not start' "$folder/README.txt" ||
      { echo "release: README.txt of win$bits does not say that vorn-wav-convert.exe needs $dll" >&2; exit 1; }
  done
done

# The web page: one file, also inside the zip for a web server with the
# licences (its own, the zip library's and those of the audio libraries
# inside it) and a README, under a policy that lets it load nothing.
folder=$work/VornWavConverter-$version-web
python3 -m zipfile -e dist/VornWavConverter-"$version"-web.zip "$work"
[[ $(cd "$folder" && LC_ALL=C ls | tr '\n' ' ') == 'LICENSE.txt NOTICE-fflate.txt NOTICE-libFLAC.txt NOTICE-libebur128.txt NOTICE-libmpg123.txt NOTICE-libogg.txt NOTICE-libopus.txt NOTICE-libsndfile-libsoxr.txt NOTICE-libsoxr.txt NOTICE-libvorbis.txt README.txt index.html ' ]] ||
  { echo "release: the web zip holds $(cd "$folder" && ls | tr '\n' ' ')" >&2; exit 1; }
cmp "$folder/index.html" dist/VornWavConverter-"$version".html
grep -q "^VORN WAV file converter $version: the web page" "$folder/README.txt"
grep -q "^MIT License" "$folder/NOTICE-fflate.txt"
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$folder/NOTICE-libsndfile-libsoxr.txt"
# The page handed on alone carries the licences in a comment at its top.
notices=$(sed -n '2,/^-->$/p' "$folder/index.html")
for title in "What this page holds" "VORN WAV file converter" fflate libebur128 libsoxr libsndfile-libsoxr libFLAC \
             libogg libvorbis libopus libmpg123; do
  grep -qxF "==== $title ====" <<<"$notices" || { echo "release: index.html does not carry the notice of $title" >&2; exit 1; }
done
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" <<<"$notices"
policy=$(grep -o '<meta http-equiv="Content-Security-Policy" content="[^"]*"' "$folder/index.html")
policy=${policy#*content=}
[[ $policy == *"default-src 'none'"* && $policy == *'worker-src blob:'* && $policy != *self* && $policy != *http* ]] ||
  { echo "release: the page's policy: $policy" >&2; exit 1; }
if grep -Eq '<(script|link)[^>]* (src|href)="[^d]' "$folder/index.html"; then
  echo "release: the page loads a file of its own" >&2; exit 1
fi

# A source package whose Debian part is missing: built from its upstream
# tarball with a warning naming it, and refused when the tarball does not
# match the .dsc.
sources=$work/sources
mkdir -p "$sources/upstream-1.0"
echo 'int main(void) { return 0; }' >"$sources/upstream-1.0/main.c"
tar -czf "$sources/fake_1.0.orig.tar.gz" -C "$sources" upstream-1.0
orig=$sources/fake_1.0.orig.tar.gz
printf 'Format: 3.0 (quilt)\nSource: fake\nVersion: 1.0-1\nChecksums-Sha256:\n %s %s fake_1.0.orig.tar.gz\n %s 1234 fake_1.0-1.debian.tar.xz\n' \
  "$(sha256sum "$orig" | cut -d' ' -f1)" "$(stat -c %s "$orig")" "$(printf '0%.0s' {1..64})" >"$sources/fake_1.0-1.dsc"
scripts/unpack-source.sh "$sources" fake "$work/fake-src" "$work/warnings" 2>"$work/unpack.err"
[[ -f $work/fake-src/main.c ]] && grep -q "^warning: fake: .*without Debian's patches" "$work/warnings" &&
  grep -q "^warning: fake: " "$work/unpack.err" ||
  { echo "release: a source package without its Debian part is not unpacked with a warning" >&2; cat "$work/unpack.err" >&2; exit 1; }
echo 'tampered' >>"$orig"
if scripts/unpack-source.sh "$sources" fake "$work/fake-src2" "$work/warnings" 2>"$work/unpack.err" ||
   ! grep -q 'fake_1.0.orig.tar.gz does not match fake_1.0-1.dsc' "$work/unpack.err"; then
  echo "release: an upstream tarball that does not match its .dsc was not refused" >&2; cat "$work/unpack.err" >&2; exit 1
fi

lintian --fail-on error,warning "$deb"

"${sudo[@]}" dpkg -i "$deb"
sox -n -r 16000 -b 16 -c 2 "$work/tone.wav" synth 0.5 sine 440
/usr/bin/vorn-wav-convert -q "$work/tone.wav" "$work/tone-8bit.wav"
[[ $(soxi -r "$work/tone-8bit.wav") == 16000 && $(soxi -b "$work/tone-8bit.wav") == 8 &&
   $(soxi -c "$work/tone-8bit.wav") == 1 && $(soxi -s "$work/tone-8bit.wav") == 8000 ]] ||
  { echo "release: the installed converter wrote a wrong file" >&2; soxi "$work/tone-8bit.wav" >&2; exit 1; }
# The resampling mode loads its libraries when used: the package recommends
# them, and the programs start without them.
dpkg-deb -f "$deb" Recommends | grep -qx 'libsndfile1, libsoxr0, libebur128-1, libavformat59, libavcodec59, libavutil57' ||
  { echo "release: the package does not recommend the resampling mode's libraries" >&2; exit 1; }
if dpkg-deb -f "$deb" Depends | grep -Eq 'libsndfile|libsoxr|libebur128|libav(format|codec|util)' ||
   objdump -p /usr/bin/vorn-wav-convert /usr/bin/vorn-wav-converter | grep -Eq 'NEEDED.*(sndfile|soxr|ebur128|libav)'; then
  echo "release: the package or its programs need the resampling mode's libraries" >&2; exit 1
fi
# The oldest systems that the README and the metainfo name: the newest glibc
# and libstdc++ versions that the programs ask for.
needs=$(objdump -T /usr/bin/vorn-wav-convert /usr/bin/vorn-wav-converter | grep -o 'GLIBC_[0-9.]*\|GLIBCXX_[0-9.]*' | sort -Vu)
[[ $(grep '^GLIBC_' <<<"$needs" | tail -n 1) == GLIBC_2.35 && $(grep '^GLIBCXX_' <<<"$needs" | tail -n 1) == GLIBCXX_3.4.29 ]] ||
  { echo "release: the programs need $(tr '\n' ' ' <<<"$needs"); the README and metainfo say glibc 2.35 and GCC 11's libstdc++" >&2; exit 1; }
# The command-line converter carries its C++ runtime: it starts faster.
if objdump -p /usr/bin/vorn-wav-convert | grep -Eq 'NEEDED.*lib(stdc\+\+|gcc_s)'; then
  echo "release: vorn-wav-convert loads the C++ runtime instead of carrying it" >&2; exit 1
fi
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

# The ARM packages: the amd64 package's files, built for their architecture,
# lintian-clean, needing the same glibc and libstdc++. Installing needs that
# architecture, so each is unpacked and its converter runs under qemu-user
# with the target's libraries (scripts/arm-sysroot.sh): it must write the
# installed amd64 converter's bytes.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sort; }
for arch in arm64 armhf; do
  armdeb=dist/vorn-wav-converter_${version}_$arch.deb
  case $arch in
    arm64) qemu=qemu-aarch64 triplet=aarch64-linux-gnu elf='ARM aarch64' ;;
    armhf) qemu=qemu-arm triplet=arm-linux-gnueabihf elf='ARM, EABI5' ;;
  esac
  [[ -f $armdeb ]] || { echo "release: $armdeb is missing" >&2; exit 1; }
  [[ $(dpkg-deb -f "$armdeb" Package) == vorn-wav-converter && $(dpkg-deb -f "$armdeb" Architecture) == "$arch" &&
     $(dpkg-deb -f "$armdeb" Version) == "$version" ]] ||
    { echo "release: $armdeb says: $(dpkg-deb -f "$armdeb" Package Architecture Version | tr '\n' ' ')" >&2; exit 1; }
  diff <(contents "$deb") <(contents "$armdeb") >"$work/contents.diff" ||
    { echo "release: $armdeb holds other files than the amd64 package:" >&2; cat "$work/contents.diff" >&2; exit 1; }
  lintian --fail-on error,warning "$armdeb"
  dpkg-deb -f "$armdeb" Recommends | grep -qx 'libsndfile1, libsoxr0, libebur128-1, libavformat59, libavcodec59, libavutil57' ||
    { echo "release: $armdeb does not recommend the resampling mode's libraries" >&2; exit 1; }
  depends=$(dpkg-deb -f "$armdeb" Depends)
  for library in libc6 libstdc++6 libfltk1.3 libx11-6 libfontconfig1; do
    sed -e 's/ ([^)]*)//g' -e 's/, /\n/g' <<<"$depends" | grep -qxF "$library" ||
      { echo "release: $armdeb does not depend on $library: $depends" >&2; exit 1; }
  done
  if grep -Eq 'libsndfile|libsoxr|libebur128' <<<"$depends"; then
    echo "release: $armdeb needs the resampling mode's libraries: $depends" >&2; exit 1
  fi
  unpacked=$work/$arch
  dpkg-deb -x "$armdeb" "$unpacked"
  programs=("$unpacked/usr/bin/vorn-wav-convert" "$unpacked/usr/bin/vorn-wav-converter")
  [[ $(file "${programs[@]}" | grep -c "ELF .*$elf.*, stripped$") == 2 ]] ||
    { echo "release: the programs of $armdeb are not stripped $arch executables" >&2; file "${programs[@]}" >&2; exit 1; }
  # 32-bit: ARMv7 with hardware floating point, the oldest the README names.
  if [[ $arch == armhf ]] && [[ $("$triplet-readelf" -A "${programs[@]}" | grep -Ec 'Tag_CPU_arch: v7$|Tag_ABI_VFP_args: VFP registers$') != 4 ]]; then
    echo "release: the armhf programs are not built for ARMv7 with floating-point registers" >&2; exit 1
  fi
  needs=$("$triplet-objdump" -T "${programs[@]}" | grep -o 'GLIBC_[0-9.]*\|GLIBCXX_[0-9.]*' | sort -Vu)
  [[ $(grep '^GLIBC_' <<<"$needs" | tail -n 1) == GLIBC_2.34 && $(grep '^GLIBCXX_' <<<"$needs" | tail -n 1) == GLIBCXX_3.4.29 ]] ||
    { echo "release: the $arch programs need $(tr '\n' ' ' <<<"$needs"); the README says glibc 2.34 and GCC 11's libstdc++" >&2; exit 1; }
  sysroot=$(scripts/arm-sysroot.sh "$arch")
  "$qemu" -L "$sysroot" "${programs[0]}" --version | grep -qx "vorn-wav-convert $version"
  "$qemu" -L "$sysroot" "${programs[0]}" -q "$work/tone.wav" "$work/tone-$arch.wav"
  "$qemu" -L "$sysroot" "${programs[0]}" -q -R "$work/tone44.wav" "$work/tone44-$arch.wav"
  cmp "$work/tone-8bit.wav" "$work/tone-$arch.wav" && cmp "$work/tone44-8bit.wav" "$work/tone44-$arch.wav" ||
    { echo "release: the $arch converter of $armdeb wrote other bytes than the amd64 one" >&2; exit 1; }
  echo "release: $armdeb: $(contents "$armdeb" | wc -l) files, Depends: $depends"
done

"${sudo[@]}" dpkg -r vorn-wav-converter
if [[ -e /usr/bin/vorn-wav-convert || -e /usr/share/doc/vorn-wav-converter ]]; then
  echo "release: the package left files behind" >&2; exit 1
fi
echo "release packages: all checks passed"
