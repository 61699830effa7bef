#!/usr/bin/env bash
# The command-line converter on exFAT (a USB stick or SD card as Linux mounts
# it through FUSE): names are one file when they differ in letter case beyond
# ASCII (É.wav and é.wav), which the run's plan cannot know, and each spelling
# of a name gets an inode number of its own.
# Usage: exfat.sh PATH-TO-vorn-wav-convert. Exits 77 (skipped) where the image
# cannot be mounted: not root (a loop device is needed), or exfatprogs,
# exfat-fuse or FUSE missing.
set -euo pipefail
cli=$1
[ "$(id -u)" = 0 ] || { echo "not root: no loop device"; exit 77; }
for tool in mkfs.exfat mount.exfat-fuse losetup fusermount; do
    command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
[ -e /dev/fuse ] || { echo "no /dev/fuse"; exit 77; }
work=$(mktemp -d)
mnt="$work/mnt"
mkdir "$mnt"
device=
cleanup() {
    cd /
    fusermount -u "$mnt" 2>/dev/null || umount "$mnt" 2>/dev/null || true
    [ -z "$device" ] || losetup -d "$device" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s 16M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null
device=$(losetup -f --show "$work/exfat.img" 2>/dev/null) || { echo "no loop device"; exit 77; }
mount.exfat-fuse "$device" "$mnt" >/dev/null 2>&1 || { echo "exfat-fuse cannot mount here"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$mnt"

# A 16 kHz 16-bit mono recording of 4 samples, and what it converts to.
rec() { { printf 'RIFF\x2c\x04\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x00\x80\x00\x01\xff\x7f\x00\x00'; head -c 1024 /dev/zero; }; }
printf 'RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x80\x3e\x00\x00\x01\x00\x08\x00data\x04\x00\x00\x00\x00\x81\xff\x80' > "$work/expected.wav"
[ "$(echo a > É.probe; cat é.probe; rm -f É.probe)" = a ] || { echo "this exFAT does not fold É and é"; exit 77; }

# A new output, and its replacement (same spelling: FUSE keeps its inode).
rec > in.wav
"$cli" -q in.wav out.wav || fail "a new output on exFAT"
cmp out.wav "$work/expected.wav" || fail "output bytes on exFAT"
echo old > out.wav
"$cli" -q in.wav out.wav || fail "replacing an output on exFAT"
cmp out.wav "$work/expected.wav" || fail "replaced output bytes on exFAT"

# Two inputs whose outputs differ in case beyond ASCII: one output, a refusal,
# into an empty folder and onto an earlier file under either spelling.
mkdir x y
rec > x/É.wav
rec > y/é.wav
for earlier in none É.wav é.wav; do
    rm -rf o && mkdir o
    [ "$earlier" = none ] || echo old > "o/$earlier"
    status=0
    "$cli" -q -d o x/É.wav y/é.wav 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "earlier $earlier: status $status, $(cat "$work/err")"
    grep -qx "vorn-wav-convert: y/é.wav: not converted: its output o/é.wav is the output of x/É.wav in this batch" "$work/err" ||
        fail "earlier $earlier: no refusal: $(cat "$work/err")"
    [ "$(ls -A o | wc -l)" = 1 ] || fail "earlier $earlier: outputs: $(ls -A o)"
    cmp o/É.wav "$work/expected.wav" || fail "earlier $earlier: the first output was lost"
done

# Nothing staged is left anywhere.
[ -z "$(find . -name '.*.*' -print)" ] || fail "staged files left: $(find . -name '.*.*')"
echo "exfat: all cases hold"
