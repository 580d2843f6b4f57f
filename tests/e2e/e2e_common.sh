# What the end-to-end scripts share, sourced by each after it has read its arguments:
#   - a skip (exit 77) when Xvfb, xdotool or import is missing;
#   - the leak suppressions of a sanitizer build;
#   - a scratch folder $work, removed at exit with the program ($app_pid) and the X server
#     ($xvfb_pid) if they still run;
#   - fail MESSAGE: prints it and the program's output, exit 1;
#   - poll TENTHS COMMAND...: runs COMMAND until it succeeds, for up to TENTHS tenths of a second;
#   - start_xvfb: a virtual X server of our own on a display number it picks itself, in DISPLAY;
#   - find_window NAME / has_window NAME: a visible window whose name matches the pattern;
#   - press WINDOW KEYS...: focuses the window and presses the keys.

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

# In a sanitizer build, what the X11 platform and D-Bus keep until exit is not our leak.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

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

poll() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 2400x1600x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  poll 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  echo "display $DISPLAY"
}

find_window() { xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1; }
has_window() { [ -n "$(find_window "$1")" ]; }

press() {
  local window=$1
  shift
  timeout 10 xdotool windowfocus --sync "$window" || fail "cannot focus window $window"
  timeout 30 xdotool key --delay 60 "$@" || fail "cannot press $*"
}
