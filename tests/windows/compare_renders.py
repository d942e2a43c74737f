#!/usr/bin/env python3
"""Renders every stage type through the Windows bundle (its headless host under wine) and through
the Linux bundle (the native host), from the same generated input, and compares the two outputs
sample by sample. They must agree within the tolerance the engine has against its double-precision
reference model: 1e-4 of the sample itself plus 2e-5 of the render's peak.

Prints one line per case; exits 1 when any case is outside the tolerance or a render fails.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import wavstat  # noqa: E402  (the WAV reader the Ardour render uses)

RELATIVE_TOLERANCE = 1e-4
PEAK_TOLERANCE = 2e-5
TYPES = ["Downwards", "Upwards", "Gate", "Delay", "Resonator", "Morph"]
# Settings that keep every type busy: a threshold inside the signal's range, attack and release
# long enough to carry state from frame to frame.
COMMON = ["p0Thresholdl=0.5", "p0Thresholdr=0.5", "p0Attackl=0.2", "p0Attackr=0.2",
          "p0Releasel=0.3", "p0Releaser=0.3"]
SIGNALS = ["noise:-6", "sine:440:-12"]


def read_float_wav(path):
    fmt, raw = wavstat.read_wav(path)
    tag, channels, _, bits = fmt
    if tag != 3 or bits != 32:
        raise SystemExit(f"{path}: not a 32-bit float WAV file")
    return channels, wavstat.decode(fmt, raw)


def windows_path(path):
    # wine maps drive Z: to the root of the Unix file system.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def render(command, bundle, signal, settings, out):
    # Offline, as an export renders: in real time the plug-in's keep-alive processes silence until
    # the first block arrives, for as long as that takes, and a stage that raises quiet bins
    # ("Upwards") carries that silence into the render, so real-time renders are not repeatable.
    args = command + ["render", bundle, "--signal", signal, "--seconds", "2", "--compensate", "--offline",
                      "--out", out]
    for s in settings:
        args += ["--set", s]
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--linux-host", required=True)
    parser.add_argument("--linux-bundle", required=True)
    parser.add_argument("--windows-host", required=True)
    parser.add_argument("--windows-bundle", required=True)
    args = parser.parse_args()

    failed = 0
    with tempfile.TemporaryDirectory(prefix="quorlinth-parity-") as tmp:
        print(f"{'type':<10} {'signal':<13} {'peak':>9} {'max diff':>10} {'of tolerance':>13}")
        for index, name in enumerate(TYPES):
            settings = [f"p0Type={index / (len(TYPES) - 1):.6f}"] + COMMON
            for signal in SIGNALS:
                linux_out = os.path.join(tmp, f"{name}-linux.wav")
                windows_out = os.path.join(tmp, f"{name}-windows.wav")
                try:
                    render([args.linux_host], args.linux_bundle, signal, settings, linux_out)
                    render(["wine", args.windows_host], windows_path(args.windows_bundle), signal, settings,
                           windows_path(windows_out))
                except RuntimeError as error:
                    print(error, file=sys.stderr)
                    failed += 1
                    continue
                lin_channels, lin = read_float_wav(linux_out)
                win_channels, win = read_float_wav(windows_out)
                if lin_channels != win_channels or len(lin) != len(win):
                    print(f"{name:<10} {signal:<13} shapes differ: {lin_channels}x{len(lin)} against "
                          f"{win_channels}x{len(win)}")
                    failed += 1
                    continue
                if not all(math.isfinite(x) for x in lin + win):
                    print(f"{name:<10} {signal:<13} non-finite samples")
                    failed += 1
                    continue
                peak = max(abs(x) for x in lin)
                worst_diff = max(abs(a - b) for a, b in zip(lin, win))
                worst_share = max(abs(a - b) / (RELATIVE_TOLERANCE * abs(a) + PEAK_TOLERANCE * peak + 1e-30)
                                  for a, b in zip(lin, win))
                ok = worst_share <= 1.0
                failed += 0 if ok else 1
                print(f"{name:<10} {signal:<13} {peak:9.4f} {worst_diff:10.3e} {worst_share:13.4f}"
                      f"{'' if ok else '  OUTSIDE THE TOLERANCE'}")
    total = len(TYPES) * len(SIGNALS)
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
