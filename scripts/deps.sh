#!/usr/bin/env bash
# Installs, with apt-get, every Debian 12 package that building, running and testing Quorvista
# needs and that is not installed yet. Run as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake g++ clang libclang-rt-14-dev
  qtbase5-dev libopencv-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick x11-utils libx11-dev
  e2fsprogs util-linux acl
  clang-format libyaml-cpp-dev libopencv-contrib-dev
  libtinyobjloader-dev  # only for the benchmarks: the parse that loading an OBJ file is held to
  dpkg-dev fakeroot lintian desktop-file-utils appstream groff-base man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages are installed"
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
