#!/usr/bin/env bash
# Makes the pictures of the guide (docs/guide.md) with the command line, so that they stay true as
# the program changes. Every picture comes from a settings file written into a temporary folder
# (and the example calibration file examples/wide_camera.yml); the program runs in that folder, so
# a settings.cfg of the working folder plays no part. The same program makes the same files.
#
#   bash scripts/pictures.sh [OUT_DIR]      (default: docs/pictures)
#
# Files in OUT_DIR named like the guide's pictures (a_... to g_...) that this script no longer
# makes are removed.
#
# Environment:
#   QUORVISTA   the program to run (default build/src/app/quorvista, which is built with cmake
#               when it is missing)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/docs/pictures}
program=${QUORVISTA:-$root/build/src/app/quorvista}

if [[ ! -x "$program" ]]; then
  if [[ -n "${QUORVISTA:-}" ]]; then
    echo "pictures.sh: QUORVISTA='$QUORVISTA' is not a program" >&2
    exit 2
  fi
  echo "pictures.sh: building $program"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$root/build" --target quorvista -j 2
fi
program=$(realpath "$program")
mkdir -p "$out"
out=$(realpath "$out")

work=$(mktemp -d "${TMPDIR:-/tmp}/qv_pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT

# settings NAME OBJECT X Y Z PAN TILT FX FY CX CY K1 K2 P1 P2 WIDTH HEIGHT: writes NAME.cfg, the
# sixteen lines of a settings file in the program's own format.
settings() {
  local name=$1
  shift
  [[ $# -eq 16 ]] || { echo "pictures.sh: settings $name needs 16 values" >&2; exit 2; }
  printf '%d\n' "$1" > "$work/$name.cfg"
  shift
  for value in "${@:1:13}"; do printf '%f\n' "$value"; done >> "$work/$name.cfg"
  printf '%d\n%d\n' "${14}" "${15}" >> "$work/$name.cfg"
}

# quorvista ARGS...: the program in the temporary folder; says which picture failed.
quorvista() {
  (cd "$work" && "$program" "$@") || { echo "pictures.sh: failed: quorvista $*" >&2; exit 1; }
}

made=()
# The files an output option names in $out, for the list printed at the end.
note() { made+=("$@"); }

# repeat KEY N: the key N times, as a list for --keys.
repeat() {
  local list=""
  for ((i = 0; i < $2; i++)); do list+=",$1"; done
  echo "${list#,}"
}

# The start camera (0.5, -1, 1.5), pan 0, tilt -40, fx = fy = 300, 640 x 480, and a lens.
#                obj  X    Y    Z   pan tilt   fx  fy  cx  cy   k1    k2 p1 p2  W   H
settings lines    0   0.5 -1.0 1.5  0  -40    300 300 320 240  0     0  0  0  640 480
settings box      2   0.5 -1.0 1.5  0  -40    300 300 320 240  0     0  0  0  640 480
settings barrel   2   0.5 -1.0 1.5  0  -40    300 300 320 240 -0.15  0.02 0 0 640 480
settings pincush  2   0.5 -1.0 1.5  0  -40    300 300 320 240  0.1   0  0  0  640 480
settings fold     2   0.5 -1.0 1.5  0  -40    300 300 320 240 -0.25  0  0  0  640 480
# The overview's observer for a closer look at the camera: from the left, lower, nearer.
near_observer=-70,20,4.5
# The lens pictures at half their default size: the guide shows them small.
lens_size=480x360

# (a) A vanishing point: the two parallel lines with the camera tilted up ten degrees, so that the
# point where they meet comes into the picture; then six steps sideways (it stays), then eight
# degrees to the right (it moves).
tilt_up=$(repeat Ctrl+Up 10)
quorvista --settings lines.cfg --keys "$tilt_up" --render "$out/a_vanishing_start.png" \
  --overview "$out/a_vanishing_overview.png"
quorvista --settings lines.cfg --keys "$tilt_up,$(repeat Shift+Right 6)" \
  --render "$out/a_vanishing_stepped.png"
quorvista --settings lines.cfg --keys "$tilt_up,$(repeat Right 8)" \
  --render "$out/a_vanishing_turned.png"
note a_vanishing_start.png a_vanishing_overview.png a_vanishing_stepped.png a_vanishing_turned.png

# (b) The near plane: down to half the box's height, level, and forward: outside the box, then
# through its front face.
level="$(repeat PageDown 20),$(repeat Ctrl+Up 40)"
quorvista --settings box.cfg --keys "$level,$(repeat Up 12)" --world-labels \
  --render "$out/b_box_outside.png"
quorvista --settings box.cfg --keys "$level,$(repeat Up 22)" --world-labels \
  --render "$out/b_box_inside.png" --overview "$out/b_box_inside_overview.png" \
  --observer "$near_observer"
note b_box_outside.png b_box_inside.png b_box_inside_overview.png

# (c) Barrel and pincushion, twelve steps nearer the box so that its edges come near the border:
# the chords between the distorted ends, the curves the lens really draws with the pinhole's
# picture (the ghost) under them, and the lens window of each.
near=$(repeat Up 12)
quorvista --settings barrel.cfg --keys "$near" --render "$out/c_barrel_chords.png"
quorvista --settings barrel.cfg --keys "$near" --curved --ghost --render "$out/c_barrel_curved.png" \
  --lens "$out/c_barrel_lens.png" --lens-size "$lens_size"
quorvista --settings pincush.cfg --keys "$near" --curved --ghost \
  --render "$out/c_pincushion_curved.png" --lens "$out/c_pincushion_lens.png" \
  --lens-size "$lens_size"
note c_barrel_chords.png c_barrel_curved.png c_barrel_lens.png c_pincushion_curved.png \
  c_pincushion_lens.png

# (d) A lens that folds: k1 = -0.25 at fx = 300 folds inside the 640 x 480 image.
quorvista --settings fold.cfg --keys "$near" --curved --ghost --render "$out/d_fold_image.png"
quorvista --settings fold.cfg --overview "$out/d_fold_overview.png" --observer "$near_observer" \
  --lens "$out/d_fold_lens.png"
note d_fold_image.png d_fold_overview.png d_fold_lens.png

# (e) A real camera's calibration file with a k3, read as the four-term lens model, which leaves
# it out; the note the program prints about it is kept beside the pictures.
cp "$root/examples/wide_camera.yml" "$work/wide_camera.yml"
(cd "$work" && "$program" --settings box.cfg --camera wide_camera.yml --camera-model brown4 \
  --curved --ghost \
  --render "$out/e_camera_image.png" --lens "$out/e_camera_lens.png" --lens-size "$lens_size" \
  2> "$work/note.txt") ||
  { echo "pictures.sh: failed: the example calibration file" >&2; cat "$work/note.txt" >&2; exit 1; }
sed 's/^quorvista: //' "$work/note.txt" > "$out/e_camera_note.txt"
note e_camera_image.png e_camera_lens.png e_camera_note.txt

# (f) A fisheye sees behind itself: the camera in the middle of the box, level with a slight tilt
# down; first a pinhole, then the equidistant fisheye at the same focal length (183 degrees across),
# then at fx = fy = 120, where it sees every corner of the box, the four behind it included.
settings inside   2   0.5  0.5 0.5  0  -10    200 200 320 240  0     0  0  0  640 480
settings inside120 2  0.5  0.5 0.5  0  -10    120 120 320 240  0     0  0  0  640 480
quorvista --settings inside.cfg --render "$out/f_inside_pinhole.png"
quorvista --settings inside.cfg --lens-model fisheye:0,0,0,0 --render "$out/f_inside_fisheye.png" \
  --overview "$out/f_inside_overview.png" --observer "$near_observer" \
  --lens "$out/f_inside_lens.png" --lens-size "$lens_size"
quorvista --settings inside120.cfg --lens-model fisheye:0,0,0,0 --world-labels \
  --render "$out/f_whole_box.png" --lens "$out/f_whole_box_lens.png" --lens-size "$lens_size"
note f_inside_pinhole.png f_inside_fisheye.png f_inside_overview.png f_inside_lens.png \
  f_whole_box.png f_whole_box_lens.png

# (g) One lens in another's terms: the equidistant fisheye of the start camera fitted as OpenCV's
# model with 5 terms over the whole image and up to 60 degrees off the axis, and with 8 terms; the
# fits' error maps, the fitted cameras saved and compared with the fisheye over the whole image;
# the undistorted picture at balance 0 and 1 and, in the lens picture, what balance 0.5 keeps. The
# reports' figures go into g_fit_figures.txt, which the guide quotes.
fisheye=(--settings box.cfg --lens-model fisheye:0,0,0,0)
quorvista "${fisheye[@]}" --fit-lens opencv:5 --fit-report fit5.json --lens "$out/g_fit5_whole.png"
quorvista "${fisheye[@]}" --fit-lens opencv:5 --fit-angle 60 --fit-report fit5_60.json \
  --save-camera fit5_60.yml --lens "$out/g_fit5_60deg.png"
quorvista "${fisheye[@]}" --fit-lens opencv:8 --fit-report fit8.json --save-camera fit8.yml \
  --lens "$out/g_fit8_whole.png"
quorvista "${fisheye[@]}" --compare fit8.yml --compare-report compare8.json
quorvista "${fisheye[@]}" --compare fit5_60.yml --compare-report compare5_60.json \
  --lens "$out/g_compare_fit5_60deg.png"
quorvista "${fisheye[@]}" --undistorted "$out/g_undistorted_balance0.png"
quorvista "${fisheye[@]}" --balance 1 --undistorted "$out/g_undistorted_balance1.png"
quorvista "${fisheye[@]}" --balance 0.5 --lens "$out/g_kept_balance05.png"
# value REPORT NAME: a top-level member of a JSON report as it is written; number REPORT NAME: a
# number as three significant digits and " px" ("none" for null); percent REPORT NAME: a fraction
# as a percentage with one decimal.
value() {
  local text
  text=$(sed -n "s/^  \"$2\": \([^,]*\),\{0,1\}\$/\1/p" "$work/$1")
  [[ -n "$text" ]] || { echo "pictures.sh: no $2 in $1" >&2; exit 1; }
  echo "$text"
}
number() {
  local text
  text=$(value "$1" "$2") || exit 1
  if [[ "$text" == null ]]; then echo none; else awk -v x="$text" 'BEGIN { printf "%.3g px", x }'; fi
}
percent() {
  local text
  text=$(value "$1" "$2") || exit 1
  awk -v x="$text" 'BEGIN { printf "%.1f%%", 100 * x }'
}
fit_line() {
  local rms max within points misses
  rms=$(number "$2" rms) && max=$(number "$2" max) && within=$(percent "$2" within_1px) &&
    points=$(value "$2" grid_points) && misses=$(value "$2" misses) || exit 1
  echo "$1: rms $rms, largest $max, within 1 px $within of $points grid pixels, $misses missed"
}
compare_line() {
  local rms max corners
  rms=$(number "$2" rms) && max=$(number "$2" max) && corners=$(number "$2" corner_max) || exit 1
  echo "$1: rms $rms, largest $max, at the corners $corners"
}
{
  fit_line "opencv:5 over the whole image" fit5.json
  fit_line "opencv:5 up to 60 degrees" fit5_60.json
  fit_line "opencv:8 over the whole image" fit8.json
  compare_line "compared with the opencv:8 file" compare8.json
  compare_line "compared with the 60-degree opencv:5 file" compare5_60.json
} > "$out/g_fit_figures.txt"
note g_fit5_whole.png g_fit5_60deg.png g_fit8_whole.png g_compare_fit5_60deg.png \
  g_undistorted_balance0.png g_undistorted_balance1.png g_kept_balance05.png g_fit_figures.txt

# A picture of an earlier version of this script that it no longer makes would mislead: remove it.
for file in "$out"/[a-g]_*; do
  [[ -e "$file" ]] || continue
  name=$(basename "$file")
  if [[ " ${made[*]} " != *" $name "* ]]; then
    rm -f "$file"
    echo "pictures.sh: removed $name, which is no longer made"
  fi
done

echo "pictures.sh: ${#made[@]} files in $out:"
printf '  %s\n' "${made[@]}"
