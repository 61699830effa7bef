#!/usr/bin/env bash
# run_emulated runs a program again only when the emulator ended it: a
# failing test fails at once, and a crash that comes back fails too.
set -euo pipefail
source "$(dirname "$0")/emulator.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program that behaves as told by the lines of a script file, one line per
# run: "ok", "fail" (a gtest failure), "wine" (Wine's client lost its
# server), "qemu" (qemu-user's uncaught signal), "signal" (killed).
cat >"$work/program" <<'SH'
#!/usr/bin/env bash
runs=$1
what=$(head -n 1 "$runs"); sed -i 1d "$runs"
echo "run: $what" >>"${runs%.script}.ran"
case $what in
  ok) echo "[  PASSED  ] 3 tests."; exit 0 ;;
  fail) echo "[  FAILED  ] Suite.Case"; echo "wine client error:0: recvmsg: Connection reset by peer"; exit 1 ;;
  wine) echo "wine client error:0b0: recvmsg: Connection reset by peer"; exit 1 ;;
  qemu) echo "qemu: uncaught target signal 11 (Segmentation fault) - core dumped"; exit 139 ;;
  signal) kill -SEGV $$ ;;
  plain) echo "something went wrong"; exit 1 ;;
esac
SH
chmod +x "$work/program"

failures=0
check() {  # SCRIPT EXPECTED-STATUS EXPECTED-RUNS
  local script=$1 want=$2 runs=$3 status=0 name
  name=$(tr '\n' , <<<"$script")
  printf '%s\n' $script >"$work/t.script"
  : >"$work/t.ran"
  run_emulated "case $name" "$work/t.log" "$work/program" "$work/t.script" 2>"$work/t.err" || status=$?
  local ran
  ran=$(wc -l <"$work/t.ran")
  if (( (status == 0) != (want == 0) )) || [[ $ran != "$runs" ]]; then
    echo "FAIL: $name: status $status (want $( ((want == 0)) && echo 0 || echo nonzero)), $ran runs (want $runs)"
    failures=$((failures + 1))
  fi
  if ((runs == 2)) && ! grep -q "the emulator crashed" "$work/t.err"; then
    echo "FAIL: $name: the second run was not announced"
    failures=$((failures + 1))
  fi
}
#     runs' behaviour     status  runs
check "ok"                0       1
check "fail ok"           1       1   # a failing test is not run again, even with Wine's message
check "plain ok"          1       1   # nor a failure the emulator did not cause
check "wine ok"           0       2
check "qemu ok"           0       2
check "signal ok"         0       2
check "wine wine"         1       2   # only once more
check "qemu fail"         1       2
exit $((failures > 0))
