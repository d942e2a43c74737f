#!/usr/bin/env bash
# Ardour 7's GUI with the plug-in's window open, on a virtual display of its own: the set-up shared
# by the editor test and by measurements (CPU, timing) of the editor in a real host.
#
# Sourced, it defines functions (all state in GUI_* variables):
#   gui_start BUNDLE WORK   a HOME under WORK with only this bundle, a session made headless (one
#                           stereo track playing a few seconds of pink noise from disk through the
#                           plug-in, a loop range over it), then Xvfb, openbox and Ardour with the
#                           plug-in's window open and the transport looping. Sets DISPLAY, HOME,
#                           GUI_ARDOUR_PID, GUI_SESSION (the .ardour file), GUI_EDITOR_X/Y (the
#                           editor's top-left on the screen). Returns non-zero with a message.
#                           With GUI_INSTANCES=2 set before, two instances follow one another on
#                           the track, each with its window open side by side (GUI_PLUGIN_WINDOWS).
#   gui_use_instance K      points GUI_PLUGIN_WINDOW and GUI_EDITOR_X/Y at instance K (0 first).
#   gui_stop                ends what gui_start started (by process id), in reverse order.
#   gui_save                saves the session from Ardour's window and waits until the file changed.
#   gui_state_value ID [K]  a parameter's value in instance K's state as saved in the session.
#   gui_move X Y, gui_click X Y [BUTTON]: XTest input at editor coordinates.
#   gui_wait_for SECONDS COMMAND...   runs COMMAND every 50 ms until it succeeds or time is up.
#   gui_region X Y W H      a digest of what the screen shows there (editor coordinates).
#   gui_wait_region_change SECONDS DIGEST X Y W H   until the region differs from DIGEST.
#   gui_focus_in_plugin     true while the X focus is in the current plug-in window.
#
# Run directly, it starts everything, prints the process ids and the window's place, and keeps it
# all running for SECONDS (default 60) or until interrupted, then stops:
#   tests/e2e/ardour-gui.sh BUNDLE [SECONDS]
#
# Needs ardour (7), xvfb, openbox, xdotool, x11-utils and python3; gui_start returns 77 when one is
# missing.

GUI_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
GUI_SCREEN="1600x1000x24"
GUI_TOOLBAR=34        # Ardour's strip above a plug-in's own window, in pixels
GUI_GENERATOR="Pink Noise"
GUI_TAKE_SECONDS=3
GUI_PIDS=()
GUI_INSTANCES="${GUI_INSTANCES:-1}"

gui_log() { echo "  [$(date +%T)] $*"; }

gui_wait_for() { # gui_wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when time is up
  local until=$(($(date +%s%N) / 1000000 + $(awk "BEGIN { print int($1 * 1000) }"))); shift
  while ! "$@" >/dev/null 2>&1; do
    (($(date +%s%N) / 1000000 > until)) && return 1
    sleep 0.05
  done
}

gui_missing_tool() {
  local tool
  for tool in ardour ardour7-lua Xvfb openbox xdotool xwininfo xprop python3 /usr/lib/ardour7/ardour-vst3-scanner; do
    command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
  done
  return 1
}

# The user's Ardour configuration: no first-run dialogs, the Dummy backend started on its own with
# the device the session was recorded with (another device brings up a dialog), VST3 on.
gui_write_config() {
  local dir="$HOME/.config/ardour7"
  mkdir -p "$dir"
  touch "$dir/.a7"
  cat >"$dir/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="use-vst3" value="1"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="check-announcements" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="$GUI_GENERATOR" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1800000000">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
}

