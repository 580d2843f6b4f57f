#!/bin/bash
# End-to-end test of the window "undistorted" under a fisheye lens, with real key presses.
#
#   run_e2e_undistorted.sh QUORVISTA FIND_PICTURE
#
# Starts its own virtual X server and runs QUORVISTA in a folder whose settings.cfg holds the start
# camera looking at the box through a fisheye (the lens model's lines after the sixteen values).
# F6 on the dialog opens the window "undistorted", whose picture must be `QUORVISTA --undistorted`
# of the same settings at the default balance 0, pixel for pixel (FIND_PICTURE locates the picture
# inside the captured window, above the line that says the balance). ] pressed twice in it raises
# the balance to 0.2: the picture must become `--undistorted --balance 0.2`; navigation keys
# pressed in it walk the camera, and the picture follows. F6 again closes it, and
# Escape on the dialog ends the program with status 0.
#
# Exit status: 0 passed, 1 failed, 77 a needed tool is missing.
set -u

QUORVISTA=$(realpath "$1")
FIND_PICTURE=$(realpath "$2")

source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e_common.sh"

# --- The settings: the start camera looking at the box, through a fisheye. ----------------------
run_dir="$work/run"
mkdir "$run_dir"
printf '%s\n' 2 0.500000 -1.000000 1.500000 0.000000 -40.000000 300.000000 300.000000 \
  320.000000 240.000000 0.000000 0.000000 0.000000 0.000000 640 480 \
  fisheye 0.05 -0.01 0.002 0 > "$run_dir/settings.cfg"

# The command line in the run folder, which reads its settings.cfg as the program does.
cli() { (cd "$run_dir" && "$QUORVISTA" "$@"); }

# The fisheye must matter, or the comparisons below prove nothing: without the model's lines the
# undistorted picture is another one, and so is it at another balance.
head -n 16 "$run_dir/settings.cfg" > "$work/pinhole.cfg"
cli --undistorted "$work/balance0.png" && cli --undistorted "$work/balance2.png" --balance 0.2 &&
  cli --settings "$work/pinhole.cfg" --undistorted "$work/pinhole.png" ||
  fail "the command line could not draw the undistorted pictures"
cmp -s "$work/balance0.png" "$work/pinhole.png" &&
  fail "the fisheye of settings.cfg draws the same undistorted picture as the pinhole"
cmp -s "$work/balance0.png" "$work/balance2.png" &&
  fail "--balance 0.2 draws the same undistorted picture as balance 0"

# --- A virtual X server of our own. -------------------------------------------------------------
start_xvfb


(cd "$run_dir" && exec "$QUORVISTA") > "$work/app.log" 2>&1 &
app_pid=$!
poll 200 has_window '^image$' || fail "the window \"image\" did not appear"
poll 100 has_window '^Quorvista$' || fail "the dialog did not appear"
image=$(find_window '^image$')
dialog=$(find_window '^Quorvista$')
# Nothing manages the windows here, so place the dialog below the image window: it must not
# cover the window "undistorted", which opens apart from the window "image".
eval "$(xdotool getwindowgeometry --shell "$image")"
timeout 10 xdotool windowmove --sync "$dialog" 0 $((Y + HEIGHT + 40)) || fail "cannot move the dialog"

press "$dialog" F6
poll 100 has_window '^undistorted$' || fail "F6 did not open the window \"undistorted\""
undistorted=$(find_window '^undistorted$')

# The window "undistorted" must show the command line's undistorted picture ARGS... of the
# settings: the picture itself, with the line that says the balance beneath it.
expect_undistorted() {
  local label=$1
  shift
  cli --undistorted "$work/expected.png" "$@" || fail "$label: the command line could not draw"
  check() {
    import -window "$undistorted" "$work/capture.png" 2> /dev/null &&
      "$FIND_PICTURE" "$work/capture.png" "$work/expected.png" > "$work/match.txt"
  }
  poll 100 check || fail "$label: the window shows another picture ($(cat "$work/match.txt"))"
  local size
  size=$(identify -format '%w %h' "$work/expected.png")
  eval "$(xdotool getwindowgeometry --shell "$undistorted")"
  [ "$WIDTH" = "${size% *}" ] && [ "$HEIGHT" -gt "${size#* }" ] ||
    fail "$label: the window \"undistorted\" is ${WIDTH}x${HEIGHT}, the picture ${size/ /x}"
  echo "ok: $label ($(cat "$work/match.txt"); window ${WIDTH}x${HEIGHT})"
}

expect_undistorted "F6 opened the window undistorted at balance 0"
press "$undistorted" bracketright bracketright
expect_undistorted "] twice: balance 0.2" --balance 0.2
# Up walks 0.05 along +y (pan 0), Page Up raises 0.05: the camera at (0.5, -0.95, 1.55), which a
# settings file gives the command line (its --keys does not shape --undistorted).
press "$undistorted" Up Prior
sed '3s/.*/-0.950000/; 4s/.*/1.550000/' "$run_dir/settings.cfg" > "$work/walked.cfg"
cli --settings "$work/walked.cfg" --undistorted "$work/walked.png" --balance 0.2 ||
  fail "the command line could not draw the walked camera"
cmp -s "$work/walked.png" "$work/balance2.png" && fail "the walked camera draws the same picture"
expect_undistorted "keys in the window undistorted walk the camera" --balance 0.2 \
  --settings "$work/walked.cfg"

press "$dialog" F6
closed() { ! has_window '^undistorted$'; }
poll 100 closed || fail "F6 again did not close the window \"undistorted\""
echo "ok: F6 again closed the window undistorted"

# --- Escape on the dialog ends everything. ------------------------------------------------------
press "$dialog" Escape
gone() { ! has_window '^(image|undistorted|Quorvista)$'; }
poll 100 gone || fail "a window is still open after Escape"
ended() { ! kill -0 "$app_pid" 2> /dev/null; }
poll 100 ended || fail "the program is still running"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: Escape ended the program with status 0"
exit 0
