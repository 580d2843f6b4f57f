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
# was opened), and F2 opens it again. "Load Model..." in the context menu, with the file typed into
# its file dialog, makes both windows show `QUORVISTA --model FILE` of the same keys. Then Escape
# on the dialog must close every window and end the program with status 0. A second run starts from
# a settings.cfg with a lens that folds (k1 = -0.25): the context menu's "Curved Edges" and
# "Pinhole Ghost" (chosen by their underlined letters) must turn the window "image" into
# `QUORVISTA --curved --ghost --render` of the same camera, through keys too, and off again; F4
# opens the window "lens", which must show `QUORVISTA --lens` of that camera at its default size,
# and a key pressed in it walks the camera. "Lens Model..." in the context menu, with a fisheye
# typed into its window, makes the window "image" show `QUORVISTA --lens-model fisheye:... --render`
# of the same keys. Also checks the message printed without a display.
#
# Set QV_E2E_SCREENSHOT=FILE.png to keep a capture of the whole screen before Escape.
# Exit status: 0 passed, 1 failed, 77 a needed tool is missing.
set -u

QUORVISTA=$(realpath "$1")
FIND_PICTURE=$(realpath "$2")
CLOSE_WINDOW=$(realpath "$3")
EXAMPLES=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../examples")

source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e_common.sh"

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

# --- A virtual X server of our own. -------------------------------------------------------------
start_xvfb

# Starts the program in the folder run_dir (whose settings.cfg, if any, it reads as the command
# line run there does) and finds its windows "image" and "Quorvista".
start_program() {
  (cd "$run_dir" && exec "$QUORVISTA") > "$work/app.log" 2>&1 &
  app_pid=$!
  poll 200 has_window '^image$' || fail "the window \"image\" did not appear"
  poll 100 has_window '^Quorvista$' || fail "the dialog did not appear"
  image=$(find_window '^image$')
  dialog=$(find_window '^Quorvista$')
  # Nothing manages the windows here, so place the dialog below the image window: a capture of
  # the window "image" must not contain the dialog.
  eval "$(xdotool getwindowgeometry --shell "$image")"
  timeout 10 xdotool windowmove --sync "$dialog" 0 $((Y + HEIGHT + 40)) || fail "cannot move the dialog"
}

