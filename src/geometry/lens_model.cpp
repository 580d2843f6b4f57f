/*
 * Holds the table of lens models and answers questions about it: lookup by id or name, accepted
 * parameter counts, and the wording of parameter lists. CheckLensParameters builds on these,
 * testing the count first, then finiteness, then each model's ranges, and stops at the first
 * failure with a message. The table is constant, so no call depends on an earlier one.
 */
#include "geometry/lens_model.h"

#include <cmath>

#include "geometry/camera_model.h"

namespace {

// clang-format off
const LensModelInfo kLensModels[kLensModelCount] = {
    {LensModelId::kBrown4, "brown4",
     "Brown-Conrady, four terms (the program's default)",
     {4, 0, 0, 0, 0}, {"k1", "k2", "p1", "p2"}},
    {LensModelId::kOpenCV, "opencv",
     "OpenCV's full model: rational, thin prism, tilt",
     {4, 5, 8, 12, 14},
     {"k1", "k2", "p1", "p2", "k3", "k4", "k5", "k6", "s1", "s2", "s3", "s4", "tx", "ty"}},
    {LensModelId::kFisheye, "fisheye",
     "Kannala-Brandt fisheye (cv::fisheye, equidistant)",
     {4, 0, 0, 0, 0}, {"k1", "k2", "k3", "k4"}},
    {LensModelId::kOmni, "omni",
     "Mei's unified omnidirectional model (cv::omnidir)",
     {5, 0, 0, 0, 0}, {"xi", "k1", "k2", "p1", "p2"}},
    {LensModelId::kDoubleSphere, "ds",
     "double sphere (Usenko, Demmel, Cremers)",
     {2, 0, 0, 0, 0}, {"xi", "alpha"}},
    {LensModelId::kEucm, "eucm",
     "extended unified model (Khomutenko, Garcia, Martinet)",
     {2, 0, 0, 0, 0}, {"alpha", "beta"}},
    {LensModelId::kFov, "fov",
     "field of view (Devernay, Faugeras), w in radians",
     {1, 0, 0, 0, 0}, {"w"}},
};
// clang-format on

std::string Join(const LensModelInfo& info, int from, int to) {
  // Takes names from index from up to, but not including, to.
  std::string s;
  for (int i = from; i < to; ++i) {
    if (!s.empty()) s += ' ';
    s += info.parameterNames[i];
  }
  return s;
}

// Both ends are included, and NaN fails because its comparisons are false.
bool InRange(double value, double lo, double hi) { return value >= lo && value <= hi; }

}  // namespace

const LensModelInfo& LensModelInfoOf(LensModelId id) {
  const int i = static_cast<int>(id);
  // The id is used as an index, so the rows must stay in enumerator order. An id outside the table
  // falls back to row 0, brown4.
  return kLensModels[i >= 0 && i < kLensModelCount ? i : 0];
}

bool LensModelByName(const std::string& name, LensModelId& id) {
  for (const LensModelInfo& info : kLensModels) {
    if (name == info.name) {
      id = info.id;
      return true;
    }
  }
  return false;
}

bool TakesParameterCount(LensModelId id, int count) {
  const LensModelInfo& info = LensModelInfoOf(id);
  for (int c : info.counts) {
    // Zeros only pad the row, so a count of 0 must not match them.
    if (c != 0 && c == count) return true;
  }
  return false;
}

std::string DescribeParameters(LensModelId id) {
  const LensModelInfo& info = LensModelInfoOf(id);
  if (id != LensModelId::kOpenCV) return Join(info, 0, info.counts[0]);
  // k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]]
  std::string s = Join(info, 0, 4);
  std::string closing;
  // Each optional group opens inside the previous one. At i = 2 the counts 5 and 8 add " [k4 k5
  // k6"; the four closing brackets are collected and appended at the end.
  for (int i = 1; i < 5; ++i) {
    s += " [" + Join(info, info.counts[i - 1], info.counts[i]);
    closing += ']';
  }
  return s + closing;
}

bool CheckLensParameters(LensModelId id, int count, const double* params, std::string& message) {
  const LensModelInfo& info = LensModelInfoOf(id);
  // Must come before the loop below, which uses count to index both params and parameterNames.
  if (!TakesParameterCount(id, count)) {
    message = std::string("the lens model ") + info.name + " takes " + DescribeParameters(id) +
              " (" + std::to_string(count) + " values given)";
    return false;
  }
  // The ranges below don't cover this alone: an infinite xi would pass omni's "at least 0".
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(params[i])) {
      message = std::string("the lens model ") + info.name + "'s " + info.parameterNames[i] +
                " is not a finite number";
      return false;
    }
  }
  // Returns false so that a case can set the message and leave in one statement.
  const auto refuse = [&message, &info](int i, const char* range) {
    message = std::string("the lens model ") + info.name + "'s " + info.parameterNames[i] +
              " must be " + range;
    return false;
  };
  switch (id) {
    case LensModelId::kOmni:
      if (!(params[0] >= 0.0)) return refuse(0, "at least 0");
      break;
    case LensModelId::kDoubleSphere:
      if (!InRange(params[0], -1.0, 1.0)) return refuse(0, "in [-1, 1]");
      if (!InRange(params[1], 0.0, 1.0)) return refuse(1, "in [0, 1]");
      break;
    case LensModelId::kEucm:
      if (!InRange(params[0], 0.0, 1.0)) return refuse(0, "in [0, 1]");
      if (!(params[1] > 0.0)) return refuse(1, "greater than 0");
      break;
    case LensModelId::kFov:
      // Written out because InRange would admit the upper end, and tan(w / 2) has its pole at w =
      // pi.
      if (!(params[0] >= 0.0 && params[0] < kPi)) return refuse(0, "in [0, pi) radians");
      break;
    // The remaining models have no limits beyond count and finiteness.
    default:
      break;
  }
  return true;
}
