# Shared by the scripts that build third-party libraries for another target
# from Debian's source packages (windows-libs.sh, wasm-libs.sh). Sourced,
# not run.
#
# A build goes to a cache outside the checkout, one folder per machine and
# recipe: ${VORN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorn}/KIND-HASH, where
# HASH covers everything the result depends on (the scripts, the patches, the
# compiler's and toolchain's versions, the source packages' versions). Every
# clean clone on the machine then finds it at once. A build works in a
# temporary folder beside it and is renamed into place when complete, under
# a lock: two builds at once wait for each other, and a killed build leaves
# only a temporary folder that the next one removes.
#
# What a build script prints goes to standard error; standard output carries
# just the finished folder, for CMake to read.

third_party_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
third_party_cache=${VORN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorn}

# Shows the versions of Debian's source packages that a build would fetch
# now, one "PACKAGE VERSION" per line, from the archive's lists in the cache
# (refreshed once a day; kept when the archive cannot be reached).
source_versions() {  # PACKAGE...
  "$third_party_root/scripts/debian-sources.sh" --versions "$third_party_cache/debian-sources" "$@"
}

# The hash of a recipe: the files given and the lines on standard input.
recipe_hash() {  # FILE...
  { cat "$@"; cat; } | sha256sum | cut -c1-16
}

# Builds once per recipe. KIND names the folder; BUILDER is a function that
# fills $work (its temporary folder, where $work/prefix is the result). On
# success prints the finished folder; the finished folder holds prefix/,
# logs/ and warnings (what the build had to do without).
cached_build() {  # KIND HASH BUILDER
  local kind=$1 hash=$2 builder=$3
  local final=$third_party_cache/$kind-$hash
  if [[ -f $final/.built ]]; then
    echo "$final"
    return 0
  fi
  mkdir -p "$third_party_cache"
  # Held until the script ends: a second build of the same recipe waits here
  # and then finds the first one's result.
  exec {lock_fd}>"$final.lock"
  if ! flock -n "$lock_fd"; then
    echo "Waiting for another build of $kind-$hash to finish" >&2
    flock "$lock_fd"
  fi
  if [[ -f $final/.built ]]; then
    echo "$final"
    return 0
  fi
  # Whatever is left under this recipe's name was left by a killed build.
  rm -rf "$final" "$final".partial.*
  work=$(mktemp -d "$final.partial.XXXXXX")
  mkdir -p "$work/logs"
  : >"$work/warnings"
  "$builder" >&2 || { echo "$0: the build of $kind failed; its logs are in $work/logs" >&2; return 1; }
  # The build trees go; the sources stay for the licences the packages carry.
  rm -rf "$work/build" "$work/sources"
  date -u +%FT%TZ >"$work/.built"
  mv "$work" "$final"
  echo "Built $kind into $final" >&2
  echo "$final"
}

# The helpers a BUILDER uses. They read:
#   work           the temporary folder; prefix=$work/prefix
#   patch_dirs     folders whose PACKAGE-*.patch files apply to PACKAGE
#   toolchain      the CMake toolchain file
#   cmake_options  options every CMake build gets
unpack() {  # unpack PACKAGE: its sources with our patches, in $work/src/PACKAGE
  local src=$work/src/$1 patch dir
  [[ -d $src ]] && return
  "$third_party_root/scripts/unpack-source.sh" "$work/sources" "$1" "$src" "$work/warnings"
  for dir in "${patch_dirs[@]}"; do
    for patch in "$dir/$1"-*.patch; do
      if [[ -f $patch ]]; then patch -d "$src" -p1 -s <"$patch"; fi
    done
  done
}

logged() {  # logged PACKAGE COMMAND...: its output in $work/logs, shown when it fails
  local log=$work/logs/$1.log; shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "$0: failed, see $log" >&2; return 1; }
}

build() {  # build PACKAGE [SUBDIR] CMAKE-OPTIONS...
  local package=$1; shift
  local subdir=
  [[ ${1:-} == -* ]] || { subdir=/$1; shift; }
  unpack "$package"
  # The staging prefix is searched as it is, not under the toolchain's root:
  # each library finds those built before it.
  logged "$package" cmake -S "$work/src/$package$subdir" -B "$work/build/$package" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$work/prefix" \
    -DCMAKE_STAGING_PREFIX="$work/prefix" -DCMAKE_C_FLAGS="-O2" "${cmake_options[@]}" "$@"
  logged "$package" cmake --build "$work/build/$package" -j "${VORN_JOBS:-2}"
  logged "$package" cmake --install "$work/build/$package"
}

# Fetches the packages at the versions the recipe named: a newer version
# published since would build something the hash does not describe.
fetch_sources() {  # "PACKAGE VERSION" lines on standard input
  local package version dsc
  while read -r package version; do
    "$third_party_root/scripts/debian-sources.sh" --into "$work/sources" "$third_party_cache/debian-sources" \
      "$package=$version"
    dsc=$(compgen -G "$work/sources/${package}_${version#*:}.dsc") ||
      { echo "$0: $package $version was not fetched" >&2; return 1; }
  done
}

# Each format must have made it in: a codec that was not found leaves
# libsndfile building quietly without it.
check_libsndfile_formats() {
  local config=$work/build/libsndfile/src/config.h define
  for define in HAVE_EXTERNAL_XIPH_LIBS HAVE_MPEG; do
    grep -Eq "^#define $define 1\$" "$config" || { echo "$0: libsndfile was configured without $define" >&2; return 1; }
  done
}
