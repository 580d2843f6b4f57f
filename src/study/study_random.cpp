/*
 * Turns 64-bit engine output into mixed seeds, uniform and Gaussian numbers with its own
 * arithmetic, not the standard library's distributions, whose results differ between
 * implementations.
 */
#include "study/study_random.h"

#include <cmath>

std::uint64_t MixSeed(std::uint64_t value, std::uint64_t stream) {
  std::uint64_t z = value + stream * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double UniformUnit(std::mt19937_64& engine) {
  // 53 bits fit a double exactly, so the result lies in [0, 1).
  return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

double UniformBetween(std::mt19937_64& engine, double lo, double hi) {
  return lo + (hi - lo) * UniformUnit(engine);
}

void GaussianPair(std::mt19937_64& engine, double& first, double& second) {
  double x = 0.0;
  double y = 0.0;
  double s = 0.0;
  // Redraws until inside the unit circle, excluding zero, where the logarithm diverges.
  do {
    x = 2.0 * UniformUnit(engine) - 1.0;
    y = 2.0 * UniformUnit(engine) - 1.0;
    s = x * x + y * y;
  } while (s >= 1.0 || s == 0.0);
  const double scale = std::sqrt(-2.0 * std::log(s) / s);
  first = x * scale;
  second = y * scale;
}
