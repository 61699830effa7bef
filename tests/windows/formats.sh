#!/usr/bin/env bash
# The Windows console program's resampling mode reads what the Linux one
# reads: its --help names the same formats, and recordings in FLAC, Ogg
# Vorbis, Opus, MP3 and WAV, made here with sox and ffmpeg, are converted in
# one run under Wine, and so are AAC, ALAC and Opus in the containers phones
# write, once the Linux build reads them. FLAC, ALAC and WAV give the Linux
# build's bytes. The lossy formats are decoded by the same library versions on
# both sides, but by differently compiled code: each output must have the
# Linux output's length and differ from it by at most one step in any sample,
# in few samples.
#   tests/windows/formats.sh BUILD-DIR LINUX-PROGRAM [WINE]
# WINE defaults to wine64; set WINEPREFIX as usual. Output goes to files, not
# pipes: the emulated 32-bit loader's output through a pipe can stall.
set -euo pipefail
dir=$(cd "$1" && pwd) linux=$2 wine=${3:-/usr/lib/wine/wine64}
program=$dir/bin/vorn-wav-convert.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/linux" "$work/windows" "$work/help"
fail() { echo "formats.sh ($(basename "$dir")): $*" >&2; exit 1; }

# 2.5 s of two tones gliding apart, a different one in each channel, at the
# rates phones and recorders use; the lossy files are encoded from the WAV.
sox -n -r 48000 -b 16 -c 2 "$work/in/wav.wav" synth 2.5 sine 200-3000 sine 450-6000 vol 0.7
sox -n -r 44100 -b 24 -c 2 "$work/in/flac.flac" synth 2.5 sine 300-5000 sine 150-900 vol 0.8
encode() {  # encode NAME FFMPEG-OPTIONS...
  local name=$1; shift
  ffmpeg -v error -nostdin -i "$work/in/wav.wav" "$@" "$work/in/$name"
}
encode vorbis.ogg -c:a libvorbis -q:a 4
encode opus.opus -c:a libopus -b:a 96k
encode mp3.mp3 -c:a libmp3lame -b:a 128k
# Bytes beyond the length its Xing header gives: libmpg123 warns about them
# on standard error, which the program must keep off the console.
{ cat "$work/in/mp3.mp3"; head -c 30000 /dev/zero; } >"$work/in/padded.mp3"
# MP3s as people have them, encoded from a FLAC that carries a tag (sox's
# comment, which ffmpeg writes as an ID3v2 TXXX frame) and given more: ID3v2.3
# and 2.4 tags with text and comment frames, a 200 KB cover picture, a
# Xing/LAME header or none, VBR and CBR, mono and stereo, 44.1 and 48 kHz, an
# ID3v1 tag at the end. Each name says what the file must hold, and that is
# checked below, so that no case quietly loses what it is here for.
convert -size 256x256 xc: +noise Random -depth 8 "$work/cover.png"
mp3_cases=(
  "mp3-v24-cbr-stereo-48k.mp3 -ar 48000 -b:a 128k -metadata title=Ansage -metadata comment=Funkraum"
  "mp3-v23-vbr-mono-44k.mp3 -ac 1 -q:a 5 -id3v2_version 3 -metadata artist=Ortsverband"
  "mp3-v23-cover-vbr-stereo-44k.mp3 -i $work/cover.png -map 0 -map 1 -c:v copy -q:a 2 -id3v2_version 3"
  "mp3-v24-noxing-cbr-mono-48k.mp3 -ac 1 -ar 48000 -b:a 64k -write_xing 0"
  "mp3-v24-id3v1-cbr-stereo-44k.mp3 -b:a 96k -write_id3v1 1 -metadata title=Ansage"
)
for case in "${mp3_cases[@]}"; do
  read -r name options <<<"$case"
  # shellcheck disable=SC2086 # the options are words
  ffmpeg -v error -nostdin -i "$work/in/flac.flac" $options -c:a libmp3lame "$work/in/$name"
  python3 - "$work/in/$name" <<'PY'
import re, sys
path = sys.argv[1]
data, name = open(path, "rb").read(), path.rsplit("/", 1)[1]
def need(what, ok):
    assert ok, f"{name}: the encoded file lacks {what}"
version = int(re.search(r"-v(2[34])-", name).group(1)) - 20
need(f"an ID3v2.{version} tag", data[:4] == b"ID3" + bytes([version]))
size = sum((b & 0x7F) << (7 * (3 - i)) for i, b in enumerate(data[6:10])) + 10
tag = data[:size]
need("a TXXX frame", b"TXXX" in tag)
need("a 200 KB cover picture", ("cover" in name) == (b"APIC" in tag and size > 190000))
need("the Xing/LAME header it should have or not", ("noxing" in name) != (b"Xing" in data[size:size + 200] or b"Info" in data[size:size + 200]))
need("a VBR Xing header", ("vbr" not in name) or b"Xing" in data[size:size + 200])
need("an ID3v1 tag at its end", ("id3v1" in name) == (data[-128:-125] == b"TAG"))
PY
done

