#!/bin/bash
# End-to-end test of the interactive program with real key presses.
#
#   run_e2e.sh QUORVISTA FIND_PICTURE CLOSE_WINDOW
#
# Starts its own virtual X server, runs QUORVISTA in an empty folder, presses navigation keys with
# xdotool on the window "image" and on the dialog, and after each batch compares the picture shown
# in the window "image" pixel for pixel with `QUORVISTA --render` for the same keys (FIND_PICTURE
# locates the picture inside the captured window) and checks that the window is exactly the
# picture's size. The window "image" closed with its close box (CLOSE_WINDOW sends what a window
# manager sends) comes back, at that size, with the next key. F2 opens the window "overview",
# whose picture must be `QUORVISTA --overview` of the same keys; a key pressed in it walks the
# camera, and both pictures follow. Closed with its close box, it stays closed through a key, its
# context-menu entry "Scene Overview" shows unticked again (the menu's picture is the one before it
# was opened), and F2 opens it again. Then Escape on the dialog must close every window and end
# the program with status 0. Also checks the message printed without a display.
#
# Set QV_E2E_SCREENSHOT=FILE.png to keep a capture of the whole screen before Escape.
# Exit status: 0 passed, 1 failed, 77 a needed tool is missing.
set -u

QUORVISTA=$(realpath "$1")
FIND_PICTURE=$(realpath "$2")
CLOSE_WINDOW=$(realpath "$3")

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

# In a sanitizer build, what the X11 platform and D-Bus keep until exit is not our leak.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/app.log" ] && sed 's/^/  quorvista: /' "$work/app.log"
  exit 1
}

# Polls a command for up to $1 tenths of a second; true as soon as it succeeds.
poll() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- Without a display the program says so in one line and ends with status 1, whatever the
# --- reason: no display named, a display that cannot be reached, a platform that cannot start.
hint="the command line needs none: see 'quorvista --help'"
no_display_case() {
  local expected=$1
  shift
  local message status
  message=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$QUORVISTA" 2>&1 > /dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "with '$*' the exit status is $status, not 1"
  [ "$message" = "quorvista: $expected; $hint" ] || fail "with '$*' the message is '$message'"
}
no_display_case "no display (DISPLAY is not set)"
no_display_case "cannot open the display ':987'" DISPLAY=:987
no_display_case "no display (DISPLAY is not set)" QT_QPA_PLATFORM=xcb
no_display_case "cannot open a display with the platform 'nonesuch'" QT_QPA_PLATFORM=nonesuch
echo "ok: without a display, one line and status 1"

# --- A virtual X server of our own, on a display number it picks itself. ------------------------
Xvfb -displayfd 3 -screen 0 2400x1600x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
poll 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
echo "display $DISPLAY"

# --- The program, in an empty folder (no settings.cfg). -----------------------------------------
mkdir "$work/run"
(cd "$work/run" && exec "$QUORVISTA") > "$work/app.log" 2>&1 &
app_pid=$!

find_window() { xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1; }
has_window() { [ -n "$(find_window "$1")" ]; }
poll 200 has_window '^image$' || fail "the window \"image\" did not appear"
poll 100 has_window '^Quorvista$' || fail "the dialog did not appear"
image=$(find_window '^image$')
dialog=$(find_window '^Quorvista$')

# Nothing manages the windows here, so place the dialog below the image window: a capture of the
# window "image" must not contain the dialog.
eval "$(xdotool getwindowgeometry --shell "$image")"
timeout 10 xdotool windowmove --sync "$dialog" 0 $((Y + HEIGHT + 40)) || fail "cannot move the dialog"

# The picture in the window "image" must become the command line's picture for the keys so far.
expect_picture() {
  local keys=$1 label=$2
  local render=("$QUORVISTA" --render "$work/expected.png")
  [ -n "$keys" ] && render+=(--keys "$keys")
  (cd "$work/run" && "${render[@]}") || fail "$label: the command line could not render"
  check() {
    import -window "$image" "$work/capture.png" 2> /dev/null &&
      "$FIND_PICTURE" "$work/capture.png" "$work/expected.png" > "$work/match.txt"
  }
  poll 100 check || fail "$label: the window shows another picture ($(cat "$work/match.txt"))"
  # The window's client area is the picture, nothing around it.
  local size
  size=$(identify -format '%wx%h' "$work/expected.png")
  eval "$(xdotool getwindowgeometry --shell "$image")"
  [ "${WIDTH}x${HEIGHT}" = "$size" ] || fail "$label: the window \"image\" is ${WIDTH}x${HEIGHT}, the picture $size"
  echo "ok: $label ($(cat "$work/match.txt"); window ${WIDTH}x${HEIGHT})"
}

