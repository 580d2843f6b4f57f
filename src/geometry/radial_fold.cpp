#include "geometry/radial_fold.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// The power of two that brings k1 and sqrt(k2) near 1: the exponent m of s = 2^m t for which the
// scaled coefficients 5 k2 4^m and 1.5 k1 2^m stay below 8 in magnitude and the larger is at
// least about 1/2, so that nothing overflows and nothing important underflows.
int FoldScale(double k1, double k2) {
  int e = INT_MIN;
  if (k1 != 0.0) e = std::ilogb(k1);
  if (k2 != 0.0) {
    const int e2 = std::ilogb(k2);
    e = std::max(e, e2 >= 0 ? (e2 + 1) / 2 : -((-e2) / 2));
  }
  if (e == INT_MIN) return 0;
  return std::clamp(-e, -1100, 1100);
}

// r = sqrt(t 2^m), with the square root taken before the scale is undone so that an r near the
// ends of the double range does not overflow or underflow through s = r^2.
double UnscaledRadius(double t, int m) {
  int half = m;
  if (half % 2 != 0) {
    t *= 2.0;
    half -= 1;
  }
  return std::ldexp(std::sqrt(t), half / 2);
}

// The positive r, in increasing order, at which 1 + 3 k1 r^2 + 5 k2 r^4 changes sign; their
// number (0, 1 or 2).
int SignChanges(double k1, double k2, double (&radii)[2]) {
  if (!std::isfinite(k1) || !std::isfinite(k2)) return 0;
  // 5 k2 s^2 + 3 k1 s + 1 = 0 with s = 2^m t:  a t^2 + 2 b t + 1 = 0.
  const int m = FoldScale(k1, k2);
  const double a = 5.0 * std::ldexp(k2, 2 * m);
  const double b = 1.5 * std::ldexp(k1, m);
  double roots[2] = {0.0, 0.0};
  int count = 0;
  if (a == 0.0) {
    if (!(b < 0.0)) return 0;  // 1 + 2 b t stays positive
    roots[count++] = -1.0 / (2.0 * b);
  } else {
    const double discriminant = b * b - a;
    if (!(discriminant > 0.0)) return 0;  // no real root, or a double root (no sign change)
    // q and b have the same sign, so their sum does not cancel; the roots are q / a and 1 / q.
    const double q = -(b + std::copysign(std::sqrt(discriminant), b));
    for (const double root : {q / a, 1.0 / q}) {
      if (root > 0.0 && std::isfinite(root)) roots[count++] = root;
    }
    if (count == 2 && roots[1] < roots[0]) std::swap(roots[0], roots[1]);
  }
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const double r = UnscaledRadius(roots[i], m);
    if (!(r > 0.0) || !std::isfinite(r)) break;  // beyond the double range: no fold after it
    radii[found++] = r;
  }
  return found;
}

// The largest number of steps FirstBranchRadius takes: Newton's steps converge in a few, and
// bisection alone halves the bracket to a double's precision in fewer than 1100.
constexpr int kMaxRadiusSteps = 1200;

// dr_d/dr = 1 + 3 k1 r^2 + 5 k2 r^4.
double RadialSlope(double k1, double k2, double r) {
  const double s = r * r;
  return (3.0 * k1 * s + 1.0) + (5.0 * k2 * s) * s;
}

const char* CountWord(int n) {
  static const char* const kWords[] = {"no", "one", "two", "three", "four", "five"};
  return n >= 0 && n <= 5 ? kWords[n] : "several";
}

}  // namespace

bool RadialFoldRadius(double k1, double k2, double& radius) {
  double radii[2];
  if (SignChanges(k1, k2, radii) == 0) return false;
  radius = radii[0];
  return true;
}

double RadialImage(double k1, double k2, double r) {
  return r * (((k1 * r) * r + 1.0) + (((k2 * r) * r) * r) * r);
}

RadialFold AnalyseRadialMap(double k1, double k2) {
  RadialFold fold;
  double radii[2];
  const int changes = SignChanges(k1, k2, radii);
  if (changes >= 1) {
    fold.folds = true;
    fold.foldRadius = radii[0];
    fold.foldImageRadius = RadialImage(k1, k2, radii[0]);
  }
  if (changes == 2) {
    // Two sign changes happen only for k2 > 0 (the roots in r^2 have the product 1 / (5 k2)): the
    // derivative is negative between them and positive after the second.
    fold.turns = true;
    fold.turnRadius = radii[1];
    fold.turnImageRadius = RadialImage(k1, k2, radii[1]);
  }
  return fold;
}

