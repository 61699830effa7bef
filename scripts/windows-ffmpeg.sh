#!/usr/bin/env bash
# Builds FFmpeg's libavformat, libavcodec, libavutil and libswresample (which
# the Opus decoder needs) for one mingw-w64 target from Debian's source package, with only the demuxers, decoders and
# parsers the resampling mode reads phone recordings with: AAC (LC and HE)
# and ALAC in MP4/M4A/3GP/MOV, Opus and Vorbis in WebM/Matroska and Ogg, and
# AMR-NB/WB in 3GP and .amr files. Built once per machine and recipe into the
# cache (scripts/lib/third-party.sh), apart from scripts/windows-libs.sh so
# that neither rebuilds the other; prints the folder whose prefix/ holds them.
#   scripts/windows-ffmpeg.sh TRIPLE    (TRIPLE: x86_64-w64-mingw32 or i686-w64-mingw32)
# LGPL 2.1 or later: no GPL, version 3 or non-free parts; four DLLs, so that
# users may replace them. No protocol: the decoder reads through its own I/O
# context. prefix/share/ffmpeg/BUILD names the source package and the
# configure line, for the notices the zips carry.
set -euo pipefail
exec 3>&1 1>&2
triple=${1:?usage: $0 TRIPLE}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/third-party.sh"

case $triple in
  x86_64-w64-mingw32) arch=x86_64 ;;
  i686-w64-mingw32) arch=x86 ;;
  *) echo "$0: unknown target $triple" >&2; exit 2 ;;
esac
patch_dirs=()
# debian-sources.sh --versions stops reading apt-cache's long stanza for
# ffmpeg (several versions) at the first match: with SIGPIPE ignored apt-cache
# sees a failed write instead of being killed, which pipefail took for a failure.
versions=$(trap '' PIPE; source_versions ffmpeg)
[[ -n $versions ]] || { echo "$0: no version of Debian's ffmpeg source package" >&2; exit 1; }

# Demuxers: mov (MP4, M4A, 3GP, MOV), matroska (WebM too), ogg, amr (.amr
# with its "#!AMR" magic). The parsers split the packets of streams whose
# container does not frame them (raw AMR, AAC and Opus in Matroska).
components=(
  --enable-demuxer=mov,matroska,ogg,amr
  --enable-decoder=aac,alac,opus,vorbis,amrnb,amrwb
  --enable-parser=aac,opus,vorbis,amr
)
# No x86 assembler (nasm) is needed: the C code is fast enough for speech and
# gives the same build on every machine. Threads stay off: one audio stream
# decodes on the caller's thread, and no pthread DLL is needed.
configure_options=(
  --disable-everything --disable-programs --disable-doc --disable-network --disable-autodetect
  --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
  --disable-x86asm --disable-debug --disable-pthreads --disable-w32threads
  --enable-shared --disable-static
  "${components[@]}"
)
hash=$(recipe_hash "$0" "$root/scripts/lib/third-party.sh" "$root/scripts/debian-sources.sh" \
         "$root/scripts/unpack-source.sh" <<<"$versions
${configure_options[*]}
$("$triple-gcc" --version | head -n 1)")

# Every step ends the build on failure itself: cached_build runs the builder
# as the left side of ||, where errexit does not act, and a build that went
# on past a failed step would be cached as done.
build_all() {
  echo "Building FFmpeg's decoders for $triple from Debian's sources (some minutes, once per machine)"
  fetch_sources <<<"$versions" || return 1
  unpack ffmpeg || return 1
  local dir=$work/build/ffmpeg library
  mkdir -p "$dir" || return 1
  # The same Windows 7 floor, static libgcc and stripped DLLs as
  # windows-libs.sh gives its libraries (the i686 DLLs would otherwise need
  # libgcc_s_dw2-1.dll).
  local line=(--prefix="$work/prefix" --enable-cross-compile --target-os=mingw32 --arch="$arch"
              --cross-prefix="$triple-"
              --extra-cflags="-D_WIN32_WINNT=0x0601 -DWINVER=0x0601"
              --extra-ldflags="-static-libgcc -Wl,-s,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1"
              "${configure_options[@]}")
  # pkg-config finds nothing: no external library is wanted.
  (cd "$dir" && PKG_CONFIG_LIBDIR=$work/prefix/lib/pkgconfig PKG_CONFIG_PATH= \
     logged ffmpeg "$work/src/ffmpeg/configure" "${line[@]}") || return 1
  # Licence as configure decided it: LGPL 2.1 or later, nothing else.
  grep -qx '#define FFMPEG_LICENSE "LGPL version 2.1 or later"' "$dir/config.h" ||
    { echo "$0: FFmpeg was not configured as LGPL 2.1 or later" >&2; return 1; }
  check_components "$dir" || return 1
  logged ffmpeg make -C "$dir" -j "${VORN_JOBS:-2}" || return 1
  logged ffmpeg make -C "$dir" install || return 1
  for library in avutil swresample avcodec avformat; do
    compgen -G "$work/prefix/bin/$library-*.dll" >/dev/null ||
      { echo "$0: the build made no $library DLL" >&2; return 1; }
  done
  mkdir -p "$work/prefix/share/ffmpeg" &&
    cp "$work/src/ffmpeg/COPYING.LGPLv2.1" "$work/src/ffmpeg/LICENSE.md" "$work/prefix/share/ffmpeg/" || return 1
  {
    echo "FFmpeg from Debian's source package: $versions"
    echo "Built for $triple as LGPL 2.1 or later, with:"
    echo "configure --target-os=mingw32 --arch=$arch --cross-prefix=$triple- ${configure_options[*]}"
  } >"$work/prefix/share/ffmpeg/BUILD"
}

# Each component asked for must have made it in: configure drops one whose
# dependencies are missing without failing. FFmpeg 5.1 says which it took in
# config_components.h.
check_components() {  # BUILD-DIR
  local kind names name
  for option in "${components[@]}"; do
    kind=${option#--enable-}; kind=${kind%%=*}
    IFS=, read -ra names <<<"${option#*=}"
    for name in "${names[@]}"; do
      grep -qi "^#define CONFIG_${name}_${kind} 1\$" "$1/config_components.h" ||
        { echo "$0: FFmpeg was configured without the $name $kind" >&2; return 1; }
    done
  done
}

cached_build "windows-ffmpeg-$triple" "$hash" build_all >&3
