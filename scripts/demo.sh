#!/usr/bin/env bash
# Builds the plug-in, installs it into ~/.vst3 and runs it on real audio: a spoken sentence mixed
# with noise goes through the installed bundle in the headless host, once at the plug-in's
# defaults (transparent: the input delayed by exactly the reported latency) and once with a saved
# state whose first stage is a "Gate" that removes the noise between the words. Writes into out/
# the input and both outputs as WAV files, a spectrogram PNG next to each, and the saved state;
# prints the latency, the delay check and the levels in the speech pauses.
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

# The same audio through a saved state: the plug-in's state after turning its first stage into a
# "Gate" whose Threshold curve is lowered from the top to -35 dB at 20 Hz and -60 dB at 20 kHz (the
# noise is pink, louder at low frequencies), opening at once (Attack 0) and closing within some
# 30 ms (Release 0.1). The state is written by the plug-in and loaded again as a host restoring a
# project does.
gate=(--set p0Type=0.4 --set p0Thresholdl=0.65 --set p0Thresholdr=0.4
      --set p0Attackl=0 --set p0Attackr=0 --set p0Releasel=0.1 --set p0Releaser=0.1)
"$build/tools/host/quorlinth-host" state-get "$installed" "${gate[@]}" --out "$out/demo-gate.state" >/dev/null
gated="$("$build/tools/host/quorlinth-host" render "$installed" --in "$out/demo-input.wav" \
  --state "$out/demo-gate.state" --compensate --out "$out/demo-gated.wav")"

# Levels in 10 ms windows: the pauses are where the speech alone is below -50 dBFS, the words where
# it is above -30 dBFS. The delay check compares the default output with the input sample by sample.
levels="$(python3 - "$tmp/speech.wav" "$out/demo-input.wav" "$out/demo-processed.wav" "$out/demo-gated.wav" <<'EOF'
import array, math, subprocess, sys

def load(path, *channels):
    raw = subprocess.run(["sox", path, "-t", "f32", "-", *channels], check=True, capture_output=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    return samples

speech, source, default, gated = (load(path, "remix", "1") for path in sys.argv[1:])
window = 480
count = min(map(len, (speech, source, default, gated))) // window

def power(x, i):
    return sum(v * v for v in x[i * window:(i + 1) * window]) / window

def decibels(x, windows):
    total = sum(power(x, i) for i in windows) / max(1, len(windows))
    return 10 * math.log10(max(total, 1e-15))

clean = [power(speech, i) for i in range(count)]
pauses = [i for i in range(count) if clean[i] < 1e-5]
words = [i for i in range(count) if clean[i] >= 1e-3]
print(f"pause_seconds={len(pauses) * window / 48000:.1f}")
for name, x in (("input", source), ("default", default), ("gated", gated)):
    print(f"{name}_pause_dbfs={decibels(x, pauses):.1f}")
    print(f"{name}_speech_dbfs={decibels(x, words):.1f}")
a, b = load(sys.argv[2]), load(sys.argv[3])
print(f"delay_difference={max(abs(x - y) for x, y in zip(a, b)):.1e}" if len(a) == len(b) else "delay_difference=length")
EOF
)"
level() { grep -m1 "^$1=" <<<"$levels" | cut -d= -f2-; }
change() { python3 -c "print(f'{$2 - $1:+.1f}')"; }

echo "  delay:      exactly the latency: shifted back by it, the output matches the input within $(level delay_difference)"
echo
echo "With the saved state $out/demo-gate.state (first stage \"Gate\", Threshold lowered):"
echo "  pauses:     $(level pause_seconds) s of them; noise $(level input_pause_dbfs) dBFS in, $(level gated_pause_dbfs) dBFS out ($(change "$(level input_pause_dbfs)" "$(level gated_pause_dbfs)") dB); at the defaults $(level default_pause_dbfs) dBFS"
echo "  words:      $(level input_speech_dbfs) dBFS in, $(level gated_speech_dbfs) dBFS out ($(change "$(level input_speech_dbfs)" "$(level gated_speech_dbfs)") dB)"
echo "  output:     peak $(grep -m1 '^out_peak_dbfs=' <<<"$gated" | cut -d= -f2) dBFS, RMS $(grep -m1 '^out_rms_dbfs=' <<<"$gated" | cut -d= -f2) dBFS"
echo "  files:      $out/demo-input.wav -> $out/demo-gated.wav"

# Spectrograms next to the WAV files (left channel; the input is the same on both).
spectrogram() {
  sox -V1 "$out/demo-$1.wav" -n remix 1 spectrogram -x 1000 -y 513 -z 100 -o "$out/demo-$1.png" -t "$2"
}
spectrogram input "Input: speech with pink noise"
spectrogram processed "Output at the defaults: the input, delayed by the latency"
spectrogram gated "Output with the saved state: a Gate stage removes the noise between the words"
echo "  spectra:    $out/demo-input.png, $out/demo-processed.png, $out/demo-gated.png"

# The editor window on the same audio: speech and noise play in real time through a "Downwards"
# stage while the window paints; one frame is written as a PNG. Runs in-process, no display needed.
cmake --build "$build" --parallel "$(nproc)" --target QuorlinthTests
rm -f "$out/demo-editor.png"
QUORLINTH_SPEECH_WAV="$out/demo-input.wav" QUORLINTH_EDITOR_PNG="$out/demo-editor.png" \
  "$build/tests/QuorlinthTests" --gtest_filter='EditorScreenshot.*' >/dev/null
test -s "$out/demo-editor.png"
echo "  editor:     $out/demo-editor.png"

# The same plug-in for Windows x64, as the bundle a Windows user installs.
bash scripts/package-windows.sh >/dev/null
echo "  windows:    $out/Quorlinth-windows-x64.zip"
