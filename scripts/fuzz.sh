#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ and runs each one for a bounded time, on a copy of
# its seed corpus in a temporary folder (the repository is left as it was). Prints per target the
# number of inputs executed, and exits non-zero when any target finds something (crash, sanitizer
# report, failed check, timeout, memory blow-up) or cannot be built or run.
#
# Environment:
#   QV_FUZZ_SECONDS   seconds per target (default 60)
#   QV_FUZZ_TARGETS   targets to run, separated by spaces
#                     (default: settings_load command_line number_text draw calibration_load
#                     model_load)
#   QV_FUZZ_JOBS      parallel build jobs (default 2)
#   QV_FUZZ_KEEP      1: keep the temporary folder (corpus, logs) even when nothing was found
# A finding keeps its temporary folder; the log names the input that triggered it (crash-*,
# timeout-*, oom-*), which reproduces with: build-fuzz/fuzz/fuzz_<target> <file>
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"
seconds=${QV_FUZZ_SECONDS:-60}
targets=${QV_FUZZ_TARGETS:-"settings_load command_line number_text draw calibration_load model_load"}
jobs=${QV_FUZZ_JOBS:-2}

if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: QV_FUZZ_SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

# Longest time one input may take, in seconds: a drawing of at most 64 x 64 pixels or a parse
# takes well under a millisecond; the command line may draw and write a full-size PNG.
timeout_for() {
  case "$1" in
    command_line) echo 30 ;;
    *) echo 5 ;;
  esac
}

# Longest input, in bytes: the settings reader also meets numbers thousands of characters long;
# the others keep libFuzzer's default.
max_len_for() {
  case "$1" in
    settings_load|calibration_load|model_load) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

executables=()
for t in $targets; do
  if [[ ! -d "$root/fuzz/corpus/$t" ]]; then
    echo "fuzz.sh: unknown target '$t' (no fuzz/corpus/$t)" >&2
    exit 2
  fi
  executables+=("fuzz_$t")
done

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQV_BUILD_FUZZ=ON \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${executables[@]}" -j "$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/qv_fuzz_run.XXXXXX")
failed=()
summary=()
for t in $targets; do
  dir="$work/$t"
  mkdir -p "$dir/corpus" "$dir/tmp"
  cp -R "$root/fuzz/corpus/$t/." "$dir/corpus/"
  options=(-max_total_time="$seconds" -timeout="$(timeout_for "$t")" -max_len="$(max_len_for "$t")"
           -rss_limit_mb=2560
           -print_final_stats=1 -artifact_prefix="$dir/")
  if [[ -f "$root/fuzz/$t.dict" ]]; then options+=(-dict="$root/fuzz/$t.dict"); fi
  echo "=== fuzz_$t: ${seconds} s"
  status=0
  # Run inside the target's own folder: the command line looks for settings.cfg in the working
  # folder, and every scratch file goes to TMPDIR.
  (cd "$dir" && TMPDIR="$dir/tmp" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" \
     UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:halt_on_error=1" \
     "$build/fuzz/fuzz_$t" "${options[@]}" "$dir/corpus" >"$dir/log" 2>&1) || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  runs=${runs:-unknown}
  artifacts=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' \
                -o -name 'oom-*' -o -name 'leak-*' \) | sort)
  # A slow unit is an input that once took longer than libFuzzer's report_slow_units (10 s). A
  # stall of the machine produces those too, so each is run again on its own: it is a finding only
  # when it is slow again. A true hang also ends the run as a timeout-* above.
  for slow in $(find "$dir" -maxdepth 1 -type f -name 'slow-unit-*' | sort); do
    ms=$(cd "$dir" && TMPDIR="$dir/tmp" "$build/fuzz/fuzz_$t" "$slow" 2>&1 |
           sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | tail -n 1)
    if [[ -z "$ms" || "$ms" -ge 10000 ]]; then
      artifacts+="${artifacts:+$'\n'}$slow"
    else
      echo "--- fuzz_$t: $(basename "$slow") was slow once, took $ms ms when run again: no finding"
    fi
  done
  if [[ $status -ne 0 || -n "$artifacts" ]]; then
    failed+=("$t")
    summary+=("fuzz_$t: FOUND A PROBLEM after $runs executions (exit $status)")
    echo "--- fuzz_$t: finding (exit status $status); log $dir/log"
    grep -E -A 30 'ERROR:|runtime error|fuzz check failed|deadly signal|Test unit written' \
      "$dir/log" | head -n 60 || tail -n 40 "$dir/log"
    for a in $artifacts; do echo "    input: $a"; done
  else
    summary+=("fuzz_$t: $runs executions, no finding")
  fi
done

echo "=== summary (${seconds} s per target)"
printf '  %s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: findings in: ${failed[*]}; inputs and logs kept in $work" >&2
  exit 1
fi
if [[ "${QV_FUZZ_KEEP:-0}" == 1 ]]; then
  echo "corpus and logs kept in $work"
else
  rm -rf "$work"
fi
