#!/usr/bin/env bash
# Fetches Debian's source packages into CACHE/sources, through a private apt
# configuration in CACHE/apt with the deb-src twins of the system's own
# Debian entries; the system's sources and lists stay untouched. A package
# whose .dsc is there already is not fetched again. Used by the scripts that
# build libraries Debian does not ship for a target (windows-libs.sh,
# wasm-libs.sh); scripts/unpack-source.sh unpacks and checks what it fetched.
#   scripts/debian-sources.sh CACHE PACKAGE...
set -euo pipefail
cache=$(mkdir -p "$1" && cd "$1" && pwd)
shift
packages=("$@")

apt=$cache/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$cache/sources"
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
debian_sources >"$apt/parts/debian-src.sources"
debian_source_lines >"$apt/sources.list"
if ! grep -q . "$apt/parts/debian-src.sources" "$apt/sources.list"; then
  echo "$0: no Debian archive in the system's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d)" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
             -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")

updated=
for package in "${packages[@]}"; do
  ls "$cache/sources/${package}"_*.dsc >/dev/null 2>&1 && continue
  [[ -n $updated ]] || { apt-get "${apt_options[@]}" -qq update; updated=1; }
  # One missing file of a package (a signature, say) should not stop the
  # others; unpack-source.sh says what is missing.
  (cd "$cache/sources" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null) ||
    echo "$package: some source files could not be fetched" >&2
done
