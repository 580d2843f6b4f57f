#pragma once
// Runs the registered benchmarks with interleaved repetitions and prints, besides the usual
// console table, one line per comparison: the median time of ours, of its baseline, and their
// ratio against the target. Medians over repetitions interleaved in one run hold on a noisy
// machine where absolute times drift between runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

struct Comparison {
  std::string title;
  std::string ours;      // benchmark name
  std::string baseline;  // benchmark name
  double target;         // largest acceptable ratio ours / baseline
};

// A figure a benchmark reports as a counter (the same in every repetition), printed after the
// comparisons: e.g. how far an undistortion lands from its pixel.
struct CounterLine {
  std::string title;
  std::string benchmark;  // benchmark name
  std::string counter;    // counter name
};

// Parses the benchmark flags (adding repetitions and interleaving unless given), runs every
// benchmark, prints the comparisons, then the counter lines (the median over repetitions of each),
// and returns 0 (1 when a benchmark is missing).
int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<Comparison>& comparisons,
                            const std::vector<CounterLine>& counters = {});
