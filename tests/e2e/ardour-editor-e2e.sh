#!/usr/bin/env bash
# End-to-end test of the editor in a real host: Ardour 7's GUI on a virtual display with a window
# manager, the plug-in on a track, the transport looping, the plug-in's window open, driven by
# XTest input as a person would. Usage: ardour-editor-e2e.sh BUNDLE [--keep]
#
# It checks results, read back from the session Ardour saves (the plug-in's state) or from files:
# drags of an end handle and of a node end where they are released, a value typed into the
# inspector lands in its parameter and a wheel notch then changes it, a preset saved under a typed
# name becomes a file, and menus open on the first click. A second instance's window stands beside
# the first: a value field open in one window must not hold back a drag in the other. Last, the
# session is reopened with the windows open: Ardour answers and the saved state comes back.
#
# After a click, Ardour (through the window manager) and the plug-in both set the X focus; when
# Ardour's comes last the plug-in's window loses it, menus close at once and typed keys go to
# Ardour. The plug-in takes the focus back: the menus and the typing steps show that it does.
# Exit codes: 0 pass, 1 fail, 77 a tool is missing (skipped).
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=ardour-gui.sh
source "$here/ardour-gui.sh"
GUI_INSTANCES=2

bundle="${1:?usage: ardour-editor-e2e.sh BUNDLE [--keep]}"
keep="${2:-}"
work="$(mktemp -d /tmp/quorlinth-editor-e2e.XXXXXX)"
cleanup() {
  gui_stop
  # A failed run keeps its folder (Ardour's log, screenshots of the misses) for a look.
  if [[ "$keep" == --keep ]] || ((failures)); then echo "kept $work"; else rm -rf "$work"; fi
}
failures=0
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- The editor's layout at 800 x 600 (editor coordinates): the Threshold curve editor fills
# y 74..566 below the top bar (40 px) and the stage tabs (34 px), above the curve tabs (34 px).
CURVE_TOP=74 CURVE_W=800 CURVE_H=492
STAGE_TAB_CENTRE=(380 57)       # the first (only) stage tab
STAGE_MENU_BUTTON=(751 57)      # its "V" button: the tab's right-hand square, inset by 4 px
PRESET_NAME=(690 20)            # the preset name in the top bar: a click opens the preset menu
MENU_ITEM_HEIGHT=28 MENU_BORDER=2
DRAGS=10
TOLERANCE_PX=1.5                # a handle's place is whole pixels of the value, truncated
TYPED_WIDTH=37                  # typed into the inspector's "%" field: w = 0.37
WHEEL_STEP=0.01953125           # one notch: 0.1 x 50/256 of the normalised range
PRESET=Take19

