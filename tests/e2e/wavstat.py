#!/usr/bin/env python3
"""Prints length, levels and the count of NaN/inf samples of a WAV file, one key=value a line.

sox converts to integers internally, so it cannot see NaN; this reads the samples as they are
(32/64-bit float or 16/24/32-bit integer PCM, also in the extensible format).
"""
import math
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a RIFF WAVE file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE and len(body) >= 26:
                tag = struct.unpack_from("<H", body, 24)[0]  # the sub-format's first two bytes
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    return fmt, samples


def decode(fmt, raw):
    tag, _, _, bits = fmt
    width = bits // 8
    count = len(raw) // width
    if tag == 3 and bits == 32:
        return struct.unpack(f"<{count}f", raw[:count * 4])
    if tag == 3 and bits == 64:
        return struct.unpack(f"<{count}d", raw[:count * 8])
    if tag == 1 and bits == 16:
        return [v / 32768.0 for v in struct.unpack(f"<{count}h", raw[:count * 2])]
    if tag == 1 and bits == 32:
        return [v / 2147483648.0 for v in struct.unpack(f"<{count}i", raw[:count * 4])]
    if tag == 1 and bits == 24:
        return [int.from_bytes(raw[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, count * 3, 3)]
    raise SystemExit(f"unsupported WAV format tag {tag} with {bits} bits")


def db(x):
    return f"{20.0 * math.log10(x):.2f}" if x > 0 else "-inf"


def main():
    if len(sys.argv) < 2:
        raise SystemExit("usage: wavstat.py FILE.wav [MORE.wav ...]  (more files count as more channels)")
    values, channels, frames, fmt = [], 0, None, None
    for path in sys.argv[1:]:
        fmt, raw = read_wav(path)
        decoded = decode(fmt, raw)
        values.extend(decoded)
        channels += fmt[1]
        file_frames = len(decoded) // fmt[1]
        frames = file_frames if frames is None else min(frames, file_frames)
    peak, total, nonfinite = 0.0, 0.0, 0
    for v in values:
        if math.isfinite(v):
            a = abs(v)
            peak = a if a > peak else peak
            total += v * v
        else:
            nonfinite += 1
    finite = len(values) - nonfinite
    print(f"channels={channels}")
    print(f"rate={fmt[2]}")
    print(f"frames={frames}")
    print(f"seconds={frames / fmt[2]:.3f}")
    print(f"peak_dbfs={db(peak)}")
    print(f"rms_dbfs={db(math.sqrt(total / finite) if finite else 0.0)}")
    print(f"nonfinite={nonfinite}")


if __name__ == "__main__":
    main()