# Escape on the dialog must close every window and end the program with status 0.
end_with_escape() {
  press "$dialog" Escape
  gone() { ! has_window '^(image|overview|lens|Lens Model|Quorvista)$'; }
  poll 100 gone || fail "a window is still open after Escape"
  ended() { ! kill -0 "$app_pid" 2> /dev/null; }
  poll 100 ended || fail "the program is still running"
  wait "$app_pid"
  local status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# --- The program, in an empty folder (no settings.cfg). -----------------------------------------
run_dir="$work/run"
mkdir "$run_dir"
# Options of the window "image"'s drawing switches that the command line must be given too.
picture_options=()
start_program

# What the command line must add to draw what the program shows: the model loaded, if any.
model_args=()

# The picture in the window "image" must become the command line's picture for the keys so far.
expect_picture() {
  local keys=$1 label=$2
  local render=("$QUORVISTA" --render "$work/expected.png" "${picture_options[@]}" "${model_args[@]}")
  [ -n "$keys" ] && render+=(--keys "$keys")
  (cd "$run_dir" && "${render[@]}") || fail "$label: the command line could not render"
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
  local render=("$QUORVISTA" --overview "$work/expected_overview.png" "${model_args[@]}")
  [ -n "$keys" ] && render+=(--keys "$keys")
  (cd "$run_dir" && "${render[@]}") || fail "$label: the command line could not draw the overview"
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

# --- A model loaded through the context menu and its file dialog. ----------------------------------
cp "$EXAMPLES/house.obj" "$work/house.obj" || fail "cannot copy the example house.obj"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
timeout 10 xdotool windowfocus --sync "$dialog" || fail "cannot focus the dialog"
xdotool mousemove $((X + 12)) $((Y + HEIGHT - 12)) click 3 || fail "cannot right-click the dialog"
sleep 0.8
xdotool key d || fail "cannot choose \"Load Model...\""
chooser_open() { [ -n "$(xdotool search --onlyvisible --name '^Load Model$' 2> /dev/null)" ]; }
poll 100 chooser_open || fail "\"Load Model...\" did not open its file dialog"
chooser=$(xdotool search --onlyvisible --name '^Load Model$' | head -n 1)
timeout 10 xdotool windowfocus --sync "$chooser" || fail "cannot focus the file dialog"
xdotool type --delay 20 "$work/house.obj" && xdotool key Return || fail "cannot type the file name"
model_args=(--model "$work/house.obj")
expect_picture "$keys" "the picture after Load Model..."
expect_overview "$keys" "the overview after Load Model..."

if [ -n "${QV_E2E_SCREENSHOT:-}" ]; then
  import -window root "$QV_E2E_SCREENSHOT" && echo "screenshot: $QV_E2E_SCREENSHOT"
fi

# --- Escape on the dialog ends everything. ------------------------------------------------------
end_with_escape
echo "ok: Escape closed every window and the program ended with status 0"

# --- A lens that folds, from a settings file: "Curved Edges" and "Pinhole Ghost". ---------------
# The start camera looking at the box, with k1 = -0.25: at fx = 300 this lens folds inside the
# 640 x 480 image, and its long edges bend visibly.
run_dir="$work/lens"
mkdir "$run_dir"
printf '%s\n' 2 0.500000 -1.000000 1.500000 0.000000 -40.000000 300.000000 300.000000 \
  320.000000 240.000000 -0.250000 0.000000 0.000000 0.000000 640 480 > "$run_dir/settings.cfg"
picture_options=()
model_args=()
start_program
expect_picture "" "a folding lens read from settings.cfg"

# The curved picture must differ from the straight one, or the comparison below proves nothing.
(cd "$run_dir" && "$QUORVISTA" --render "$work/straight.png" && "$QUORVISTA" --curved --render "$work/curved.png") ||
  fail "the command line could not render the straight and the curved picture"
cmp -s "$work/straight.png" "$work/curved.png" && fail "--curved draws the same picture as without it"

# An entry of the dialog's context menu chosen by its underlined letter.
choose_menu_entry() {
  local letter=$1
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  timeout 10 xdotool windowfocus --sync "$dialog" || fail "cannot focus the dialog"
  xdotool mousemove $((X + 12)) $((Y + HEIGHT - 12)) click 3 || fail "cannot right-click the dialog"
  sleep 0.8
  xdotool key "$letter" || fail "cannot choose the menu entry '$letter'"
}
choose_menu_entry u # C&urved Edges
picture_options=(--curved)
expect_picture "" "the menu's \"Curved Edges\" on the window image"
(cd "$run_dir" && "$QUORVISTA" --curved --ghost --render "$work/ghost.png") ||
  fail "the command line could not render the ghost"
cmp -s "$work/curved.png" "$work/ghost.png" && fail "--ghost draws the same picture as without it"
choose_menu_entry g # Pinhole &Ghost
picture_options=(--curved --ghost)
expect_picture "" "the menu's \"Pinhole Ghost\" under the curved edges"
press "$image" Up Left
keys="Up,Left"
expect_picture "$keys" "keys with curved edges and the ghost"
choose_menu_entry u
picture_options=(--ghost)
expect_picture "$keys" "\"Curved Edges\" again turns the curves off"

# --- The window "lens" (F4): the command line's --lens of the same camera, at the default size (the
# --- image's 640 x 480 fits 1024 x 768 as it is); keys pressed in it walk the camera. It opens
# --- where it covers no other open picture, the overview opened first.
press "$dialog" F2
poll 100 has_window '^overview$' || fail "F2 did not open the window \"overview\" in the second run"
overview=$(find_window '^overview$')
press "$dialog" F4
poll 100 has_window '^lens$' || fail "F4 did not open the window \"lens\""
lens=$(find_window '^lens$')
overlaps() {
  local a b
  a=$(xdotool getwindowgeometry --shell "$1") && b=$(xdotool getwindowgeometry --shell "$2") || return 1
  local ax ay aw ah bx by bw bh
  eval "$a"; ax=$X ay=$Y aw=$WIDTH ah=$HEIGHT
  eval "$b"; bx=$X by=$Y bw=$WIDTH bh=$HEIGHT
  [ "$ax" -lt $((bx + bw)) ] && [ "$bx" -lt $((ax + aw)) ] && [ "$ay" -lt $((by + bh)) ] &&
    [ "$by" -lt $((ay + ah)) ]
}
apart() { ! overlaps "$lens" "$overview"; }
poll 100 apart || fail "the window \"lens\" opened on top of the window \"overview\""
(cd "$run_dir" && "$QUORVISTA" --lens "$work/expected_lens.png") || fail "the command line could not draw the lens"
[ "$(identify -format '%wx%h' "$work/expected_lens.png")" = "640x480" ] ||
  fail "--lens drew $(identify -format '%wx%h' "$work/expected_lens.png"), not 640x480"
check_lens() {
  import -window "$lens" "$work/capture_lens.png" 2> /dev/null &&
    "$FIND_PICTURE" "$work/capture_lens.png" "$work/expected_lens.png" > "$work/match.txt"
}
poll 100 check_lens || fail "the window \"lens\" shows another picture ($(cat "$work/match.txt"))"
eval "$(xdotool getwindowgeometry --shell "$lens")"
[ "${WIDTH}x${HEIGHT}" = "640x480" ] || fail "the window \"lens\" is ${WIDTH}x${HEIGHT}, not 640x480"
echo "ok: F4 opened the window lens with --lens's picture ($(cat "$work/match.txt"); window ${WIDTH}x${HEIGHT})"
press "$lens" Down
keys="$keys,Down"
expect_picture "$keys" "a key pressed in the window lens"

# --- "Lens Model..." sets a fisheye, typed as a user types it: the first letters of its line in
# --- the list, Tab to each box, Enter; the window "image" must become `--lens-model ... --render`.
fisheye="fisheye:0.05,-0.01,0.002,0"
(cd "$run_dir" && "$QUORVISTA" --render "$work/brown4.png" "${picture_options[@]}" --keys "$keys" &&
  "$QUORVISTA" --render "$work/fisheye.png" "${picture_options[@]}" --keys "$keys" --lens-model "$fisheye") ||
  fail "the command line could not render the fisheye"
cmp -s "$work/brown4.png" "$work/fisheye.png" && fail "--lens-model $fisheye draws the same picture as without it"
choose_menu_entry e # L&ens Model...
poll 100 has_window '^Lens Model$' || fail "\"Lens Model...\" did not open the window \"Lens Model\""
lens_model=$(find_window '^Lens Model$')
timeout 10 xdotool windowfocus --sync "$lens_model" || fail "cannot focus the window \"Lens Model\""
xdotool type --delay 60 fi || fail "cannot choose the fisheye"
for value in 0.05 -0.01 0.002 0; do
  xdotool key Tab ctrl+a && xdotool type --delay 20 -- "$value" || fail "cannot type $value"
done
xdotool key Return || fail "cannot press Enter in the window \"Lens Model\""
picture_options+=(--lens-model "$fisheye")
expect_picture "$keys" "a fisheye set through \"Lens Model...\""
press "$image" Up
keys="$keys,Up"
expect_picture "$keys" "a key under the fisheye"

end_with_escape
echo "ok: the second run ended with status 0"
exit 0
