#!/usr/bin/env bash
# End-to-end test in a real host: Ardour 7, headless, renders a recorded signal through the built
# plug-in. Usage: ardour-e2e.sh BUNDLE [--keep]
#
# Steps: a temporary HOME with the bundle linked into ~/.vst3; Ardour's VST3 scanner; a Lua session
# script (Dummy backend, 48 kHz, one stereo track, the plug-in inserted by name, one parameter set,
# a few seconds of a generator recorded, saved); ardour7-export of the session; checks on the
# rendered file. Ardour drops a plug-in it cannot load without a word and still exports, so the test
# checks that the plug-in was inserted, saved its own state and was loaded again by the export.
# Exit codes: 0 pass, 1 fail, 77 Ardour not installed (skipped).
set -euo pipefail

# ---- What the render must show: the first stage's Output curve falls to silence at 20 Hz and stays
# at unity at 20 kHz, which takes about 7.7 dB off pink noise; the transform size is the latency.
GENERATOR="Pink Noise"            # the Dummy backend's input generator
RECORD_SECONDS=3
PARAMETER=p0Outputl               # set through Ardour's control, normalised 0..1
PARAMETER_VALUE=0.0
EXPECTED_LATENCY=2048             # samples, as Ardour sees them
GAIN_DB_MIN=-10.0                 # rendered RMS minus recorded RMS, in dB
GAIN_DB_MAX=-5.5

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="${1:?usage: ardour-e2e.sh BUNDLE [--keep]}"
keep="${2:-}"
bundle="$(cd "$(dirname "$bundle")" && pwd)/$(basename "$bundle")"
[[ -f "$bundle/Contents/x86_64-linux/Quorlinth.so" ]] || { echo "FAIL: no built bundle at $bundle"; exit 1; }
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in ardour7-lua ardour7-export "$scanner"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed (scripts/setup.sh installs ardour)"; exit 77; }
done

work="$(mktemp -d /tmp/quorlinth-e2e.XXXXXX)"
[[ "$keep" == --keep ]] && echo "keeping $work" || trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
ln -s "$bundle" "$HOME/.vst3/Quorlinth.vst3"
session="$work/session"
name=e2e

failures=0
check() { # check DESCRIPTION COMMAND...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
value() { grep -m1 "^$1=" | cut -d= -f2-; }
elapsed() { echo "$(( $(date +%s%N) / 1000000 - $1 ))"; }
in_range() { python3 -c "import sys; v=float(sys.argv[1]); sys.exit(0 if float(sys.argv[2]) <= v <= float(sys.argv[3]) else 1)" "$@"; }

t0=$(( $(date +%s%N) / 1000000 ))

# Ardour does not scan VST3 by itself when headless; the scanner writes its cache under $HOME.
t=$(( $(date +%s%N) / 1000000 ))
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q "$HOME/.vst3/Quorlinth.vst3"
echo "scan: $(elapsed $t) ms"

t=$(( $(date +%s%N) / 1000000 ))
lua_log="$work/lua.log"
if ! ardour7-lua "$here/ardour-session.lua" "$session" "$name" Quorlinth "$GENERATOR" "$RECORD_SECONDS" \
      "$PARAMETER" "$PARAMETER_VALUE" >"$lua_log" 2>&1 || ! grep -q "^saved=" "$lua_log"; then
  grep -v "call-slot" "$lua_log" | tail -20
  echo "FAIL: the Ardour session script failed"
  exit 1
fi
echo "session (record ${RECORD_SECONDS} s): $(elapsed $t) ms"
grep -E "^(plugin|parameter|latency|regions)=" "$lua_log" | sed 's/^/  /'

check "Ardour inserted the VST3 plug-in \"Quorlinth\"" [ "$(value plugin <"$lua_log")" == Quorlinth ]
check "Ardour sees a latency of $EXPECTED_LATENCY samples" [ "$(value latency <"$lua_log")" == "$EXPECTED_LATENCY" ]

# The saved session holds the plug-in's own state block (inside a VST3 preset chunk): the parameter
# set through Ardour must be in it, which only a running instance can have written.
chunk_has_parameter() {
  sed -n 's:.*<chunk>\(.*\)</chunk>.*:\1:p' "$session/$name.ardour" | head -1 | base64 -d 2>/dev/null |
    grep -aq "id=\"$PARAMETER\" value=\"$PARAMETER_VALUE\""
}
check "the saved session carries the plug-in's state with $PARAMETER=$PARAMETER_VALUE" chunk_has_parameter

# Every instance writes the per-user settings file when it is destroyed: removing the file before
# the export shows whether the export really loaded the plug-in.
settings="$HOME/.config/Vantorel/Quorlinth/Quorlinth.data"
rm -f "$settings"
t=$(( $(date +%s%N) / 1000000 ))
rendered="$work/rendered.wav"
# Debian's ardour7-export 7.3 dies now and then from heap corruption in its own export channel
# (PortExportChannel), also for sessions without any plug-in; such a run's file cannot be trusted.
# A run that ends by a signal is repeated; a plain error, or five crashes in a row, fails the test.
attempt=1
while true; do
  rm -f "$rendered"
  status=0
  ardour7-export -b float -o "$rendered" "$session" "$name" >"$work/export.log" 2>&1 || status=$?
  ((status == 0)) && break
  if ((status > 128 && attempt < 5)); then
    echo "  ardour7-export crashed (exit $status), attempt $attempt; again"
    attempt=$((attempt + 1))
    continue
  fi
  tail -5 "$work/export.log"
  echo "FAIL: ardour7-export failed with exit status $status (attempt $attempt)"
  exit 1
done
echo "export: $(elapsed $t) ms ($attempt attempt(s))"
check "the export loaded the plug-in (its settings file was written again)" test -f "$settings"

takes=("$session"/interchange/*/audiofiles/*.wav)
recorded_stats="$(python3 "$here/wavstat.py" "${takes[@]}")"
rendered_stats="$(python3 "$here/wavstat.py" "$rendered")"
echo "recorded: $(echo "$recorded_stats" | tr '\n' ' ')"
echo "rendered: $(echo "$rendered_stats" | tr '\n' ' ')"

rec_frames=$(value frames <<<"$recorded_stats"); out_frames=$(value frames <<<"$rendered_stats")
rec_rms=$(value rms_dbfs <<<"$recorded_stats"); out_rms=$(value rms_dbfs <<<"$rendered_stats")
check "rendered file is stereo at 48 kHz" [ "$(value channels <<<"$rendered_stats")/$(value rate <<<"$rendered_stats")" == 2/48000 ]
check "recorded at least $((RECORD_SECONDS - 1)) s" in_range "$(value seconds <<<"$recorded_stats")" "$((RECORD_SECONDS - 1))" 1e9
check "rendered length equals the recorded take ($rec_frames frames)" [ "$out_frames" == "$rec_frames" ]
check "no NaN or infinite sample" [ "$(value nonfinite <<<"$rendered_stats")" == 0 ]
check "the recording is not silent" in_range "${rec_rms/-inf/-999}" -60 0
gain=$(python3 -c "import sys; print(f'{float(sys.argv[1]) - float(sys.argv[2]):.2f}')" "${out_rms/-inf/-999}" "$rec_rms")
check "rendered minus recorded RMS is $gain dB (expected $GAIN_DB_MIN..$GAIN_DB_MAX)" in_range "$gain" "$GAIN_DB_MIN" "$GAIN_DB_MAX"

echo "total: $(elapsed $t0) ms"
if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "PASS"
