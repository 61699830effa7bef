#!/usr/bin/env bash
# Fetches Debian's source packages through a private apt configuration in
# CACHE/apt with the deb-src twins of the system's own Debian entries; the
# system's sources and lists stay untouched. Used by the scripts that build
# libraries Debian does not ship for a target (windows-libs.sh,
# wasm-libs.sh); scripts/unpack-source.sh unpacks and checks what it fetched.
#   scripts/debian-sources.sh CACHE PACKAGE...
#       fetches into CACHE/sources; a package whose .dsc is there is not
#       fetched again
#   scripts/debian-sources.sh --versions CACHE PACKAGE...
#       prints "PACKAGE VERSION" for what would be fetched now
#   scripts/debian-sources.sh --into DIR CACHE PACKAGE[=VERSION]...
#       fetches into DIR
# The archive's lists are read again when a day old; when the archive cannot
# be reached, the lists there are kept, with a warning. Several runs may share
# a CACHE: a lock keeps a refresh from meeting a reader.
set -euo pipefail
mode=fetch into=
case ${1:-} in
  --versions) mode=versions; shift ;;
  --into) mode=into; into=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
esac
cache=$(mkdir -p "$1" && cd "$1" && pwd)
shift
packages=("$@")

apt=$cache/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
debian_sources() {  # prints deb822 stanzas
  # Every enabled "deb" entry that Debian's keyring signs (or that names no
  # keyring, which then gets Debian's).
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    if [[ -f $file ]]; then cat "$file"; echo; fi
  done | awk -v keyring="$keyring" '
    function flush() {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no" && uris != "" &&
          (signed == "" || signed ~ /debian-archive/))
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: %s\n\n",
               uris, suites, components, signed == "" ? keyring : signed
      types = uris = suites = components = signed = enabled = field = ""
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (field == "signed-by") signed = signed " " $0; next }
    {
      field = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (field == "types") types = value; else if (field == "uris") uris = value
      else if (field == "suites") suites = value; else if (field == "components") components = value
      else if (field == "signed-by") signed = value; else if (field == "enabled") enabled = value
    }
    END { flush() }'
}
debian_source_lines() {  # prints one-line entries
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [[ -f $file ]]; then cat "$file"; fi
  done | awk -v keyring="$keyring" '
    $1 != "deb" { next }
    {
      line = $0; sub(/^deb[ \t]+/, "", line); options = ""
      if (line ~ /^\[/) { options = substr(line, 2, index(line, "]") - 2); line = substr(line, index(line, "]") + 1) }
      sub(/^[ \t]+/, "", line)
      if (options !~ /signed-by=/) options = (options == "" ? "" : options " ") "signed-by=" keyring
      else if (options !~ /signed-by=[^ ]*debian-archive/) next
      print "deb-src [" options "] " line
    }'
}
# An exclusive lock while the configuration is written and the lists are
# read again, a shared one while they are used.
exec {lists_lock}>"$apt/lists.lock"
flock "$lists_lock"
debian_sources >"$apt/parts/debian-src.sources"
debian_source_lines >"$apt/sources.list"
if ! grep -q . "$apt/parts/debian-src.sources" "$apt/sources.list"; then
  echo "$0: no Debian archive in the system's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d)" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
             -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")

if [[ -z $(find "$apt/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 -print -quit) ]]; then
  if ! apt-get "${apt_options[@]}" -qq update; then
    compgen -G "$apt/lists/*Sources*" >/dev/null || { echo "$0: the archive's lists could not be read" >&2; exit 1; }
    echo "$0: warning: the archive could not be reached; its lists from $(date -r "$apt/lists" +%F) are used" >&2
  fi
fi
flock -s "$lists_lock"

case $mode in
  versions)
    for package in "${packages[@]}"; do
      # The .dsc that apt would fetch names the version (without an epoch);
      # the full version comes from the same stanza.
      dsc=$(apt-get "${apt_options[@]}" -qq source --print-uris "$package" | awk '$2 ~ /\.dsc$/ {print $2; exit}')
      [[ -n $dsc ]] || { echo "$0: no source package $package in the archive's lists" >&2; exit 1; }
      plain=${dsc#"${package}"_}; plain=${plain%.dsc}
      version=$(apt-cache "${apt_options[@]}" showsrc "$package" | awk -v p="$package" -v v="$plain" '
        /^Package: / {pkg = $2} /^Version: / {full = $2; bare = full; sub(/^[0-9]+:/, "", bare)
                                              if (pkg == p && bare == v) {print full; exit}}')
      echo "$package ${version:-$plain}"
    done ;;
  into)
    for package in "${packages[@]}"; do
      (cd "$into" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null) ||
        echo "${package%%=*}: some source files could not be fetched" >&2
    done ;;
  fetch)
    mkdir -p "$cache/sources"
    for package in "${packages[@]}"; do
      ls "$cache/sources/${package}"_*.dsc >/dev/null 2>&1 && continue
      # One missing file of a package (a signature, say) should not stop the
      # others; unpack-source.sh says what is missing.
      (cd "$cache/sources" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null) ||
        echo "$package: some source files could not be fetched" >&2
    done ;;
esac