check() { # check DESCRIPTION COMMAND...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
near() { python3 -c "import sys; a,b,t=map(float,sys.argv[1:4]); sys.exit(0 if abs(a-b)<=t else 1)" "$@" 2>/dev/null; }
calc() { python3 -c "import sys; print(eval(sys.argv[1]))" "$1"; }
elapsed() { echo "$(( $(date +%s) - t0 )) s"; }
t0=$(date +%s)

gui_start "$bundle" "$work"
status=$?
if ((status != 0)); then
  ((status == 77)) || failures=1
  exit "$status"
fi
echo "ready after $(elapsed)"

# XTest steps at editor coordinates. Within one gesture the events come at a quick hand's pace
# (hand_pace): that pace is part of the input under test (the editor's drag timer runs between the
# steps), not a wait for anything. What a gesture must produce is waited for, with a deadline:
# values in the saved session, a file, a menu window, the keyboard focus.
hand_pace() { sleep "$1"; }
press_at() { gui_move "$1" "$2"; hand_pace 0.08; xdotool mousedown 1; hand_pace 0.08; }
drag_to() { # drag_to X0 Y0 X1 Y1: the button held, in eight even steps
  local k
  for k in 1 2 3 4 5 6 7 8; do
    gui_move $(($1 + ($3 - $1) * k / 8)) $(($2 + ($4 - $2) * k / 8)); hand_pace 0.03
  done
  hand_pace 0.1
}
# Released, then at once a move without a button: a drag that did not end follows it.
release_and_leave() { xdotool mouseup 1; gui_move "$1" "$2"; }
# A picture of the screen and the window with the focus, when a step misses (with imagemagick).
snapshot() { # snapshot NAME
  command -v import >/dev/null && import -window root "$work/$1.png" 2>/dev/null
  echo "    focus: $(xdotool getwindowfocus getwindowname 2>/dev/null); screen: $work/$1.png"
}
menu_open() { xdotool search --onlyvisible --name '^menu$' >/dev/null 2>&1; }
menu_closed() { ! menu_open; }
# Waits up to MENU_WAIT seconds for a menu window after one click (never a second click): the
# host's GUI thread is busy with the running transport and the editor, and a loaded machine
# stretches that. Sets menu_ms to the time it took.
MENU_WAIT=3
wait_for_menu() {
  local start=$(($(date +%s%N) / 1000000))
  gui_wait_for "$MENU_WAIT" menu_open || return 1
  menu_ms=$(($(date +%s%N) / 1000000 - start))
}
close_menu() {
  xdotool key Escape
  gui_wait_for 2 menu_closed || { gui_click 400 300; gui_wait_for 2 menu_closed; }
}
saved() { # saved PARAMETER_ID [INSTANCE]: its value in the session Ardour just saved
  gui_state_value "$1" "${2:-0}"
}
save() { gui_save || { echo "FAIL: Ardour did not save the session within 20 s"; failures=1; exit 1; }; }
values_near() { # values_near INSTANCE ID WANT TOLERANCE [ID WANT TOLERANCE ...]: in the last save
  local instance="$1"; shift
  while (($#)); do
    near "$(saved "$1" "$instance")" "$2" "$3" || return 1
    shift 3
  done
}
# Saves until the saved values are where the step must have put them, then once more: they must
# stay there (a drag that did not end at the release follows the pointer away). At the deadline
# the caller reads and reports what the last save holds.
SETTLE_WAIT=15
save_until_near() { # save_until_near INSTANCE ID WANT TOLERANCE [...]
  local until=$(($(date +%s%N) / 1000000 + SETTLE_WAIT * 1000))
  while true; do
    save
    if values_near "$@"; then
      save
      values_near "$@" && return 0
    fi
    (($(date +%s%N) / 1000000 > until)) && return 1
  done
}
# Typed keys reach the editor only while the X focus is in its window: after a click that opened a
# field, the plug-in takes it back from the host.
wait_for_focus() {
  gui_wait_for 5 gui_focus_in_plugin || echo "    the X focus stayed out of the plug-in's window for 5 s"
}

save
# ---- 1. Drags of the left end handle: both end values follow the pointer and stop at the release.
l="$(saved p0Thresholdl)"; r="$(saved p0Thresholdr)"
[[ -n "$l" && -n "$r" ]] || { echo "FAIL: no plug-in state in the saved session (l='$l', r='$r')"; failures=1; exit 1; }
targets=(120 330 160 390 200 420 140 300 180 360)
stuck=0
for ((i = 0; i < DRAGS; i++)); do
  cy="$(calc "int((1 - $l) * $CURVE_H)")"
  target=${targets[i]}
  press_at 5 $((CURVE_TOP + cy))
  drag_to 5 $((CURVE_TOP + cy)) 5 $((CURVE_TOP + target))
  release_and_leave 60 $((CURVE_TOP + target + (i % 2 ? -90 : 90)))
  want_l="$(calc "1 - $target / $CURVE_H")"
  want_r="$(calc "$r - ($target - $cy) / $CURVE_H")"
  tol="$(calc "$TOLERANCE_PX / $CURVE_H")"
  save_until_near 0 p0Thresholdl "$want_l" "$tol" p0Thresholdr "$want_r" "$tol"
  got_l="$(saved p0Thresholdl)"; got_r="$(saved p0Thresholdr)"
  if near "$got_l" "$want_l" "$tol" && near "$got_r" "$want_r" "$tol"; then
    echo "  end-handle drag $((i + 1)): l=$got_l r=$got_r"
  else
    echo "  end-handle drag $((i + 1)): expected l=$want_l r=$want_r (the release point), read l=$got_l r=$got_r"
    stuck=$((stuck + 1))
  fi
  l="$got_l"; r="$got_r"
done
check "end-handle drags that ended at the release: $((DRAGS - stuck)) of $DRAGS" [ "$stuck" == 0 ]

# ---- 2. Drags of a node: a double-click on the background switches node 0 on there.
gui_move 400 $((CURVE_TOP + 246)); hand_pace 0.2
xdotool click --repeat 2 --delay 80 1
save_until_near 0 p0Threshold0on 1 0
x="$(saved p0Threshold0x)"; y="$(saved p0Threshold0y)"
check "a double-click switched node 0 on (on=$(saved p0Threshold0on), expected 1.0)" near "$(saved p0Threshold0on)" 1 0
node_targets=("150 100" "650 380" "250 300" "600 120" "100 200" "700 250" "300 150" "550 330" "200 260" "620 180")
stuck=0
for ((i = 0; i < DRAGS; i++)); do
  read -r tx ty <<<"${node_targets[i]}"
  cx="$(calc "int($CURVE_W * $x - 12) + 12")"
  cy="$(calc "int($CURVE_H * (1 - $y) - 12) + 12")"
  press_at "$cx" $((CURVE_TOP + cy))
  drag_to "$cx" $((CURVE_TOP + cy)) "$tx" $((CURVE_TOP + ty))
  release_and_leave $((tx + (i % 2 ? -70 : 70))) $((CURVE_TOP + ty + (i % 2 ? 60 : -60)))
  want_x="$(calc "$tx / $CURVE_W")"; want_y="$(calc "1 - $ty / $CURVE_H")"
  save_until_near 0 p0Threshold0x "$want_x" "$(calc "$TOLERANCE_PX / $CURVE_W")" \
    p0Threshold0y "$want_y" "$(calc "$TOLERANCE_PX / $CURVE_H")"
  got_x="$(saved p0Threshold0x)"; got_y="$(saved p0Threshold0y)"
  if near "$got_x" "$want_x" "$(calc "$TOLERANCE_PX / $CURVE_W")" && near "$got_y" "$want_y" "$(calc "$TOLERANCE_PX / $CURVE_H")"; then
    echo "  node drag $((i + 1)): x=$got_x y=$got_y"
  else
    echo "  node drag $((i + 1)): expected x=$want_x y=$want_y (the release point), read x=$got_x y=$got_y"
    stuck=$((stuck + 1))
  fi
  x="$got_x"; y="$got_y"
done
check "node drags that ended at the release: $((DRAGS - stuck)) of $DRAGS" [ "$stuck" == 0 ]

# ---- 3. The inspector: a click on the node opens it; digits and Return in its "%" field set the
# node's width; one wheel notch over the field then changes it again. The inspector sits centred,
# 12 px above the curve editor's bottom edge: its "%" field is the lower left of four.
cx="$(calc "int($CURVE_W * $x - 12) + 12")"; cy="$(calc "int($CURVE_H * (1 - $y) - 12) + 12")"
gui_click "$cx" $((CURVE_TOP + cy))
field=($(((CURVE_W - 180) / 2 + 45)) $((CURVE_TOP + CURVE_H - 12 - 80 + 48 + 16)))
gui_click "${field[@]}"
wait_for_focus
xdotool type --delay 60 "$TYPED_WIDTH"
xdotool key Return
save_until_near 0 p0Threshold0w "$(calc "$TYPED_WIDTH / 100")" 0.0001
w="$(saved p0Threshold0w)"
check "typed $TYPED_WIDTH and Return in the inspector's % field: w expected $(calc "$TYPED_WIDTH / 100"), read $w" \
  near "$w" "$(calc "$TYPED_WIDTH / 100")" 0.0001
gui_move "${field[@]}"; hand_pace 0.2
xdotool click 4
save_until_near 0 p0Threshold0w "$(calc "$w + $WHEEL_STEP")" 0.001
w2="$(saved p0Threshold0w)"
check "one wheel notch over the field: w expected $(calc "$w + $WHEEL_STEP") (one step up from $w), read $w2" \
  near "$w2" "$(calc "$w + $WHEEL_STEP")" 0.001

# ---- 4. The preset browser: "Save" (the menu's second-last item), a typed name and Return.
gui_click "${PRESET_NAME[@]}"
if wait_for_menu; then
  menu="$(xdotool search --onlyvisible --name '^menu$' | head -1)"
  geometry="$(xwininfo -id "$menu")"
  mx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry"); my=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
  mh=$(sed -n 's/.*Height: *//p' <<<"$geometry")
  xdotool mousemove $((mx + 40)) $((my + mh - MENU_BORDER - MENU_ITEM_HEIGHT - MENU_ITEM_HEIGHT / 2)); hand_pace 0.2
  xdotool click 1
  # "Save" closes the menu and opens the name field, which takes the keys.
  gui_wait_for "$MENU_WAIT" menu_closed
  wait_for_focus
  xdotool type --delay 60 "$PRESET"
  xdotool key Return
  preset_file="$HOME/.config/Vantorel/Quorlinth/Presets/$PRESET.preset"
  gui_wait_for 10 test -f "$preset_file"
  check "\"Save\", the name $PRESET typed and Return: expected the file $preset_file" test -f "$preset_file"
  [[ -f "$preset_file" ]] || echo "    found instead: $(ls "$HOME/.config/Vantorel/Quorlinth/Presets/" 2>/dev/null | tr '\n' ' ')"
else
  check "a click on the preset name opens the preset menu within $MENU_WAIT s" false
  snapshot preset-menu
fi
menu_closed || close_menu

# ---- 5. The stage menu "V" opens on the first click, ten times in a row (its window shows).
opened=0 slowest=0
for ((i = 0; i < 10; i++)); do
  # Over the tab its buttons show; then over the "V" and a click.
  gui_move "${STAGE_TAB_CENTRE[@]}"; hand_pace 0.25
  gui_move "${STAGE_MENU_BUTTON[@]}"; hand_pace 0.25
  xdotool click 1
  if wait_for_menu; then
    opened=$((opened + 1))
    slowest=$((menu_ms > slowest ? menu_ms : slowest))
    close_menu
  else
    echo "  stage menu click $((i + 1)): no menu within $MENU_WAIT s"
    snapshot "stage-menu-$((i + 1))"
  fi
done
check "the stage menu opened on the first click: $opened of 10 (the slowest after $slowest ms)" [ "$opened" == 10 ]

# ---- 6. The curve menu opens at the right-click, downwards, also low in the window.
press=(400 $((CURVE_TOP + 380)))
gui_move "${press[@]}"; hand_pace 0.2
xdotool click 3
if wait_for_menu; then
  geometry="$(xwininfo -id "$(xdotool search --onlyvisible --name '^menu$' | head -1)")"
  my=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry"); mx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  sy=$((GUI_EDITOR_Y + press[1])); sx=$((GUI_EDITOR_X + press[0]))
  check "the curve menu (open after $menu_ms ms) has its top-left at the click ($sx,$sy): read ($mx,$my)" \
    bash -c "(( $my >= $sy - 2 && $my <= $sy + 2 && $mx >= $sx - 2 && $mx <= $sx + 2 ))"
  close_menu
else
  check "a right-click on the curve opens its menu within $MENU_WAIT s" false
  snapshot curve-menu
fi

# ---- 7. Two windows: the steepness field of node 0 open in one instance's inspector with a digit
# typed, then a drag of node 0 in the other instance's window. The drag moves that node to the
# release point, and the typed value lands in the first instance (the press ends its edit).
gui_use_instance 1
gui_move 400 $((CURVE_TOP + 246)); hand_pace 0.2
xdotool click --repeat 2 --delay 80 1
save_until_near 1 p0Threshold0on 1 0
moved=0 committed=0
for ((i = 0; i < DRAGS; i++)); do
  a=$((i % 2)) b=$((1 - i % 2)) q=$((3 + i % 7))
  read -r tx ty <<<"${node_targets[i]}"
  gui_use_instance "$a"
  ax="$(saved p0Threshold0x "$a")"; ay="$(saved p0Threshold0y "$a")"
  gui_click "$(calc "int($CURVE_W * $ax - 12) + 12")" $((CURVE_TOP + $(calc "int($CURVE_H * (1 - $ay) - 12) + 12")))
  gui_click $(((CURVE_W - 180) / 2 + 90 + 45)) $((CURVE_TOP + CURVE_H - 12 - 80 + 48 + 16))
  wait_for_focus
  xdotool type --delay 60 "$q"
  gui_use_instance "$b"
  bx="$(saved p0Threshold0x "$b")"; by="$(saved p0Threshold0y "$b")"
  cx="$(calc "int($CURVE_W * $bx - 12) + 12")"; cy="$(calc "int($CURVE_H * (1 - $by) - 12) + 12")"
  press_at "$cx" $((CURVE_TOP + cy))
  drag_to "$cx" $((CURVE_TOP + cy)) "$tx" $((CURVE_TOP + ty))
  release_and_leave $((tx + (i % 2 ? -70 : 70))) $((CURVE_TOP + ty + (i % 2 ? 60 : -60)))
  save_until_near "$b" p0Threshold0x "$(calc "$tx / $CURVE_W")" "$(calc "$TOLERANCE_PX / $CURVE_W")" \
    p0Threshold0y "$(calc "1 - $ty / $CURVE_H")" "$(calc "$TOLERANCE_PX / $CURVE_H")" &&
    values_near "$a" p0Threshold0q "$q" 0.0001
  got_x="$(saved p0Threshold0x "$b")"; got_y="$(saved p0Threshold0y "$b")"; got_q="$(saved p0Threshold0q "$a")"
  ok=1
  if near "$got_x" "$(calc "$tx / $CURVE_W")" "$(calc "$TOLERANCE_PX / $CURVE_W")" &&
     near "$got_y" "$(calc "1 - $ty / $CURVE_H")" "$(calc "$TOLERANCE_PX / $CURVE_H")"; then
    moved=$((moved + 1))
  else ok=0; fi
  if near "$got_q" "$q" 0.0001; then committed=$((committed + 1)); else ok=0; fi
  ((ok)) || echo "  field open in window $a (typed $q, q read $got_q), drag in window $b to ($tx,$ty): read x=$got_x y=$got_y"
done
gui_use_instance 0
check "drags in one window with a field open in the other that moved the node: $moved of $DRAGS" [ "$moved" == "$DRAGS" ]
check "typed values that the drag in the other window committed: $committed of $DRAGS" [ "$committed" == "$DRAGS" ]

# ---- 8. The session reopened (Ardour's Open with the same file) while the plug-in's window is
# open and the transport loops: Ardour answers afterwards and the new instance holds the state
# saved before. (Ardour's own preset list is left out: Ardour 7.3 holds the plug-in's process lock
# across a preset's state load, and the restart JUCE's controller asks for during that load waits on
# the same lock, whatever the plug-in does.)
# Right after a menu the plug-in may take the focus back from Ardour's main window, and the save
# key then goes astray once: a second try follows.
gui_save || save
before_w="$(saved p0Threshold0w)"; before_x="$(saved p0Threshold0x)"
xdotool windowactivate --sync "$GUI_MAIN_WINDOW" key ctrl+o 2>/dev/null
if gui_wait_for 10 xdotool search --onlyvisible --name '^Open Session$'; then
  # The dialog takes the keys in order: its location field opens, then gets the path.
  xdotool key ctrl+l
  xdotool type --delay 10 "$GUI_SESSION"; xdotool key Return
  gui_wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Open Session$'"
  # Playing marks the session changed again: Return takes the dialog's default, save and close.
  if gui_wait_for 3 xdotool search --onlyvisible --name '^Unsaved Session$'; then
    xdotool search --onlyvisible --name '^Unsaved Session$' windowactivate --sync key Return 2>/dev/null
  fi
  # The main window stays; its title is "Ardour" while no session is loaded, and names the session
  # again once the new one is.
  gui_wait_for 10 bash -c "xdotool search --onlyvisible --name '^Ardour$'"
  if gui_wait_for 60 xdotool search --onlyvisible --name '^e2e - Ardour'; then
    GUI_MAIN_WINDOW="$(xdotool search --onlyvisible --name '^e2e - Ardour' | head -1)"
    # gui_save brings this window forward after saving: the plug-in's went with the old session.
    GUI_PLUGIN_WINDOW="$GUI_MAIN_WINDOW"
    # The new instance's window comes up with the session (it was saved open).
    gui_wait_for 30 xdotool search --onlyvisible --name "Quorlinth \(by" ||
      echo "    the plug-in's window did not show again within 30 s"
    if gui_save; then
      check "the session reopened with the window open: the saved w $before_w and x $before_x, read $(saved p0Threshold0w) and $(saved p0Threshold0x)" \
        bash -c "[[ '$(saved p0Threshold0w)' == '$before_w' && '$(saved p0Threshold0x)' == '$before_x' ]]"
    else
      check "Ardour answers (saves) within 20 s after the session was reopened with the window open" false
      snapshot reopen
    fi
  else
    check "Ardour shows the reopened session within 60 s" false
    snapshot reopen
  fi
else
  check "Ardour's Open Session dialog shows within 10 s" false
  snapshot open-dialog
fi

echo "total: $(elapsed)"
if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "PASS"
