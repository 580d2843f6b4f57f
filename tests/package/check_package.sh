#!/usr/bin/env bash
# Checks the Debian package the way a distribution would before shipping it:
#   - lintian finds no error and no warning (a tag kept on purpose is overridden, with its
#     reason, in packaging/lintian-overrides);
#   - the control data has a computed Depends line (without tinyobjloader, which the program
#     does not use) and the file name follows Debian's quorvista_<version>_<arch>.deb;
#   - every file is owned by root with the usual permissions, and each expected file is there;
#   - desktop-file-validate accepts the menu entry, appstreamcli the AppStream metadata, and
#     groff renders the manual page without a warning;
#   - the program unpacked from the package runs without a display: --version prints the
#     program's name and version, and --render in an empty folder writes a 640 x 480 8-bit grey
#     PNG (the start-up picture, as no settings.cfg is there).
# Usage:
#   bash tests/package/check_package.sh [PACKAGE.deb]
# Without an argument the package is built first with scripts/package.sh. Exits 0 when every
# check passes, otherwise 1 with one line "check_package: FAILED: ..." saying what failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

fail() {
  echo "check_package: FAILED: $*" >&2
  exit 1
}
step() { echo "== $*"; }

for tool in dpkg-deb lintian desktop-file-validate appstreamcli groff identify; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (run scripts/deps.sh)"
done

