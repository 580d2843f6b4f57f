#pragma once
// The random numbers of a calibration study, written out here so that a seed gives the same
// numbers on every build of the program.
//
// The engine is std::mt19937_64, whose output sequence the C++ standard fixes exactly. The
// distributions of the standard library are not fixed (std::normal_distribution and
// std::uniform_real_distribution may differ between libstdc++, libc++ and MSVC, and between
// releases), so none is used: a uniform number takes the top 53 bits of one output, and a pair of
// Gaussian numbers comes from Marsaglia's polar method, which needs only sqrt (exactly rounded by
// IEEE 754) and log (glibc's, the same on every Debian 12 machine).
#include <cstdint>
#include <random>

// SplitMix64's finaliser of value + stream * golden ratio: turns nearby seeds (seed, seed + 1, ...)
// and the different streams of one study (placement, noise) into unrelated engine seeds.
std::uint64_t MixSeed(std::uint64_t value, std::uint64_t stream);

// Uniform on [0, 1): the top 53 bits of one output, times 2^-53.
double UniformUnit(std::mt19937_64& engine);

// Uniform on [lo, hi): lo + (hi - lo) * UniformUnit.
double UniformBetween(std::mt19937_64& engine, double lo, double hi);

// Two independent standard normal numbers (Marsaglia's polar method: points of the square
// [-1, 1)^2 are drawn until one lies strictly inside the unit circle and not at its centre).
void GaussianPair(std::mt19937_64& engine, double& first, double& second);
