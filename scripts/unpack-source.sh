#!/usr/bin/env bash
# Unpacks a Debian source package that apt fetched into SOURCES:
#   scripts/unpack-source.sh SOURCES PACKAGE DIR [WARNINGS]
# apt checked the .dsc against the archive's signed index, and dpkg-source
# checks every file against the .dsc. An archive mirror may lack a package's
# Debian part (its packaging and patches); then the upstream tarball, checked
# against the .dsc here, builds the library without Debian's patches, and a
# warning naming the package goes to stderr and is added to the WARNINGS file.
# A tarball that does not match the .dsc, or a missing one, is an error.
set -euo pipefail
sources=$1 package=$2 dir=$3 warnings=${4:-/dev/null}
fail() { echo "$0: $package: $*" >&2; exit 1; }
# dpkg-source runs in SOURCES: the folders are made absolute first.
sources=$(cd "$sources" && pwd)
mkdir -p "$(dirname "$dir")"
dir=$(cd "$(dirname "$dir")" && pwd)/$(basename "$dir")

dsc=$(compgen -G "$sources/${package}_*.dsc" | head -n 1) || fail "no .dsc in $sources"
log=$sources/unpack-$package.log
if (cd "$sources" && dpkg-source --no-check -x "$(basename "$dsc")" "$dir" >"$log" 2>&1); then
  exit 0
fi
rm -rf "$dir"
orig=$(compgen -G "$sources/${package}_*.orig.tar.*" | grep -v '\.asc$' | head -n 1) ||
  fail "dpkg-source failed (see $log) and the upstream tarball is missing"
# The .dsc lists "SHA256 SIZE NAME" under Checksums-Sha256.
listed=" $(sha256sum "$orig" | cut -d' ' -f1) $(stat -c %s "$orig") $(basename "$orig")"
grep -qxF -- "$listed" "$dsc" || fail "$(basename "$orig") does not match $(basename "$dsc")"
warning="warning: $package: dpkg-source could not unpack $(basename "$dsc") (its Debian part is missing or broken); built from its upstream tarball, without Debian's patches"
echo "$warning (dpkg-source's output: $log)" >&2
echo "$warning" >>"$warnings"
mkdir -p "$dir"
tar -xf "$orig" -C "$dir" --strip-components=1
