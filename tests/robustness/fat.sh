#!/usr/bin/env bash
# The command-line converter on a FAT file system (through FUSE, as a USB
# stick is often mounted): no hard links, no modes, names that differ only in
# letter case are one file, and inode numbers that differ for each spelling.
# Usage: fat.sh PATH-TO-vorn-wav-convert. Exits 77 (skipped) where FUSE or
# the FAT tools are missing.
set -euo pipefail
cli=$1
command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null && [ -e /dev/fuse ] || { echo "no fusefat"; exit 77; }
work=$(mktemp -d)
mnt="$work/mnt"
mkdir "$mnt"
cleanup() { cd /; fusermount -u "$mnt" 2>/dev/null || umount "$mnt" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
truncate -s 8M "$work/fat.img"
mkfs.vfat "$work/fat.img" >/dev/null
fusefat -o rw+ "$work/fat.img" "$mnt" >/dev/null 2>&1 || { echo "fusefat cannot mount here"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$mnt"

# A 16 kHz 16-bit mono recording of 4 samples, and what it converts to.
# (Made off the FAT mount: fusefat refuses appends.)
{ printf 'RIFF\x2c\x04\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x00\x80\x00\x01\xff\x7f\x00\x00'
  head -c 1024 /dev/zero; } > "$work/rec.raw"
cp "$work/rec.raw" In.wav
printf 'RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x80\x3e\x00\x00\x01\x00\x08\x00data\x04\x00\x00\x00\x00\x81\xff\x80' > "$work/expected.wav"

# A new output (committed without hard links) and its replacement (no modes
# to carry over).
"$cli" -q In.wav out.wav || fail "a new output on FAT"
cmp out.wav "$work/expected.wav" || fail "output bytes on FAT"
echo old > out.wav
"$cli" -q In.wav out.wav || fail "replacing an output on FAT"
cmp out.wav "$work/expected.wav" || fail "replaced output bytes on FAT"

# -n leaves an existing file alone.
echo keep > kept.wav
if "$cli" -q -n In.wav kept.wav 2>/dev/null; then fail "-n replaced a file"; fi
[ "$(cat kept.wav)" = keep ] || fail "-n changed the file"

# The recording under another spelling is the recording.
if "$cli" -q In.wav IN.WAV 2>/dev/null; then fail "IN.WAV was taken for another file"; fi
cmp In.wav "$work/rec.raw" || fail "the recording was changed"

# Two inputs whose outputs differ only in case: one output, a refusal.
mkdir d1 d2 o
cp "$work/rec.raw" d1/Prompt.wav
cp "$work/rec.raw" d2/prompt.wav
if "$cli" -q -d o d1/Prompt.wav d2/prompt.wav 2>"$work/err"; then fail "two outputs landed on one file"; fi
grep -q "is the output of d1/Prompt.wav in this batch" "$work/err" || fail "no refusal: $(cat "$work/err")"
[ "$(ls o)" = "Prompt.wav" ] || fail "outputs: $(ls -A o)"

# Nothing staged is left anywhere.
[ -z "$(find . -name '.*.*' -print)" ] || fail "staged files left: $(find . -name '.*.*')"
echo "fat: all cases hold"
