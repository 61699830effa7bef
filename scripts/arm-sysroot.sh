#!/usr/bin/env bash
# Makes the target's half of an ARM Linux cross build: the libraries the
# programs and tests link and run with, from Debian's archive for that
# architecture, unpacked into a private folder. Nothing is installed into the
# system and its architectures are left alone: a private apt configuration
# reads the system's own sources for the other architecture into the folder,
# which also caches the downloads.
#
#   scripts/arm-sysroot.sh ARCH [DIR]     ARCH: arm64 or armhf
#
# DIR defaults to a folder of the machine's cache named by this script's
# hash (as scripts/lib/third-party.sh does for the libraries; for root, in
# /var/cache/vorn), so that every clean clone on the machine finds it made.
# Prints the folder. It serves as the compiler's sysroot (the cross
# compiler's own C and C++ libraries come first), as qemu-user's -L root, and
# holds a dpkg database of what it unpacked, so that dpkg-shlibdeps works out
# a cross-built package's dependencies from the target's symbols files.
set -euo pipefail
# Standard output carries the folder alone.
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
arch=${1:?usage: $0 arm64|armhf [DIR]}
case $arch in
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  *) echo "arm-sysroot: unknown architecture $arch" >&2; exit 2 ;;
esac
# The emulated programs read their libraries from the sysroot, and the tests
# run some of them as another user ("nobody", where they run as root): root's
# sysroots go to /var/cache/vorn, which that user can read, not under /root.
if [[ -n ${VORN_CACHE:-} ]]; then
  cache=$VORN_CACHE
elif (($(id -u) == 0)); then
  cache=/var/cache/vorn
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/vorn
fi
default=$cache/sysroot-$arch-$(sha256sum "$0" | cut -c1-16)
mkdir -p "${2:-$default}"
dir=$(cd "${2:-$default}" && pwd)
# One at a time per folder (two builds may configure at once); the one that
# waited finds the folder made.
exec 9>"$dir/.lock"
flock 9
# The database names files by their path here, so a moved folder is made again.
if [[ -f $dir/.ready && $(cat "$dir/.ready") == "$dir" ]]; then
  echo "$dir" >&3
  exit 0
fi

# What runs: the libraries of both programs, of the resampling mode and of
# the tests, with everything they depend on (apt works that out). FFmpeg's
# are the sonames the resampling mode opens when a phone recording needs
# them (FFmpeg 5.1), so that the phone-recording tests run under the
# emulator too. With the codec libraries Debian builds them with they are
# most of the folder: about 105 packages, 51 MB to download, 130 MB (armhf)
# to 155 MB (arm64) unpacked.
runtime=(libstdc++6 libfltk1.3 libx11-6 libfontconfig1 libsndfile1 libsoxr0 libebur128-1
         libavformat59 libavcodec59 libavutil57 libswresample4)
# What builds: headers and link names only, without their dependencies
# (those would bring OpenGL, LLVM, Perl and a compiler). The codecs' -dev
# packages are there for their pkg-config files, which sndfile.pc requires;
# libswresample-dev for the pkg-config files of FFmpeg's that name it.
headers=(libfltk1.3-dev libx11-dev x11proto-dev libfontconfig-dev
         libsndfile1-dev libsoxr-dev libebur128-dev
         libflac-dev libogg-dev libvorbis-dev libopus-dev libmpg123-dev
         libavformat-dev libavcodec-dev libavutil-dev libswresample-dev)

apt_dir=$dir/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/state"
: >"$apt_dir/state/status"
private=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
         -o "Dir::State=$apt_dir/state" -o "Dir::State::status=$apt_dir/state/status"
         -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
         -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${private[@]}" -qq update
# Versions the archive no longer holds go, so that each package unpacks once.
apt-get "${private[@]}" -qq autoclean
apt-get "${private[@]}" -qq -y --download-only --no-install-recommends install "${runtime[@]}" >/dev/null
(cd "$apt_dir/cache/archives" && apt-get "${private[@]}" -qq download "${headers[@]/%/:$arch}")

# Unpacked afresh, with a dpkg database of what came from where.
find "$dir" -mindepth 1 -maxdepth 1 ! -name .apt ! -name .lock -exec rm -rf {} +
admin=$dir/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
: >"$admin/status"
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
field() { sed -n "s/^$1: //p" "$control/control"; }
for deb in "$apt_dir"/cache/archives/*.deb; do
  rm -rf "${control:?}"/*
  dpkg-deb -e "$deb" "$control"
  name=$(field Package)
  [[ $(field Multi-Arch) == same ]] && name=$name:$(field Architecture)
  # Each package's files are decompressed once: unpacked, and named as they
  # go by, under the folder's own path (where dpkg-shlibdeps finds them).
  dpkg-deb --fsys-tarfile "$deb" | tar -x -v -C "$dir" |
    sed -e 's,^\./,/,' -e 's,/$,,' -e '/^$/d' -e "s,^,$dir," >"$admin/info/$name.list"
  for part in shlibs symbols; do
    [[ -f $control/$part ]] && cp "$control/$part" "$admin/info/$name.$part"
  done
  { sed '/^Status:/d' "$control/control"; echo "Status: install ok installed"; echo; } >>"$admin/status"
done
# The multiarch layout: files of Multi-Arch: same packages are named pkg:arch.
echo 1 >"$admin/info/format"
echo "$arch" >"$admin/arch"

# Debian's packages point some library links at absolute paths; inside the
# folder they must stay inside it.
find "$dir" -path "$apt_dir" -prune -o -type l -lname '/*' -print | while read -r link; do
  ln -sfn "$dir$(readlink "$link")" "$link"
done
[[ -e $dir/usr/lib/$triplet/libfltk.so && -e $dir/usr/lib/$triplet/libsndfile.so.1 &&
   -e $dir/usr/lib/$triplet/libavformat.so.59 ]] ||
  { echo "arm-sysroot: the libraries did not unpack into $dir" >&2; exit 1; }
echo "$dir" >"$dir/.ready"
echo "$dir" >&3
