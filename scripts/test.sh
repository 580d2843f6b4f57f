#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice (a normal build with
# every warning an error, and a build with AddressSanitizer and UndefinedBehaviorSanitizer that
# stops at the first report), and runs each fuzz target for a bounded time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/deps.sh"

echo "== normal build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"

echo "== sanitizer build"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON \
  -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"

echo "== fuzzing"
"$root/scripts/fuzz.sh"

echo "== tests, normal build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

echo "== tests, AddressSanitizer and UndefinedBehaviorSanitizer"
# Leak checking stays on; the dialog tests and the end-to-end test name the leaks of the system
# libraries (Qt, fontconfig, X11, D-Bus) that are kept until exit.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs")