# The formats --help names, from the same libsndfile and FFmpeg versions on
# both sides.
formats() { tr -d '\r' <"$1" | sed -n '/^Formats this build reads/,/^$/p; /^Not in this build/p'; }
"$linux" --help >"$work/help/linux.txt"
timeout 900 "$wine" "$program" --help >"$work/help/windows.txt" 2>&1 || { cat "$work/help/windows.txt"; fail "--help failed"; }
grep -q '^Formats this build reads' "$work/help/windows.txt" || fail "--help lists no formats"
if ! diff <(formats "$work/help/linux.txt") <(formats "$work/help/windows.txt"); then
  fail "--help names other formats than the Linux build's"
fi
if grep -q '^Not in this build' "$work/help/windows.txt"; then fail "--help says formats are missing"; fi

inputs=(wav.wav flac.flac vorbis.ogg opus.opus mp3.mp3 padded.mp3)
for case in "${mp3_cases[@]}"; do inputs+=("${case%% *}"); done
# The recordings phones make, read with FFmpeg's libraries on both sides,
# once the Linux build names them: AAC in .m4a, .3gp and .mp4 (stereo, and
# mono as Android's recorders write 3GP), ALAC in .m4a, Opus in .webm. Each
# name is its own, as -d keeps only the name before the extension.
if formats "$work/help/linux.txt" | grep -qw m4a; then
  encode aac-m4a.m4a -c:a aac -b:a 128k
  encode aac-3gp.3gp -c:a aac -ac 1 -b:a 64k
  encode aac-mp4.mp4 -c:a aac -b:a 96k
  encode alac-m4a.m4a -c:a alac
  encode opus-webm.webm -c:a libopus -b:a 64k
  inputs+=(aac-m4a.m4a aac-3gp.3gp aac-mp4.mp4 alac-m4a.m4a opus-webm.webm)
fi
"$linux" -q -R -d "$work/linux" "${inputs[@]/#/$work/in/}" >"$work/linux.log" 2>&1
z() { echo "Z:${1//\//\\}"; }
windows_inputs=()
for input in "${inputs[@]}"; do windows_inputs+=("$(z "$work/in/$input")"); done
if ! timeout 900 "$wine" "$program" -q -R -d "$(z "$work/windows")" "${windows_inputs[@]}" >"$work/run.log" 2>&1; then
  cat "$work/run.log"; fail "-R failed"
fi
# Nothing but the program's own notices reaches the console: those of the
# Linux build, for the same files (-q leaves one, for the MP3 without a
# Xing header, whose length is the decoder's estimate).
notices() { tr -d '\r' <"$1" | sed -E 's/^.*\.(wav|flac|ogg|opus|mp3|m4a|3gp|mp4|webm): //'; }
if ! diff <(notices "$work/linux.log") <(notices "$work/run.log"); then
  cat "$work/run.log"; fail "-R -q printed other lines than the Linux build's"
fi
outputs=()
for input in "${inputs[@]}"; do outputs+=("$work/windows/${input%.*}.wav"); done
"$linux" --check "${outputs[@]}" >/dev/null || fail "an output is not ready for upload"

for input in "${inputs[@]}"; do
  # -d keeps each input's name, with .wav for another extension.
  linux_out=$work/linux/${input%.*}.wav windows_out=$work/windows/${input%.*}.wav
  case $input in
    *.wav | *.flac | alac-*)
      cmp -s "$linux_out" "$windows_out" || fail "$input: the output differs from the Linux build's"
      echo "$(basename "$dir") $input: $(stat -c %s "$windows_out") bytes, the Linux build's" ;;
    *)
      python3 - "$linux_out" "$windows_out" "$input" "$(basename "$dir")" <<'PY'
import sys
linux, windows = (open(name, "rb").read() for name in sys.argv[1:3])
input, build = sys.argv[3:5]
# 44 bytes of header, then one byte per sample at 16 kHz.
assert linux[:44] == windows[:44], f"{input}: the headers differ"
a, b = linux[44:], windows[44:]
assert abs(len(a) - 40000) <= 1600, f"{input}: {len(a)} samples for 2.5 s"
off = [abs(x - y) for x, y in zip(a, b) if x != y]
assert not off or max(off) <= 1, f"{input}: samples differ by up to {max(off)} steps"
assert len(off) <= len(a) // 100, f"{input}: {len(off)} of {len(a)} samples differ"
print(f"{build} {input}: {len(b)} samples, {len(off)} differ from the Linux build's by one step")
PY
      ;;
  esac
done
