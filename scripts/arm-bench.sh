#!/usr/bin/env bash
# The ARM builds' large-file throughput under qemu-user against this
# machine's build, in one run: 256 MiB of white noise per format, each
# program once per round in turn, medians of the CPU time (user + system)
# over the rounds. Emulated: it says how much slower the emulation is, not
# how fast a Raspberry Pi is. By hand, not in CI; prints a Markdown table.
#   scripts/arm-bench.sh [ROUNDS]      (default 3; needs tests/arm/run.sh's builds)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
programs=("native:build/bin/vorn-wav-convert")
for arch in arm64 armhf; do
  [[ -x build-$arch/bin/vorn-wav-convert ]] || continue
  case $arch in arm64) qemu=qemu-aarch64 ;; armhf) qemu=qemu-arm ;; esac
  sysroot=$(sed -n 's/^VORN_SYSROOT:PATH=//p' "build-$arch/CMakeCache.txt")
  programs+=("$arch:$qemu -L $sysroot build-$arch/bin/vorn-wav-convert")
done

formats=("16-bit mono:1:-b 16 -e signed-integer:2" "16-bit stereo:2:-b 16 -e signed-integer:4"
         "float mono:1:-b 32 -e floating-point:4" "float stereo:2:-b 32 -e floating-point:8")
header="| Format | Input |"
rule="|---|---|"
for entry in "${programs[@]}"; do
  name=${entry%%:*}
  [[ $name == native ]] && name="$(uname -m) (native)" || name="$name (qemu-user)"
  header+=" $name CPU s | MB/s |"
  rule+="---|---|"
done
for entry in "${programs[@]:1}"; do
  header+=" ${entry%%:*} / $(uname -m) |"
  rule+="---|"
done
echo "$header"
echo "$rule"

for format in "${formats[@]}"; do
  IFS=: read -r label channels encoding frame <<<"$format"
  input=$work/in.wav
  # shellcheck disable=SC2086
  sox -V1 -n -r 16000 -c "$channels" $encoding "$input" synth "$((256 * 1048576 / frame / 16000))" whitenoise vol 0.9
  bytes=$(stat -c %s "$input")
  declare -A times=()
  for ((round = 0; round < rounds; round++)); do
    for entry in "${programs[@]}"; do
      name=${entry%%:*}
      rm -f "$work/out.wav"
      # shellcheck disable=SC2086
      /usr/bin/time -f '%U %S' -o "$work/time" ${entry#*:} -q "$input" "$work/out.wav" 2>/dev/null
      times[$name]+="$(awk '{print $1 + $2}' "$work/time") "
    done
  done
  row="| $label | $(((bytes + 524288) / 1048576)) MiB |"
  declare -A medians=()
  for entry in "${programs[@]}"; do
    name=${entry%%:*}
    medians[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    row+=" $(printf '%.2f' "${medians[$name]}") | $(awk -v b="$bytes" -v s="${medians[$name]}" 'BEGIN {printf "%.0f", b / 1e6 / s}') |"
  done
  for entry in "${programs[@]:1}"; do
    name=${entry%%:*}
    row+=" **$(awk -v a="${medians[$name]}" -v n="${medians[native]}" 'BEGIN {printf "%.1f", a / n}')×** |"
  done
  echo "$row"
  unset times medians
done
