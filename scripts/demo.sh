#!/usr/bin/env bash
# Builds the plug-in, installs it into ~/.vst3 and runs it on real audio: a spoken sentence mixed
# with noise goes through the installed bundle in the headless host. Writes out/demo-input.wav and
# out/demo-processed.wav and prints the latency and the levels in and out.
# Does all set-up on a fresh Debian 12 machine (run as root). BUILD_DIR overrides the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

bash scripts/setup.sh

build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" --target Quorlinth_VST3 quorlinth-host

# Install by copying: the bundle in ~/.vst3 stays usable when the build folder goes away.
bundle="$build/Quorlinth_artefacts/Release/VST3/Quorlinth.vst3"
installed="$HOME/.vst3/Quorlinth.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -r "$bundle" "$installed"
echo "Installed $installed"

# Real audio: a sentence spoken by espeak-ng at 48 kHz, with pink noise 20 dB below it, in stereo.
out="$root/out"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en-us -s 150 -w "$tmp/speech-raw.wav" \
  "The quick brown fox jumps over the lazy dog. Spectral dynamics shape every frequency on its own."
sox "$tmp/speech-raw.wav" -r 48000 -c 1 -b 32 -e floating-point "$tmp/speech.wav" pad 0.25 0.5 norm -6
seconds="$(soxi -D "$tmp/speech.wav")"
sox -n -r 48000 -c 1 -b 32 -e floating-point "$tmp/noise.wav" synth "$seconds" pinknoise norm -26
sox -m -v 1 "$tmp/speech.wav" -v 1 "$tmp/noise.wav" -c 2 "$out/demo-input.wav" remix 1 1

# Through the installed plug-in at its defaults; --compensate removes the reported latency so the
# processed file lines up with the input.
report="$("$build/tools/host/quorlinth-host" render "$installed" --in "$out/demo-input.wav" \
  --compensate --out "$out/demo-processed.wav")"
value() { grep -m1 "^$1=" <<<"$report" | cut -d= -f2-; }

echo
echo "Quorlinth demo: $(value seconds) s of speech and noise at $(value sample_rate) Hz, $(value channels) channels"
echo "  plug-in:    $installed ($(value plugin))"
echo "  latency:    $(value latency_samples) samples ($(value latency_ms) ms)"
echo "  input:      peak $(value in_peak_dbfs) dBFS, RMS $(value in_rms_dbfs) dBFS"
echo "  output:     peak $(value out_peak_dbfs) dBFS, RMS $(value out_rms_dbfs) dBFS, NaN/inf samples $(value out_nonfinite)"
echo "  files:      $out/demo-input.wav -> $out/demo-processed.wav"
