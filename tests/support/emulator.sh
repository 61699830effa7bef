# Runs programs under an emulator (wine64, 32-bit Wine in qemu-i386,
# qemu-user), where the emulator itself crashes now and then: a run that the
# emulator ended, not a failing test, is run once more and the log says so.
# Sourced by the scripts that run tests that way.

# True when LOG shows a run that the emulator ended: no test reported a
# failure, and the emulator said it went down (or the run ended by a signal).
emulator_crashed() {  # STATUS LOG
  local status=$1 log=$2
  # A failing test: its failure stands, whatever else happened.
  grep -qE '^\[  FAILED  \]|^FAIL: |[0-9]+ tests? failed' "$log" && return 1
  grep -qE 'wine client error|wineserver: .*(crashed|failed)|Connection reset by peer|qemu: uncaught target signal|qemu-[a-z0-9_]+: .*(Assertion|assertion|fatal|Unexpected)|^Segmentation fault|core dumped' "$log" && return 0
  # From 128 up, a signal ended the emulator (a hang that timeout ended, 124,
  # is not retried: it would hang again).
  ((status >= 128))
}

# Runs COMMAND with its output in LOG; a run the emulator ended is run once
# more. Returns the last run's status; the output of both is in LOG.
run_emulated() {  # NAME LOG COMMAND...
  local name=$1 log=$2 status=0
  shift 2
  "$@" >"$log" 2>&1 || status=$?
  if ((status != 0)) && emulator_crashed "$status" "$log"; then
    local sign
    sign=$(grep -m1 -E 'wine client error|Connection reset|qemu|Segmentation fault|core dumped' "$log" || echo "status $status")
    echo "$name: the emulator crashed ($sign); running it once more" >&2
    mv "$log" "$log.crashed"
    status=0
    "$@" >"$log" 2>&1 || status=$?
    { echo "== the first run, ended by the emulator:"; cat "$log.crashed"; } >>"$log"
  fi
  return "$status"
}
