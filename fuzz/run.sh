#!/usr/bin/env bash
# Builds the libFuzzer target with the "fuzz" preset (clang, ASan, UBSan) and
# fuzzes inspection plus a run for a bounded time:
#   bash fuzz/run.sh SECONDS [more libFuzzer flags]
# e.g. `bash fuzz/run.sh 60` (CI), or a campaign on both cores:
#   FUZZ_JOBS=2 bash fuzz/run.sh 7200 -runs=5000000
# The committed seeds (fuzz/corpus/) are read, never written: new inputs go to
# build-fuzz/corpus/. A crash leaves its input in build-fuzz/artifacts/ and
# makes this script fail.
set -euo pipefail
seconds="${1:?usage: fuzz/run.sh SECONDS [libFuzzer flags]}"
shift
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build-fuzz"
jobs="${FUZZ_JOBS:-1}"

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build "$build" --target vorn_inspect_convert_fuzzer vorn_readiness_fuzzer
mkdir -p "$build/corpus" "$build/artifacts"

# The stream buffers are 128 KiB each: ASan's quarantine and malloc fill make
# every one a fresh mapping, so they are turned down for speed; every other
# check stays on.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:max_malloc_fill_size=0}"
flags=(-max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048
       -artifact_prefix="$build/artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  flags+=(-jobs="$jobs" -workers="$jobs")
fi
cd "$build"
"$build/bin/vorn_inspect_convert_fuzzer" "${flags[@]}" "$@" "$build/corpus" "$here/corpus"
# The readiness check reads 44 bytes: a quarter of the time finds its corners.
mkdir -p "$build/corpus-readiness"
quarter=$(( seconds / 4 > 10 ? seconds / 4 : 10 ))
"$build/bin/vorn_readiness_fuzzer" -max_total_time="$quarter" -max_len=128 -timeout=10 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/corpus-readiness" "$here/corpus"
