#!/usr/bin/env bash
# Installs what is missing, builds Quorvista and starts it. Extra arguments go to the program
# (for example --render out.png for the command line).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target quorvista -j "$(nproc)"
exec "$root/build/src/app/quorvista" "$@"
