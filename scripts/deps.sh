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
  libceres-dev nlohmann-json3-dev
  python3-opencv python3-yaml  # independent readers of the camera files the program writes
  dpkg-dev fakeroot lintian desktop-file-utils appstream groff-base man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages are installed"
else
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libceres-dev brings ATLAS, which then becomes the system's BLAS and LAPACK. OpenCV's
# calibration runs on them, and ATLAS's results depend on how many threads it was given: the
# study would no longer give the same figures for the same seed. The reference BLAS and LAPACK
# give the same bits every time, so they stay the ones in use.
arch_dir="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"
arch="$(basename "$arch_dir")"
for lib in blas lapack; do
  for name in "lib$lib.so.3" "lib$lib.so"; do
    target="$arch_dir/$lib/$name"
    if [ -e "$target" ] && update-alternatives --query "$name-$arch" >/dev/null 2>&1; then
      current="$(update-alternatives --query "$name-$arch" | sed -n 's/^Value: //p')"
      if [ "$current" != "$target" ]; then
        $sudo update-alternatives --set "$name-$arch" "$target"
      fi
    fi
  done
done
