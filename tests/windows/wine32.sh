#!/usr/bin/env bash
# Makes Debian's 32-bit Wine run on this machine, whose kernel refuses 32-bit
# programs: the i386 Wine loader runs under qemu-i386 user emulation. Nothing
# is installed into the system but libwine:i386 (scripts/setup.sh test); the
# loader, its preloader and qemu are unpacked into a private folder, which
# also caches the downloads.
#
#   tests/windows/wine32.sh [DIR]    (default build-wine32)
#
# Prints the path of the wine64 to start programs with; it runs 32-bit
# programs through the emulated loader. Set WINEPREFIX as usual.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p "${1:-build-wine32}"
dir=$(cd "${1:-build-wine32}" && pwd)
launcher=$dir/usr/lib/wine
if [ -x "$launcher/wine" ] && [ -f "$dir/.ready" ]; then
  echo "$launcher/wine64"
  exit 0
fi

version=$(dpkg-query -W -f='${Version}' libwine:i386 2>/dev/null) || true
[ -n "$version" ] || { echo "wine32: libwine:i386 is not installed (scripts/setup.sh test installs it)" >&2; exit 1; }
[ -x /usr/lib/wine/wine64 ] || { echo "wine32: wine64 is not installed" >&2; exit 1; }

# qemu of bookworm (7.2) crashes now and then under Wine; the backports one
# does not. A private apt configuration reaches backports without touching
# the system's sources: the system's own Debian mirror, one more suite.
. /etc/os-release
mirror=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || { echo "wine32: no Debian mirror found in the apt sources" >&2; exit 1; }
apt_dir=$dir/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$dir/debs"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror ${VERSION_CODENAME}-backports main" \
  >"$apt_dir/sources.list"
private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
         -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)

cd "$dir/debs"
if ! ls qemu-user_*.deb >/dev/null 2>&1; then
  apt-get "${private[@]}" -qq update
  apt-get "${private[@]}" -qq download "qemu-user/${VERSION_CODENAME}-backports"
fi
# The loader and preloader of the same Wine as libwine:i386. Installing
# wine32:i386 itself would make /usr/bin/wine pick the i386 loader, which
# this kernel cannot start.
if ! ls wine32_*.deb wine32-preloader_*.deb >/dev/null 2>&1; then
  apt-get -o APT::Sandbox::User=root -qq download "wine32:i386=$version" "wine32-preloader:i386=$version"
fi

rm -rf "$dir/unpacked" "$dir/usr"
for deb in qemu-user_*.deb wine32_*.deb wine32-preloader_*.deb; do
  case $deb in
    qemu-user_*) dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dir" --transform 's,^\./usr/bin,./unpacked/usr/bin,' ./usr/bin/qemu-i386 ;;
    *) dpkg-deb -x "$deb" "$dir/unpacked" ;;
  esac
done
qemu=$dir/unpacked/usr/bin/qemu-i386
loader=$dir/unpacked/usr/lib/wine/wine

# Wine finds its libraries and data relative to its loaders: each gets a
# tree that leads to the installed ones.
mkdir -p "$launcher" "$dir/usr/share" "$dir/unpacked/usr/share" "$dir/usr/lib/x86_64-linux-gnu" \
         "$dir/usr/lib/i386-linux-gnu" "$dir/unpacked/usr/lib/i386-linux-gnu"
ln -sfn /usr/share/wine "$dir/usr/share/wine"
ln -sfn /usr/share/wine "$dir/unpacked/usr/share/wine"
ln -sfn /usr/lib/x86_64-linux-gnu/wine "$dir/usr/lib/x86_64-linux-gnu/wine"
ln -sfn /usr/lib/i386-linux-gnu/wine "$dir/usr/lib/i386-linux-gnu/wine"
ln -sfn /usr/lib/i386-linux-gnu/wine "$dir/unpacked/usr/lib/i386-linux-gnu/wine"
# wine64 looks for its 32-bit partner beside itself, so it is a copy here.
cp /usr/lib/wine/wine64 "$launcher/wine64"
ln -sfn /usr/lib/wine/wineserver64 "$launcher/wineserver"

# The preloader's first program header is a load segment at 0x08048000 that
# holds only the headers; qemu would reserve everything from there to the
# preloader's own segments, where ntdll must go. Made PT_NULL, it is skipped.
python3 - "$dir/unpacked/usr/lib/wine/wine-preloader.static" "$launcher/wine-preloader32" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
assert data[:4] == b"\x7fELF" and data[4] == 1, "not a 32-bit ELF file"
phoff, = struct.unpack_from("<I", data, 28)
p_type, _, p_vaddr = struct.unpack_from("<III", data, phoff)
assert (p_type, p_vaddr) == (1, 0x08048000), f"unexpected first program header {p_type} at {p_vaddr:#x}"
struct.pack_into("<I", data, phoff, 0)
open(sys.argv[2], "wb").write(data)
PY
chmod +x "$launcher/wine-preloader32"

# Wine starts every 32-bit program through "wine" beside wine64. The loader
# must not exec a preloader of its own: the emulated one has loaded it.
cat >"$launcher/wine" <<EOF
#!/bin/sh
WINELOADERNOEXEC=1 exec "$qemu" "$launcher/wine-preloader32" "$loader" "\$@"
EOF
chmod +x "$launcher/wine"
touch "$dir/.ready"
echo "$launcher/wine64"
