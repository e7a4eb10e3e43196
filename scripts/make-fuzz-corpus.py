#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the fuzzer's seed inputs into a folder: two control bytes (the
correction in ms, little-endian, signed) and a wave file, for well-formed
files of several formats and one of each malformed kind readers meet."""
import os
import struct
import sys


def chunk(tag, body, size=None):
    data = tag + struct.pack("<I", len(body) if size is None else size) + body
    return data + (b"\0" if len(body) % 2 else b"")


def fmt(tag=1, channels=2, rate=8000, bits=16, align=None, rate_bytes=None, extra=b""):
    align = channels * bits // 8 if align is None else align
    rate_bytes = rate * align if rate_bytes is None else rate_bytes
    return struct.pack("<HHIIHH", tag, channels, rate, rate_bytes, align, bits) + extra


def extensible(sub, valid=24):
    return struct.pack("<HHI", 22, valid, 3) + struct.pack("<I", sub) + bytes.fromhex("000010008000" "00aa00389b71")


def wave(fmt_body, data, chunks_before=b"", chunks_after=b"", data_size=None, fmt_size=None):
    body = b"WAVE" + chunk(b"fmt ", fmt_body, fmt_size) + chunks_before
    body += chunk(b"data", data, data_size) + chunks_after
    return b"RIFF" + struct.pack("<I", len(body)) + body


def samples(frames, align):
    return bytes((i * 7 + i // 256) & 0xFF for i in range(frames * align))


def seeds():
    s = samples
    yield "pcm16-stereo", wave(fmt(), s(800, 4))
    yield "pcm8-mono", wave(fmt(channels=1, bits=8), s(800, 1))
    yield "pcm24-stereo-list", wave(fmt(bits=24), s(400, 6), chunks_before=chunk(b"LIST", b"INFOtest"))
    yield "float32-fact", wave(fmt(tag=3, bits=32, extra=b"\0\0"), s(400, 8), chunks_before=chunk(b"fact", struct.pack("<I", 400)))
    yield "extensible-pcm", wave(fmt(tag=0xFFFE, bits=24, extra=extensible(1)), s(400, 6))
    yield "extensible-float", wave(fmt(tag=0xFFFE, bits=32, extra=extensible(3, 32)), s(400, 8))
    yield "extensible-other", wave(fmt(tag=0xFFFE, bits=16, extra=extensible(0x92, 16)), s(400, 4))
    yield "trailing-list", wave(fmt(), s(800, 4), chunks_after=chunk(b"LIST", b"INFOabc"))
    # Malformed kinds.
    yield "zero-block-align", wave(fmt(align=0), s(800, 4))
    yield "zero-channels", wave(fmt(channels=0, align=4), s(800, 4))
    yield "zero-rate", wave(fmt(rate=0), s(800, 4))
    yield "rate-below-1000", wave(fmt(rate=999), s(800, 4))
    yield "size-ffffffff", wave(fmt(), s(800, 4), data_size=0xFFFFFFFF)
    yield "size-past-end", wave(fmt(), s(800, 4), data_size=100000)
    yield "size-zero", wave(fmt(), s(800, 4), data_size=0)
    yield "partial-frame", wave(fmt(), s(800, 4) + b"\1\2\3")
    yield "fmt-too-short", wave(fmt()[:12], s(800, 4))
    yield "fmt-size-huge", wave(fmt(), s(800, 4), fmt_size=0xFFFFFFF0)
    yield "extensible-cut", (wave(fmt(tag=0xFFFE, bits=24, extra=extensible(1)), b"")[:50])
    yield "odd-chunk", wave(fmt(), s(800, 4), chunks_before=chunk(b"LIST", b"abc"))
    yield "two-fmt", wave(fmt(), s(800, 4), chunks_before=chunk(b"fmt ", fmt(channels=6, rate=48000, bits=24)))
    yield "data-in-list", wave(fmt(), s(800, 4), chunks_before=chunk(b"LIST", b"xdata\x08\0\0\0ab"))
    # Real recordings' layouts.
    yield "list-data-text", wave(fmt(), s(800, 4), chunks_before=chunk(b"LIST", b"INFOICMT\x10\0\0\0edited metadata\0"))
    rifx_body = b"WAVE" + b"fmt " + struct.pack(">IHHIIHH", 16, 1, 2, 8000, 32000, 4, 16) + b"data" + struct.pack(">I", 3200) + s(800, 4)
    yield "rifx", b"RIFX" + struct.pack(">I", len(rifx_body)) + rifx_body
    for form in (b"RF64", b"BW64"):
        rest = chunk(b"fmt ", fmt()) + b"data" + struct.pack("<I", 0xFFFFFFFF) + s(800, 4)
        ds64 = chunk(b"ds64", struct.pack("<QQQI", 4 + 36 + len(rest), 3200, 800, 0))
        yield form.decode().lower(), form + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + rest
    bwf = b"WAVE" + chunk(b"bext", bytes(602)) + chunk(b"iXML", b"<BWFXML>data</BWFXML>") + chunk(b"fmt ", fmt()) + chunk(b"data", s(800, 4))
    yield "bext-ixml-first", b"RIFF" + struct.pack("<I", len(bwf)) + bwf
    yield "ima-adpcm", wave(fmt(tag=0x11, bits=4, align=1024, rate_bytes=44359, extra=b"\x02\0\xf9\x07"), s(2, 1024),
                            chunks_before=chunk(b"fact", struct.pack("<I", 4082)))
    # Markers whose positions move: cue points with their labelled texts,
    # a sampler loop, peaks; the last point and the peak on the last frame.
    cue = struct.pack("<I", 3) + b"".join(struct.pack("<II4sIII", i + 1, p, b"data", 0, 0, p)
                                          for i, p in enumerate((0, 400, 799)))
    adtl = b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"intro\0") + \
        chunk(b"ltxt", struct.pack("<II4s8s", 2, 300, b"rgn ", bytes(8))) + chunk(b"note", struct.pack("<I", 3) + b"n\0")
    smpl = struct.pack("<9I", 0, 0, 125000, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, 100, 799, 0, 0)
    peak = struct.pack("<II", 1, 0) + struct.pack("<fIfI", 0.5, 799, 0.25, 3)
    yield "markers", wave(fmt(), s(800, 4), chunks_after=chunk(b"cue ", cue) + chunk(b"LIST", adtl) +
                          chunk(b"smpl", smpl) + chunk(b"PEAK", peak))
    yield "chunk-past-end", wave(fmt(), s(800, 4), chunks_before=chunk(b"LIST", b"abcd", size=0x7FFFFFF0))
    yield "not-wave", b"just some text, not a wave file\n"
    yield "empty", b""
    yield "only-riff", b"RIFF\xff\xff\xff\xffWAVE"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz-seeds"
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        for n in (1, -1, 5, -5):
            with open(os.path.join(out, f"{name}{n:+d}"), "wb") as f:
                f.write(struct.pack("<h", n) + data)


if __name__ == "__main__":
    main()