bool FirstBranchRadius(double k1, double k2, const RadialFold& fold, double rho, double start,
                       double tolerance, double& r) {
  if (!(rho >= 0.0) || !std::isfinite(rho)) return false;
  if (rho == 0.0) {
    r = 0.0;  // the centre's own ray
    return true;
  }
  double low = 0.0;
  double high = 0.0;
  if (fold.folds) {
    if (!(rho <= fold.foldImageRadius)) return false;
    high = fold.foldRadius;
  } else {
    // The map grows without end: double a radius until it is imaged beyond rho.
    high = std::max(rho, 1.0);
    for (int i = 0; i < 2100 && !(RadialImage(k1, k2, high) >= rho); ++i) high *= 2.0;
    if (!(RadialImage(k1, k2, high) >= rho)) return false;
  }
  double x = std::isnan(start) ? rho : start;
  x = std::clamp(x, low, high);
  for (int i = 0; i < kMaxRadiusSteps; ++i) {
    const double f = RadialImage(k1, k2, x) - rho;
    if (f == 0.0) break;
    (f < 0.0 ? low : high) = x;
    const double middle = low + (high - low) / 2.0;
    const bool exhausted = !(middle > low && middle < high);  // no double between the ends
    // The ends belong to the bracket: the root may be one of them (rho = r_d(r_f), or the
    // starting radius of a map that grows without end).
    double next = x - f / RadialSlope(k1, k2, x);
    const bool step = next >= low && next <= high && next != x;
    if (std::fabs(f) <= tolerance || exhausted) {
      // Within the tolerance (perhaps from the start itself): one more step squares the error
      // where Newton's steps converge, and is kept only where it does.
      if (step && std::fabs(RadialImage(k1, k2, next) - rho) < std::fabs(f)) x = next;
      break;
    }
    x = step ? next : middle;
  }
  if (!std::isfinite(x)) return false;
  r = x;
  return true;
}

Preimages CountPreimages(const RadialFold& fold, double rho) {
  Preimages p;
  if (!(rho > 0.0) || !std::isfinite(rho)) return p;
  if (!fold.folds) {
    // Increasing from 0 without end: one ray, on the pixel's side.
    p.beforeFold = 1;
    return p;
  }
  const double top = fold.foldImageRadius;
  // The first branch (0, r_f]: values (0, top].
  if (rho <= top) p.beforeFold = 1;
  if (fold.turns) {
    const double bottom = fold.turnImageRadius;
    // Falling on (r_f, r_m): values (bottom, top); growing on [r_m, oo): values [bottom, oo).
    for (const double target : {rho, -rho}) {
      int n = 0;
      if (target > bottom && target < top) ++n;
      if (target >= bottom) ++n;
      (target > 0.0 ? p.beyondFold : p.oppositeSide) += n;
    }
  } else {
    // Falling on (r_f, oo) without end: values (-oo, top).
    if (rho < top) p.beyondFold = 1;
    p.oppositeSide = 1;  // -rho < 0 < top
  }
  return p;
}

double LargestCornerRadius(const CameraModel& camera, int width, int height) {
  double corner = 0.0;
  const double us[2] = {0.0, static_cast<double>(width)};
  const double vs[2] = {0.0, static_cast<double>(height)};
  for (const double u : us) {
    for (const double v : vs) {
      const double r = std::hypot((u - camera.cx) / camera.fx, (v - camera.cy) / camera.fy);
      if (!(r <= corner)) corner = r;  // a NaN stays
    }
  }
  return corner;
}

FoldStatement StateRadialFold(double k1, double k2, double cornerRadius) {
  FoldStatement statement;
  statement.fold = AnalyseRadialMap(k1, k2);
  statement.cornerRadius = cornerRadius;
  const RadialFold& fold = statement.fold;
  statement.foldsInsideImage = fold.folds && cornerRadius > fold.foldImageRadius;
  if (!(cornerRadius > 0.0) || !std::isfinite(cornerRadius)) return statement;

  // The count changes only where rho or -rho passes a local extreme value.
  std::vector<double> cuts = {0.0};
  if (fold.folds) {
    cuts.push_back(fold.foldImageRadius);
    if (fold.turns) cuts.push_back(std::fabs(fold.turnImageRadius));
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> ends;
  for (const double cut : cuts) {
    if (cut < cornerRadius && (ends.empty() || cut > ends.back())) ends.push_back(cut);
  }
  ends.push_back(cornerRadius);
  for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
    ImageRadiusBand band;
    band.from = ends[i];
    band.to = ends[i + 1];
    band.preimages = CountPreimages(fold, band.from + (band.to - band.from) / 2.0);
    statement.bands.push_back(band);
  }
  return statement;
}

std::string DescribePreimages(const Preimages& p) {
  const int total = p.Total();
  std::string text = std::string(CountWord(total)) + (total == 1 ? " preimage" : " preimages");
  std::vector<std::string> parts;
  const auto part = [&parts](int n, const std::string& where) {
    if (n > 0) parts.push_back(std::string(CountWord(n)) + " " + where);
  };
  part(p.beforeFold, "before the fold");
  part(p.beyondFold, p.beforeFold > 0 ? "beyond it" : "beyond the fold");
  part(p.oppositeSide, "on the opposite side");
  if (parts.size() == 1) {
    // "one preimage, before the fold"; "two preimages, both beyond the fold".
    const std::string& only = parts.front();
    const std::string where = only.substr(only.find(' ') + 1);
    text += total == 2 ? ", both " + where : ", " + where;
  } else if (!parts.empty()) {
    text += ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
      text += parts[i];
    }
  }
  if (p.beforeFold == 0 && total > 0) text += "; none before the fold";
  return text;
}