if [ $# -gt 1 ]; then
  fail "usage: $0 [PACKAGE.deb]"
elif [ $# -eq 1 ]; then
  deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
else
  bash "$root/scripts/package.sh" || fail "scripts/package.sh could not build the package"
  deb="$(ls "$root"/build-pkg/quorvista_*.deb 2>/dev/null | head -n 1)"
fi
[ -f "$deb" ] || fail "no package file '$deb'"
echo "check_package: $deb"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# ---------------------------------------------------------------------------------------------
step "control data (dpkg-deb -I)"
dpkg-deb -I "$deb" || fail "dpkg-deb cannot read $deb"
package="$(dpkg-deb -f "$deb" Package)"
version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
depends="$(dpkg-deb -f "$deb" Depends)"
[ "$package" = quorvista ] || fail "package name is '$package', not quorvista"
[ "$(basename "$deb")" = "${package}_${version}_${arch}.deb" ] ||
  fail "file name $(basename "$deb") is not ${package}_${version}_${arch}.deb"
[ -n "$depends" ] || fail "the package has no Depends line"
# dpkg-shlibdeps names the libraries the program links; without it these would be missing.
depends_names="$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/^ *//' -e 's/[ (].*//')"
for lib in libc6 libstdc++6 libqt5widgets5 libopencv-core406; do
  grep -Fqx "$lib" <<<"$depends_names" || fail "Depends does not name $lib: $depends"
done
# OBJ files are read by the program's own reader: no OBJ library is linked or needed.
if grep -q '^libtinyobjloader' <<<"$depends_names"; then
  fail "Depends names tinyobjloader, which the program does not use: $depends"
fi
echo "Depends: $depends"

# ---------------------------------------------------------------------------------------------
step "file list (dpkg-deb -c)"
listing="$(dpkg-deb -c "$deb")" || fail "dpkg-deb cannot list $deb"
echo "$listing"
# Columns: mode, owner/group, size, date, time, path.
bad_owner="$(awk '$2 != "root/root" {print $6}' <<<"$listing")"
[ -z "$bad_owner" ] || fail "not owned by root/root: $(echo $bad_owner)"
bad_mode="$(awk '
  $6 == "./usr/bin/quorvista" { if ($1 != "-rwxr-xr-x") print $6; next }
  /^d/ { if ($1 != "drwxr-xr-x") print $6; next }
  { if ($1 != "-rw-r--r--") print $6 }' <<<"$listing")"
[ -z "$bad_mode" ] || fail "unexpected permissions (0755 program and folders, 0644 data): $(echo $bad_mode)"

expected=(
  usr/bin/quorvista
  usr/share/applications/org.quorvista.Quorvista.desktop
  usr/share/metainfo/org.quorvista.Quorvista.metainfo.xml
  usr/share/man/man1/quorvista.1.gz
  usr/share/doc/quorvista/README.md
  usr/share/doc/quorvista/copyright
  usr/share/doc/quorvista/changelog.gz
  usr/share/lintian/overrides/quorvista
)
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/org.quorvista.Quorvista.png")
done
for path in "${expected[@]}"; do
  grep -q " \./$path\$" <<<"$listing" || fail "the package lacks /$path"
done

unpacked="$scratch/unpacked"
mkdir "$unpacked"
dpkg-deb -x "$deb" "$unpacked" || fail "dpkg-deb -x could not unpack $deb"

for size in "${sizes[@]}"; do
  icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/org.quorvista.Quorvista.png"
  got="$(identify -format '%m %w %h' "$icon" 2>&1)" || fail "identify cannot read the ${size}x${size} icon: $got"
  [ "$got" = "PNG $size $size" ] || fail "the ${size}x${size} icon is '$got', not 'PNG $size $size'"
done

# ---------------------------------------------------------------------------------------------
step "lintian"
set +e
lintian_out="$(lintian --allow-root --info --fail-on error,warning "$deb" 2>&1)"
lintian_status=$?
set -e
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
  fail "lintian reports errors (E:) for $(basename "$deb")"
elif grep -q '^W: ' <<<"$lintian_out"; then
  fail "lintian reports warnings (W:) for $(basename "$deb"); fix them or override them with a reason in packaging/lintian-overrides"
elif [ "$lintian_status" -ne 0 ]; then
  fail "lintian exited with status $lintian_status"
fi
echo "lintian: no error, no warning"

# ---------------------------------------------------------------------------------------------
step "desktop-file-validate"
desktop="$unpacked/usr/share/applications/org.quorvista.Quorvista.desktop"
set +e
desktop_out="$(desktop-file-validate "$desktop" 2>&1)"
desktop_status=$?
set -e
[ -z "$desktop_out" ] || echo "$desktop_out"
[ "$desktop_status" -eq 0 ] || fail "desktop-file-validate rejects the desktop entry"
if grep -Eq ': (error|warning): ' <<<"$desktop_out"; then
  fail "desktop-file-validate warns about the desktop entry"
fi
echo "desktop-file-validate: accepted"

# ---------------------------------------------------------------------------------------------
step "appstreamcli validate --no-net"
metainfo="$unpacked/usr/share/metainfo/org.quorvista.Quorvista.metainfo.xml"
# --strict: a warning fails too; only pedantic hints would pass.
appstreamcli validate --no-net --strict "$metainfo" ||
  fail "appstreamcli rejects the AppStream metadata"

# ---------------------------------------------------------------------------------------------
step "groff -man -ww -z"
manual="$unpacked/usr/share/man/man1/quorvista.1.gz"
gzip -t "$manual" || fail "the manual page is not a valid gzip file"
set +e
groff_err="$(gzip -dc "$manual" | groff -man -ww -z 2>&1 >/dev/null)"
groff_status=$?
set -e
if [ -n "$groff_err" ]; then
  echo "$groff_err"
  fail "groff warns about the manual page"
fi
[ "$groff_status" -eq 0 ] || fail "groff exited with status $groff_status on the manual page"
gzip -dc "$manual" | grep -q '^\.SH NAME' || fail "the manual page has no NAME section"
echo "groff: no warning"

# ---------------------------------------------------------------------------------------------
step "the unpacked program, without a display"
program="$unpacked/usr/bin/quorvista"
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

set +e
version_out="$("${headless[@]}" "$program" --version 2>&1)"
version_status=$?
set -e
echo "quorvista --version: $version_out"
[ "$version_status" -eq 0 ] || fail "quorvista --version exited with status $version_status"
[[ "$version_out" == "Quorvista, Version"* ]] ||
  fail "quorvista --version printed '$version_out', not 'Quorvista, Version ...'"

workdir="$scratch/render"
mkdir "$workdir"
set +e
render_out="$(cd "$workdir" && HOME="$workdir" "${headless[@]}" "$program" --render out.png 2>&1)"
render_status=$?
set -e
[ -z "$render_out" ] || echo "$render_out"
[ "$render_status" -eq 0 ] || fail "quorvista --render out.png exited with status $render_status"
[ -s "$workdir/out.png" ] || fail "quorvista --render out.png wrote no out.png"
picture="$(identify -format '%m %w %h %[colorspace] %[bit-depth]' "$workdir/out.png" 2>&1)" ||
  fail "identify cannot read the rendered out.png: $picture"
echo "quorvista --render out.png: $picture"
[ "$picture" = "PNG 640 480 Gray 8" ] ||
  fail "the rendered out.png is '$picture', not 'PNG 640 480 Gray 8'"

# The study window runs its calibrations in a child process that is the program itself: the
# installed program must answer that request (a tiny study of study_worker.h's exchange, version
# 2, brown4) with a complete reply.
set +e
worker_out="$(echo "study 2 2 0 3 3 0.1 1 1 0 300 300 320 240 0 0 0 0 640 480 brown4 0" |
  "${headless[@]}" "$program" --study-worker 2>&1)"
worker_status=$?
set -e
[ "$worker_status" -eq 0 ] || fail "quorvista --study-worker exited with status $worker_status"
grep -qx 'outcome done' <<<"$worker_out" && [ "$(tail -n 1 <<<"$worker_out")" = end ] ||
  fail "quorvista --study-worker gave no complete reply: $worker_out"
echo "quorvista --study-worker: a complete reply of $(wc -l <<<"$worker_out") lines"

echo "check_package: all checks passed for $(basename "$deb")"
