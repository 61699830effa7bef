#!/usr/bin/env bash
# Builds the command-line converter and the window program for ARM Linux
# (arm64 and armhf) with Debian's cross compilers, the target's libraries
# unpacked from Debian's archive (scripts/arm-sysroot.sh), and under
# qemu-user:
#   - runs the engine, command-line, fault and toolkit tests;
#   - converts a set of real recordings (16-bit and float, mono and stereo,
#     odd lengths, cut short, damaged, and the resampling mode's inputs) and
#     compares every output byte, the messages and the exit status with this
#     machine's build;
#   - converts phone recordings (AAC in .m4a, Opus in .webm, made by ffmpeg)
#     through FFmpeg's libraries from the sysroot and compares them with this
#     machine's: the same messages and exit status, the prompt byte for byte
#     or within one step for 99 % of its samples and 10 ms of its length;
#   - compares the float mapping over all 2^32 floats on arm64 (every 16th
#     on armhf) with this machine's, which float_mapping_exhaustive checks
#     against the 80-bit computation;
#   - opens the window program on an X server of its own.
#   tests/arm/run.sh [ARCH...]     (default: arm64 armhf)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${VORN_JOBS:-2}
source tests/support/emulator.sh
arches=("$@")
((${#arches[@]})) || arches=(arm64 armhf)
started=$SECONDS
step() { echo "arm: $1 ($((SECONDS - started)) s)"; }

# This machine's converter and digests are the reference.
[[ -f build/CMakeCache.txt ]] || cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target vorn-wav-convert float_mapping_digest >/dev/null
native=$root/build/bin/vorn-wav-convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The recordings, made once with sox.
inputs=$work/inputs
mkdir -p "$inputs"
(
  cd "$inputs"
  export SOX_OPTS=-V1  # no warnings about what it clips
  sox -n -r 16000 -b 16 -c 1 mono16.wav synth 1.5 sine 440 vol 0.6
  sox -n -r 16000 -b 16 -c 2 stereo16.wav synth 1.5 sine 440 sine 660 vol 0.9
  sox -n -r 16000 -b 16 -c 1 noise16.wav synth 0.7 whitenoise
  sox -n -r 16000 -e float -b 32 -c 1 float-mono.wav synth 1.2 sine 300 vol 0.8
  sox -n -r 16000 -e float -b 32 -c 2 float-stereo.wav synth 1.2 sine 300 sine 500 vol 0.7
  sox -n -r 16000 -b 8 -c 2 stereo8.wav synth 0.6 sine 880
  # Odd lengths: 16001 frames, and a data chunk that ends in half a sample.
  sox -n -r 16000 -b 16 -c 2 odd-frames.wav synth 16001s sine 523 vol 0.5
  python3 - <<'PY'
import math, struct
def wav(name, fmt_tag, bits, channels, data, declared=None):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, 16000, 16000 * block, block, bits)
    size = len(data) if declared is None else declared
    with open(name, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + size) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", size) + data)
ramp = b"".join(struct.pack("<h", (k * 97) % 65536 - 32768) for k in range(3001))
wav("odd-bytes.wav", 1, 16, 1, ramp + b"\x7f")
# Cut short: the header declares twice what the file holds.
wav("cut-short.wav", 1, 16, 1, ramp, declared=2 * len(ramp))
# Floats that the mapping refuses, and every float sign, size and special.
specials = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1e-30, -1e-30, 2.7e-20, -2.7e-20, 3.0e-20, -3.0e-20,
            1e10, -1e10, 7.2e16, -7.2e16, 1e-45, -1e-45, 0.99999994, -0.99999994, 127.5, -128.5]
values = b"".join(struct.pack("<f", v) for v in specials * 60)
wav("float-specials.wav", 3, 32, 1, values)
wav("float-nan.wav", 3, 32, 1, values + struct.pack("<I", 0x7fc00000) + values)
wav("float-huge.wav", 3, 32, 2, values + struct.pack("<f", 1e30) * 2 + values)
# Beyond full scale (sox would clip it): wrapped, with the warning.
loud = b"".join(struct.pack("<f", 1.7 * math.sin(k * 0.0785)) for k in range(12800))
wav("float-loud.wav", 3, 32, 1, loud)
PY
  # The resampling mode: other rates, 24-bit, more channels, FLAC.
  sox -n -r 44100 -b 16 -c 2 r44k.wav synth 1 sine 1000 sine 1500 vol 0.5
  sox -n -r 48000 -b 24 -c 1 r48k24.wav synth 1 sine 700 vol 0.4
  sox -n -r 22050 -e float -b 32 -c 6 r22k-6ch.wav synth 0.5 sine 300 sine 400 sine 500 sine 600 sine 700 sine 800
  sox -n -r 32000 -b 16 -c 1 r32k.flac synth 0.7 pinknoise vol 0.3
  # Phone recordings as the phone tests make them: a tone from the first
  # sample on and a sweep through the voice band, 44.1 kHz stereo.
  sox -n -r 44100 -b 16 -c 2 phone.wav synth 2 sine 440 sine 300-3400 vol 0.5
  ffmpeg -v error -i phone.wav -c:a aac -b:a 96k phone-aac.m4a
  ffmpeg -v error -i phone.wav -c:a libopus -b:a 48k phone-opus.webm
)
strict=(mono16 stereo16 noise16 float-mono float-stereo float-loud stereo8 odd-frames odd-bytes cut-short
        float-specials float-nan float-huge)
resampled=(r44k r48k24 r22k-6ch r32k mono16 float-loud)
phones=(phone-aac.m4a phone-opus.webm)

# One conversion: the exit status, stdout, stderr (the program's own path
# left out) and the output's bytes, in a folder of their own.
convert() {  # OUT_DIR PROGRAM... -- ARGUMENTS...
  local out=$1 status=0
  shift
  local program=()
  while [[ $1 != -- ]]; do program+=("$1"); shift; done
  shift
  mkdir -p "$out"
  (cd "$out" && "${program[@]}" "$@" >stdout 2>stderr) || status=$?
  echo "$status" >"$out/status"
}

run_conversions() {  # DIR PROGRAM...
  local dir=$1 name
  shift
  for name in "${strict[@]}"; do
    convert "$dir/$name" "$@" -- "$inputs/$name.wav" out.wav
  done
  for name in "${resampled[@]}"; do
    local file=$inputs/$name.wav
    [[ -f $file ]] || file=$inputs/$name.flac
    convert "$dir/R-$name" "$@" -- -R "$file" out.wav
  done
  convert "$dir/R-loudness" "$@" -- -R --loudness=-16 "$inputs/r44k.wav" out.wav
  convert "$dir/R-dither" "$@" -- -R --dither "$inputs/r48k24.wav" out.wav
  local files=()
  for name in "${strict[@]}"; do files+=("$inputs/$name.wav"); done
  mkdir -p "$dir/batch/out"
  convert "$dir/batch" "$@" -- -d out "${files[@]}"
  convert "$dir/check" "$@" -- --check "$dir/mono16/out.wav" "$inputs/mono16.wav"
  sed -i "s|$dir/||g" "$dir/check/stdout"
  # Decoded by FFmpeg's libraries: compared apart (compare_phones).
  for name in "${phones[@]}"; do
    convert "$dir/phone/$name" "$@" -- -R "$inputs/$name" out.wav
  done
}

# The phone recordings' prompts: the same exit status and messages, and the
# same bytes, or samples within one step of this machine's for 99 % of them
# and a length within 10 ms (160 samples): the decoders' float arithmetic
# may round apart with another CPU's vector instructions.
compare_phones() {  # NATIVE_DIR OTHER_DIR
  diff -r -x out.wav "$1/phone" "$2/phone" || return 1
  local name
  for name in "${phones[@]}"; do
    python3 - "$name" "$1/phone/$name/out.wav" "$2/phone/$name/out.wav" <<'PY' || return 1
import sys, wave
name, ours, theirs = sys.argv[1:]
def samples(path):
    with wave.open(path) as w:
        assert (w.getframerate(), w.getsampwidth(), w.getnchannels()) == (16000, 1, 1), path
        return w.readframes(w.getnframes())
a, b = samples(ours), samples(theirs)
if open(ours, "rb").read() == open(theirs, "rb").read():
    print(f"{name}: {len(a)} samples, byte-identical")
    sys.exit(0)
common = min(len(a), len(b))
apart = sum(abs(a[i] - b[i]) > 1 for i in range(common))
steps = sum(a[i] != b[i] for i in range(common))
print(f"{name}: {len(a)} and {len(b)} samples; {steps} differ, {apart} by more than one step")
sys.exit(0 if common > 0 and abs(len(a) - len(b)) <= 160 and apart <= common // 100 else 1)
PY
  done
}
step "reference conversions on $(uname -m)"
run_conversions "$work/native" "$native"
native_digests=$work/native-digests-1
"$root/build/bin/float_mapping_digest" >"$native_digests"

for arch in "${arches[@]}"; do
  case $arch in
    arm64) qemu=qemu-aarch64 stride=1 ;;
    armhf) qemu=qemu-arm stride=16 ;;
    *) echo "arm: unknown architecture $arch" >&2; exit 2 ;;
  esac
  step "$arch: building"
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" -j "$jobs" >"$work/$arch-build.log" 2>&1 ||
    { cat "$work/$arch-build.log"; echo "arm: the $arch build failed" >&2; exit 1; }
  sysroot=$(sed -n 's/^VORN_SYSROOT:PATH=//p' "build-$arch/CMakeCache.txt")
  bin=$root/build-$arch/bin
  file "$bin/vorn-wav-convert" "$bin/vorn-wav-converter" | grep -c "ELF.*$(case $arch in arm64) echo aarch64 ;; armhf) echo 'ARM, EABI5' ;; esac)" |
    grep -qx 2 || { echo "arm: the $arch programs are not $arch executables" >&2; exit 1; }

  step "$arch: tests under $qemu"
  if ! ctest --preset "$arch" -j "$jobs" --output-on-failure >"$work/$arch-ctest.log" 2>&1; then
    # Tests that qemu itself ended (no test of theirs failed) run once more.
    # Only what ctest lists as failed, not what it lists as skipped.
    failed=$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) (\(.*\))$/\1 \2/p' "$work/$arch-ctest.log")
    crashed_only=1
    while read -r test how; do
      [[ -n $test ]] || continue
      # Parameterised tests' names hold a slash: not sed's delimiter here.
      sed -n "\\| Test *#[0-9]*: $test \.*|,\\|^ *[0-9]*/[0-9]* Test|p" "$work/$arch-ctest.log" >"$work/$arch-one.log"
      # Ended by a signal (qemu's own, or one it passed on), or qemu said so.
      status=1
      [[ $how == Failed ]] || status=139
      emulator_crashed "$status" "$work/$arch-one.log" || crashed_only=
    done <<<"$failed"
    failed=$(cut -d' ' -f1 <<<"$failed")
    if [[ -n $failed && -n $crashed_only ]]; then
      echo "arm: $arch: qemu crashed in $(echo $failed); running them once more" >&2
      mv "$work/$arch-ctest.log" "$work/$arch-ctest-crashed.log"
      ctest --preset "$arch" -j "$jobs" --output-on-failure --rerun-failed >"$work/$arch-ctest.log" 2>&1 || crashed_only=
    else
      crashed_only=
    fi
    if [[ -z $crashed_only ]]; then
      grep -v '^ *[0-9]*/[0-9]* Test .*Passed' "$work/$arch-ctest.log" | tail -n 200
      echo "arm: the $arch tests failed" >&2; exit 1
    fi
  fi
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$work/$arch-ctest.log" | tr '\n' ' ')
  echo "arm: $arch: $(grep -E 'tests passed' "$work/$arch-ctest.log")${skipped:+; skipped here: $skipped}"

  step "$arch: conversions compared with $(uname -m)"
  run_conversions "$work/$arch" "$qemu" -L "$sysroot" "$bin/vorn-wav-convert"
  if ! diff -r -x phone "$work/native" "$work/$arch" >"$work/$arch.diff"; then
    head -n 40 "$work/$arch.diff"
    echo "arm: $arch converts differently from $(uname -m)" >&2; exit 1
  fi
  echo "arm: $arch: $(find "$work/$arch" -path '*/phone' -prune -o -name out.wav -print | wc -l) outputs and $(find "$work/$arch" -path '*/phone' -prune -o -name status -print | wc -l) runs' messages and exit statuses identical"
  compare_phones "$work/native" "$work/$arch" | sed "s/^/arm: $arch: /" ||
    { echo "arm: $arch reads the phone recordings differently from $(uname -m)" >&2; exit 1; }

  step "$arch: the float mapping, every $( ((stride == 1)) && echo float || echo "${stride}th float")"
  [[ -f $work/native-digests-$stride ]] || "$root/build/bin/float_mapping_digest" "$stride" >"$work/native-digests-$stride"
  "$qemu" -L "$sysroot" "$bin/float_mapping_digest" "$stride" >"$work/$arch-digests"
  if ! diff "$work/native-digests-$stride" "$work/$arch-digests"; then
    echo "arm: the float mapping on $arch differs from $(uname -m)'s in the ranges above" >&2; exit 1
  fi
  echo "arm: $arch: float mapping identical on $(( ((1 << 32) + stride - 1) / stride )) float bit patterns, block kernel on a 16th of them"

  step "$arch: the window program"
  tests/gui/with-xvfb.sh bash -c '
    "$1" -L "$2" "$3" & program=$!
    id=$(timeout 120 xdotool search --sync --onlyvisible --name "^VORN WAV file converter v" | head -n 1)
    kill "$program"; wait "$program" 2>/dev/null
    [ -n "$id" ]' _ "$qemu" "$sysroot" "$bin/vorn-wav-converter" ||
    { echo "arm: the $arch window program did not open its main window" >&2; exit 1; }
  echo "arm: $arch: the window program opened its main window"
done
step "done"
