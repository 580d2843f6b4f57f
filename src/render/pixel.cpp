#include "render/pixel.h"

#include <cmath>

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

bool EdgeToPixels(const ImagePoint& a, const ImagePoint& b, cv::Point& p1, cv::Point& p2) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return false;
  }
  if (ToPixel(a, p1) && ToPixel(b, p2)) return true;

  // Liang-Barsky against the square |x|, |y| <= kPixelLimit, for a point a + t * (b - a). The cut
  // is made on halved coordinates, where b - a cannot overflow; halving is exact here.
  const double ax = a.x * 0.5, ay = a.y * 0.5;
  const double dx = b.x * 0.5 - ax;
  const double dy = b.y * 0.5 - ay;
  const double half = kPixelLimit * 0.5;
  double t0 = 0.0;
  double t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax + half, half - ax, ay + half, half - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0) {
      if (r > t0) t0 = r;
    } else if (r < t1) {
      t1 = r;
    }
  }
  if (!(t0 <= t1)) return false;
  // Rounding in the cut may land a hair beyond the square; pull such a value back onto it.
  auto onSquare = [](double v) {
    return v > kPixelLimit ? kPixelLimit : (v < -kPixelLimit ? -kPixelLimit : v);
  };
  const ImagePoint ca{onSquare(2.0 * (ax + dx * t0)), onSquare(2.0 * (ay + dy * t0))};
  const ImagePoint cb{onSquare(2.0 * (ax + dx * t1)), onSquare(2.0 * (ay + dy * t1))};
  return ToPixel(ca, p1) && ToPixel(cb, p2);
}