# The window "overview" must show the command line's overview for the keys so far.
expect_overview() {
  local keys=$1 label=$2
  local render=("$QUORVISTA" --overview "$work/expected_overview.png")
  [ -n "$keys" ] && render+=(--keys "$keys")
  (cd "$work/run" && "${render[@]}") || fail "$label: the command line could not draw the overview"
  check_overview() {
    import -window "$overview" "$work/capture_overview.png" 2> /dev/null &&
      "$FIND_PICTURE" "$work/capture_overview.png" "$work/expected_overview.png" > "$work/match.txt"
  }
  poll 100 check_overview || fail "$label: the overview shows another picture ($(cat "$work/match.txt"))"
  eval "$(xdotool getwindowgeometry --shell "$overview")"
  [ "${WIDTH}x${HEIGHT}" = "640x480" ] || fail "$label: the window \"overview\" is ${WIDTH}x${HEIGHT}"
  echo "ok: $label ($(cat "$work/match.txt"); window ${WIDTH}x${HEIGHT})"
}

# A capture of the first entries of the dialog's context menu (right-click at the dialog's bottom
# left), then Escape closes the menu.
capture_menu() {
  local file=$1
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  local x=$((X + 12)) y=$((Y + HEIGHT - 12))
  timeout 10 xdotool windowfocus --sync "$dialog" || fail "cannot focus the dialog"
  xdotool mousemove "$x" "$y" click 3 || fail "cannot right-click the dialog"
  sleep 0.8
  import -window root -crop "180x60+$((x + 2))+$((y + 2))" "$file" 2> /dev/null || fail "cannot capture the menu"
  xdotool key Escape
  sleep 0.3
}

# Focuses a window and presses keys in it.
press() {
  local window=$1
  shift
  timeout 10 xdotool windowfocus --sync "$window" || fail "cannot focus window $window"
  timeout 30 xdotool key --delay 60 "$@" || fail "cannot press $*"
}

expect_picture "" "first picture"

press "$image" Up Up ctrl+Up Left shift+Right Prior
keys="Up,Up,Ctrl+Up,Left,Shift+Right,PageUp"
expect_picture "$keys" "keys on the window image"

# Alt+Left is not a navigation key and must change nothing.
press "$dialog" Down Right alt+Left ctrl+Down Next shift+Left Up Up
keys="$keys,Down,Right,Ctrl+Down,PageDown,Shift+Left,Up,Up"
expect_picture "$keys" "keys on the dialog"

# The close box hides the window "image"; the next key brings it back with the current picture.
"$CLOSE_WINDOW" "$image" || fail "cannot ask the window \"image\" to close"
hidden() { ! has_window '^image$'; }
poll 100 hidden || fail "the window \"image\" did not close"
press "$dialog" Up
keys="$keys,Up"
poll 100 has_window '^image$' || fail "a key did not bring the window \"image\" back"
image=$(find_window '^image$')
expect_picture "$keys" "the window image after closing it and a key"

# --- The scene overview. ---------------------------------------------------------------------------
capture_menu "$work/menu_closed.png"
press "$dialog" F2
poll 100 has_window '^overview$' || fail "F2 did not open the window \"overview\""
overview=$(find_window '^overview$')
expect_overview "$keys" "the overview after F2"
capture_menu "$work/menu_open.png"
"$FIND_PICTURE" "$work/menu_open.png" "$work/menu_closed.png" > /dev/null &&
  fail "the menu entry \"Scene Overview\" looks the same with the overview open"
press "$overview" Up Left
keys="$keys,Up,Left"
expect_overview "$keys" "keys on the window overview: the overview"
expect_picture "$keys" "keys on the window overview: the picture"
"$CLOSE_WINDOW" "$overview" || fail "cannot ask the window \"overview\" to close"
overview_hidden() { ! has_window '^overview$'; }
poll 100 overview_hidden || fail "the window \"overview\" did not close"
press "$dialog" Down
keys="$keys,Down"
sleep 0.5
overview_hidden || fail "a key brought the closed window \"overview\" back"
expect_picture "$keys" "a key after closing the overview"
capture_menu "$work/menu_closed_again.png"
"$FIND_PICTURE" "$work/menu_closed_again.png" "$work/menu_closed.png" > /dev/null ||
  fail "the menu entry \"Scene Overview\" is not unticked after closing the overview"
echo "ok: closing the overview unticked its menu entry"
press "$dialog" F2
poll 100 has_window '^overview$' || fail "F2 did not open the window \"overview\" again"
overview=$(find_window '^overview$')
expect_overview "$keys" "the overview opened again"

if [ -n "${QV_E2E_SCREENSHOT:-}" ]; then
  import -window root "$QV_E2E_SCREENSHOT" && echo "screenshot: $QV_E2E_SCREENSHOT"
fi

# --- Escape on the dialog ends everything. ------------------------------------------------------
press "$dialog" Escape
gone() { ! has_window '^(image|overview|Quorvista)$'; }
poll 100 gone || fail "a window is still open after Escape"
ended() { ! kill -0 "$app_pid" 2> /dev/null; }
poll 100 ended || fail "the program is still running"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: Escape closed every window and the program ended with status 0"
exit 0
