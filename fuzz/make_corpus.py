#!/usr/bin/env python3
"""Writes the seed corpus (fuzz/corpus/): small WAV files of every kind the
inspection accepts or refuses. Run once; the files are committed."""
import math
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body


def wav(bits=16, channels=1, rate=16000, code=1, samples=b"", declared=None, ext=0,
        before=b"", minimum=1024, riff=b"RIFF"):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", code, channels, rate, rate * align, align, bits)
    if ext:
        fmt += struct.pack("<H", ext - 2) + bytes(ext - 2)
    body = b"WAVE" + chunk(b"fmt ", fmt) + before
    body += b"data" + struct.pack("<I", len(samples) if declared is None else declared) + samples
    data = riff + struct.pack("<I", len(body)) + body
    return data + bytes(max(0, minimum - len(data)))


def i16(n, channels=1):
    return b"".join(struct.pack("<h", int(32767 * math.sin(i / 7))) for i in range(n * channels))


def f32(n, channels=1, values=None):
    vals = values or [math.sin(i / 5) for i in range(n * channels)]
    return b"".join(struct.pack("<f", v) for v in vals)


seeds = {
    "int16-mono": wav(16, 1, samples=i16(600)),
    "int16-stereo": wav(16, 2, samples=i16(300, 2)),
    "float-mono": wav(32, 1, code=3, samples=f32(300), ext=18, before=chunk(b"fact", struct.pack("<I", 300))),
    "float-stereo": wav(32, 2, code=3, samples=f32(150, 2)),
    "float-wraps": wav(32, 1, code=3, samples=f32(0, values=[1.5, -1.5, 2.0, 1e17, -2.7e-20, 9e15] * 50)),
    "float-nan": wav(32, 1, code=3, samples=f32(0, values=[0.5] * 260 + [float("nan")] + [0.5] * 10)),
    "int8-stereo": wav(8, 2, samples=bytes(range(256)) * 4),
    "int8-mono": wav(8, 1, samples=bytes(1000)),
    "list-before-data": wav(16, 1, samples=i16(500), before=chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 6) + b"data!\0")),
    "extensible": wav(16, 2, code=0xFFFE, samples=i16(300, 2), ext=24),
    "length-unknown": wav(16, 1, samples=i16(600), declared=0xFFFFFFFF),
    "length-past-end": wav(16, 1, samples=i16(600), declared=5000),
    "odd-length": wav(16, 1, samples=i16(50) + b"\x01", minimum=1100),
    "rate-44100": wav(16, 1, rate=44100, samples=i16(600)),
    "bits-24": wav(24, 1, samples=bytes(1500)),
    "channels-3": wav(16, 3, samples=i16(200, 3)),
    "channels-0": wav(16, 0, samples=i16(500)),
    "no-data": wav(16, 1, samples=b"", before=chunk(b"JUNK", bytes(600))),
    "rifx": wav(16, 1, samples=i16(600), riff=b"RIFX"),
    "too-short": wav(16, 1, samples=i16(100), minimum=0)[:1023],
}
for name, data in seeds.items():
    with open(os.path.join(out, name + ".wav"), "wb") as f:
        f.write(data)
print(f"{len(seeds)} seeds in {out}")