# Adds to the saved session what Lua cannot make: the loop range over the take, and the plug-in's
# window marked open (Ardour opens it with the session, as it reopens windows open when saved).
gui_patch_session() { # gui_patch_session SESSION_FILE TAKE_END
  python3 - "$1" "$2" <<'EOF'
import re, sys
path, end = sys.argv[1], sys.argv[2]
text = open(path).read()
route = re.search(r'<Route [^>]*id="(\d+)" name="Audio"', text) or re.search(r'<Route [^>]*id="(\d+)" name="Audio 1"', text)
procs = re.findall(r'<Processor id="(\d+)" name="Quorlinth"[^>]*type="vst3"', text)
if not route or not procs:
    sys.exit("no track or no plug-in in " + path)
loop = ('<Location id="990001" name="Loop" start="a0" end="%s" flags="IsAutoLoop,IsHidden" locked="0" '
        'timestamp="1" cue="0"/>' % end)
text = text.replace("</Locations>", "  " + loop + "\n  </Locations>", 1)
window = "\n      ".join(
    '<Window name="P-%s-%s" visible="1" x-off="%d" y-off="0" x-size="800" y-size="634" custom-ui="1"/>'
    % (route.group(1), proc, 800 * k) for k, proc in enumerate(procs))
if "<UI>" in text:
    text = text.replace("<UI>", "<UI>\n      " + window, 1)
elif "<Extra>" in text:
    text = text.replace("<Extra>", "<Extra>\n    <UI>\n      " + window + "\n    </UI>", 1)
else:
    text = text.replace("</Session>", "  <Extra>\n    <UI>\n      " + window + "\n    </UI>\n  </Extra>\n</Session>", 1)
open(path, "w").write(text)
EOF
}

gui_window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

