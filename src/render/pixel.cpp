#include "render/pixel.h"

#include <cmath>
#include <limits>

bool RoundToPixel(double v, int& out) {
  if (!(std::fabs(v) <= kPixelLimit)) return false;  // also rejects NaN
  out = static_cast<int>(std::nearbyint(v));
  return true;
}

bool ToPixel(const ImagePoint& p, cv::Point& out) {
  int x = 0;
  int y = 0;
  if (!RoundToPixel(p.x, x) || !RoundToPixel(p.y, y)) return false;
  out = {x, y};
  return true;
}

namespace {

// a + b as the rounded sum and its exact error (Knuth's TwoSum).
void TwoSum(double a, double b, double& sum, double& error) {
  sum = a + b;
  const double bVirtual = sum - a;
  const double aVirtual = sum - bVirtual;
  error = (a - aVirtual) + (b - bVirtual);
}

// Adds value to the nonoverlapping expansion parts[0..count) of increasing magnitude, exactly
// (Shewchuk's Grow-Expansion, zero parts dropped).
void GrowExpansion(double* parts, int& count, double value) {
  int kept = 0;
  double q = value;
  for (int i = 0; i < count; ++i) {
    double sum, error;
    TwoSum(q, parts[i], sum, error);
    q = sum;
    if (error != 0.0) parts[kept++] = error;
  }
  if (q != 0.0 || kept == 0) parts[kept++] = q;
  count = kept;
}

// The coordinate along axis q at which the line through the points (ap, aq) and (bp, bq) meets
// the line p = border (with ap != bp):
//     q = (aq * bp - ap * bq + border * (bq - aq)) / (bp - ap).
// The numerator suffers any amount of cancellation when both points lie far away; its four
// products are therefore split exactly (fma) and summed as an exact expansion, so that the result
// is within a few units in its last place however far away the two points are. The inputs are
// first scaled by a power of two (exact) so that no product or sum can overflow.
double CrossingAt(double ap, double aq, double bp, double bq, double border) {
  if (ap == bp) return std::numeric_limits<double>::infinity();  // parallel to the border
  const double largest =
      std::fmax(std::fmax(std::fabs(ap), std::fabs(aq)), std::fmax(std::fabs(bp), std::fabs(bq)));
  int exponent = 0;
  std::frexp(largest, &exponent);
  const int shift = exponent > 500 ? exponent - 500 : 0;
  ap = std::ldexp(ap, -shift);
  aq = std::ldexp(aq, -shift);
  bp = std::ldexp(bp, -shift);
  bq = std::ldexp(bq, -shift);
  const double scaledBorder = std::ldexp(border, -shift);
  const double factors[4][2] = {{aq, bp}, {-ap, bq}, {scaledBorder, bq}, {-scaledBorder, aq}};
  double parts[8];
  int count = 0;
  for (const auto& f : factors) {
    const double product = f[0] * f[1];
    GrowExpansion(parts, count, std::fma(f[0], f[1], -product));
    GrowExpansion(parts, count, product);
  }
  double numerator = 0.0;
  for (int i = 0; i < count; ++i) numerator += parts[i];  // smallest first
  return std::ldexp(numerator / (bp - ap), shift);
}

}  // namespace

bool EdgeToPixels(const ImagePoint& a, const ImagePoint& b, cv::Point& p1, cv::Point& p2) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return false;
  }
  auto inside = [](const ImagePoint& p) {
    return std::fabs(p.x) <= kPixelLimit && std::fabs(p.y) <= kPixelLimit;
  };
  if (inside(a) && inside(b)) return ToPixel(a, p1) && ToPixel(b, p2);

  // The line through a and b meets the border of the square |x|, |y| <= kPixelLimit where a
  // crossing of one of the four border lines lies within the other two: each crossing is computed
  // exactly (CrossingAt), so the cut ends lie on the edge's line however far away both ends are,
  // and exactly on the border they cross.
  const double dx = b.x * 0.5 - a.x * 0.5;  // halves: cannot overflow
  const double dy = b.y * 0.5 - a.y * 0.5;
  if (dx == 0.0 && dy == 0.0) return false;  // one point, outside the square
  // Position along the edge, from a towards b: the coordinate along which the edge moves most.
  const bool alongX = std::fabs(dx) >= std::fabs(dy);
  const double sign = (alongX ? dx : dy) > 0.0 ? 1.0 : -1.0;
  auto position = [&](const ImagePoint& p) { return (alongX ? p.x : p.y) * sign; };

  bool found = false;
  ImagePoint enter, leave;  // the line's first and last point in the square, from a to b
  auto consider = [&](const ImagePoint& p) {
    if (!found || position(p) < position(enter)) enter = p;
    if (!found || position(p) > position(leave)) leave = p;
    found = true;
  };
  for (const double border : {-kPixelLimit, kPixelLimit}) {
    if (dx != 0.0) {
      const double y = CrossingAt(a.x, a.y, b.x, b.y, border);
      if (std::fabs(y) <= kPixelLimit) consider({border, y});
    }
    if (dy != 0.0) {
      const double x = CrossingAt(a.y, a.x, b.y, b.x, border);
      if (std::fabs(x) <= kPixelLimit) consider({x, border});
    }
  }
  if (!found) return false;  // the line passes the square by

  // An end outside the square is replaced by the crossing on its side; an end that rounding
  // leaves between the crossings while outside the square is pulled onto the border.
  auto clamp = [](const ImagePoint& p) {
    return ImagePoint{std::fmax(-kPixelLimit, std::fmin(kPixelLimit, p.x)),
                      std::fmax(-kPixelLimit, std::fmin(kPixelLimit, p.y))};
  };
  if (!inside(a) && position(a) > position(leave)) return false;  // both beyond the square
  if (!inside(b) && position(b) < position(enter)) return false;  // both before it
  const ImagePoint first = inside(a) ? a : (position(a) <= position(enter) ? enter : clamp(a));
  const ImagePoint second = inside(b) ? b : (position(b) >= position(leave) ? leave : clamp(b));
  return ToPixel(first, p1) && ToPixel(second, p2);
}
