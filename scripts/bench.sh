#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them: every benchmark with 21
# interleaved repetitions, then one line per comparison with its ratio and target. Run it on an
# otherwise idle machine; extra arguments go to Google Benchmark (e.g. --benchmark_filter=Key).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target quorvista_bench -j "$(nproc)"
QT_QPA_PLATFORM=offscreen exec "$root/build/bench/quorvista_bench" "$@"