gui_start() { # gui_start BUNDLE WORK
  local bundle="$1" work="$2" tool
  if tool="$(gui_missing_tool)"; then echo "SKIP: $tool not installed (scripts/setup.sh installs it)"; return 77; fi
  bundle="$(cd "$(dirname "$bundle")" && pwd)/$(basename "$bundle")"
  [[ -f "$bundle/Contents/x86_64-linux/Quorlinth.so" ]] || { echo "FAIL: no built bundle at $bundle"; return 1; }
  mkdir -p "$work"
  GUI_WORK="$work"
  export HOME="$work/home"
  mkdir -p "$HOME/.vst3"
  # A link: Ardour's scanner and its session loader find a linked bundle reliably.
  ln -sfn "$bundle" "$HOME/.vst3/Quorlinth.vst3"
  gui_write_config

  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Quorlinth.vst3" \
    >"$work/scan.log" 2>&1 || { echo "FAIL: Ardour's VST3 scanner rejected the bundle"; tail -5 "$work/scan.log"; return 1; }
  grep -qs 'name="Quorlinth"' "$HOME"/.cache/ardour7/vst/*.v3i ||
    { echo "FAIL: Ardour's VST3 scanner wrote no entry for the plug-in"; tail -5 "$work/scan.log"; return 1; }

  local name=e2e session="$work/session"
  if ! ardour7-lua "$GUI_HERE/ardour-session.lua" "$session" "$name" Quorlinth "$GUI_GENERATOR" "$GUI_TAKE_SECONDS" play-from-disk "$GUI_INSTANCES" \
        >"$work/lua.log" 2>&1 || ! grep -q "^saved=" "$work/lua.log"; then
    grep -v "call-slot" "$work/lua.log" | tail -10
    ls -l "$HOME/.vst3/" "$HOME/.cache/ardour7/vst/" 2>&1 | sed 's/^/    /'
    echo "FAIL: the Ardour session script failed"
    return 1
  fi
  GUI_SESSION="$session/$name.ardour"
  local take_end
  take_end="$(sed -n 's/^take=[^ ]* //p' "$work/lua.log")"
  gui_patch_session "$GUI_SESSION" "$take_end" || { echo "FAIL: could not add the loop and the window to the session"; return 1; }

  # A display of our own, whatever display the caller runs under.
  local numberFile="$work/display"
  : >"$numberFile"
  Xvfb -displayfd 9 -screen 0 "$GUI_SCREEN" -nolisten tcp 9>"$numberFile" >"$work/xvfb.log" 2>&1 &
  GUI_PIDS+=($!)
  # The number is written whole, with a line end.
  gui_wait_for 20 bash -c "(( \$(wc -l <'$numberFile') >= 1 ))" || { echo "FAIL: Xvfb did not start within 20 s"; return 1; }
  local number
  number="$(tr -dc 0-9 <"$numberFile")"
  export DISPLAY=":$number"
  # The number is announced when the server listens; it takes clients once its root window answers.
  gui_wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK ||
    { echo "FAIL: the virtual display $DISPLAY took no client within 10 s"; tail -3 "$work/xvfb.log"; return 1; }
  openbox >"$work/openbox.log" 2>&1 &
  GUI_PIDS+=($!)
  # The window manager is in charge once it has announced itself on the root window.
  gui_wait_for 10 gui_window_manager_ready ||
    { echo "FAIL: openbox did not start within 10 s"; tail -3 "$work/openbox.log"; return 1; }

  ardour -n -a "$GUI_SESSION" >"$work/ardour.log" 2>&1 &
  GUI_ARDOUR_PID=$!
  GUI_PIDS+=($GUI_ARDOUR_PID)
  if ! gui_wait_for 90 xdotool search --onlyvisible --name "Quorlinth \(by"; then
    echo "FAIL: Ardour did not open the plug-in's window within 90 s (open windows:" \
         "$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ';'))"
    tail -5 "$work/ardour.log"
    return 1
  fi
  gui_wait_for 30 xdotool search --onlyvisible --name "^$name - Ardour" ||
    { echo "FAIL: Ardour's main window did not show within 30 s"; return 1; }
  GUI_MAIN_WINDOW="$(xdotool search --onlyvisible --name "^$name - Ardour" | head -1)"
  gui_wait_for 30 bash -c "(( \$(xdotool search --onlyvisible --name 'Quorlinth \(by' | wc -l) >= $GUI_INSTANCES ))" ||
    { echo "FAIL: Ardour opened fewer than $GUI_INSTANCES plug-in windows within 30 s"; return 1; }
  # Left to right on the screen, as instance 0, 1, ... were placed.
  mapfile -t GUI_PLUGIN_WINDOWS < <(for w in $(xdotool search --onlyvisible --name "Quorlinth \(by"); do
    echo "$(xwininfo -id "$w" | sed -n 's/.*Absolute upper-left X: *//p') $w"; done | sort -n | cut -d' ' -f2)
  GUI_PLUGIN_WINDOW="${GUI_PLUGIN_WINDOWS[0]}"
  gui_locate_editor || return 1

  # Loop playback: Ardour's key "l" in its main window. The track's noise then moves the spectra
  # in the editor's display, which stands still while the transport does.
  local still
  still="$(gui_region 0 74 800 492)"
  xdotool windowactivate --sync "$GUI_MAIN_WINDOW" key l 2>/dev/null
  gui_wait_region_change 30 "$still" 0 74 800 492 ||
    { echo "FAIL: the editor's display did not move within 30 s of starting the loop playback"; return 1; }
  xdotool windowactivate --sync "$GUI_PLUGIN_WINDOW" 2>/dev/null
  gui_log "Ardour $GUI_ARDOUR_PID on $DISPLAY, editor at $GUI_EDITOR_X,$GUI_EDITOR_Y"
}

gui_locate_editor() {
  local geometry
  geometry="$(xwininfo -id "$GUI_PLUGIN_WINDOW")" || { echo "FAIL: the plug-in's window went away"; return 1; }
  GUI_EDITOR_X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  GUI_EDITOR_Y=$(($(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry") + GUI_TOOLBAR))
}

gui_use_instance() { # gui_use_instance K
  GUI_PLUGIN_WINDOW="${GUI_PLUGIN_WINDOWS[$1]}"
  gui_locate_editor
}

gui_stop() {
  local i pid
  for ((i = ${#GUI_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${GUI_PIDS[i]}
    kill "$pid" 2>/dev/null || continue
    gui_wait_for 10 bash -c "! kill -0 $pid" || kill -9 "$pid" 2>/dev/null
  done
  GUI_PIDS=()
}

gui_save() {
  local before
  before="$(stat -c '%i %.9Y %s' "$GUI_SESSION" 2>/dev/null)"
  # The pointer leaves the plug-in's windows first: the plug-in takes the focus back from the host
  # for a moment after a press while the pointer is still over its window, and the save key would
  # go there.
  gui_pointer_away
  xdotool windowactivate --sync "$GUI_MAIN_WINDOW" key ctrl+s 2>/dev/null
  gui_wait_for 20 bash -c "[[ \"\$(stat -c '%i %.9Y %s' '$GUI_SESSION' 2>/dev/null)\" != '$before' ]]" || return 1
  # Read only once it is whole: its last element closed.
  gui_wait_for 10 bash -c "tail -c 64 '$GUI_SESSION' | grep -q '</Session>'" || return 1
  xdotool windowactivate --sync "$GUI_PLUGIN_WINDOW" 2>/dev/null
}

# The plug-in's parameter values as saved in the session: its state block sits base64-encoded in
# the processor's chunk.
gui_state_value() { # gui_state_value PARAMETER_ID [INSTANCE]
  sed -n 's:.*<chunk>\(.*\)</chunk>.*:\1:p' "$GUI_SESSION" | sed -n "$((${2:-0} + 1))p" | base64 -d 2>/dev/null |
    grep -ao "id=\"$1\" value=\"[^\"]*\"" | head -1 | sed 's/.*value="\([^"]*\)"/\1/'
}

gui_region() { # gui_region X Y W H (editor coordinates)
  python3 "$GUI_HERE/xregion.py" $((GUI_EDITOR_X + $1)) $((GUI_EDITOR_Y + $2)) "$3" "$4"
}
gui_region_differs() { [[ "$(gui_region "$2" "$3" "$4" "$5")" != "$1" ]]; }
gui_wait_region_change() { # gui_wait_region_change SECONDS DIGEST X Y W H
  local seconds="$1"; shift
  gui_wait_for "$seconds" gui_region_differs "$@"
}

# The X focus in the current plug-in window or in a window inside it (the editor's own).
gui_focus_in_plugin() {
  local focus
  focus="$(xdotool getwindowfocus 2>/dev/null)" || return 1
  [[ "$focus" == "$GUI_PLUGIN_WINDOW" ]] && return 0
  xwininfo -tree -id "$GUI_PLUGIN_WINDOW" 2>/dev/null | grep -qi "^ *$(printf '0x%x' "$focus") "
}

# The pointer on the screen's bottom-right corner, below every plug-in window.
gui_pointer_away() {
  local width height
  read -r width height < <(xdotool getdisplaygeometry)
  xdotool mousemove $((width - 1)) $((height - 1))
}

# XTest input at editor coordinates (0, 0 is the editor's top-left).
gui_move() { xdotool mousemove $((GUI_EDITOR_X + $1)) $((GUI_EDITOR_Y + $2)); }
gui_click() { gui_move "$1" "$2"; sleep 0.05; xdotool click "${3:-1}"; }

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -uo pipefail
  bundle="${1:?usage: ardour-gui.sh BUNDLE [SECONDS]}"
  seconds="${2:-60}"
  work="$(mktemp -d /tmp/quorlinth-gui.XXXXXX)"
  trap 'gui_stop' EXIT
  trap 'exit 130' INT TERM
  gui_start "$bundle" "$work" || exit $?
  echo "DISPLAY=$DISPLAY HOME=$HOME"
  echo "ardour_pid=$GUI_ARDOUR_PID session=$GUI_SESSION"
  echo "editor_x=$GUI_EDITOR_X editor_y=$GUI_EDITOR_Y"
  sleep "$seconds"
fi
