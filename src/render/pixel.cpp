#include "render/pixel.h"

#include <cmath>
#include <utility>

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

enum : int { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

int Outcode(const ImagePoint& p) {
  return (p.x < -kPixelLimit ? kLeft : 0) | (p.x > kPixelLimit ? kRight : 0) |
         (p.y < -kPixelLimit ? kTop : 0) | (p.y > kPixelLimit ? kBottom : 0);
}

// The other coordinate of the point of the line through p and q whose coordinate along the
// clipped axis is at: interpolated from the end nearer to at, which keeps the direction of an edge
// with one end near the image, and computed on halves so that no difference overflows.
double Interpolate(double pAlong, double pOther, double qAlong, double qOther, double at) {
  if (std::fabs(at - qAlong) > std::fabs(at - pAlong)) {
    std::swap(pAlong, qAlong);
    std::swap(pOther, qOther);
  }
  const double ratio = (at * 0.5 - qAlong * 0.5) / (pAlong * 0.5 - qAlong * 0.5);
  const double other = qOther + 2.0 * ((pOther * 0.5 - qOther * 0.5) * ratio);
  return other > kPixelLimit ? kPixelLimit : (other < -kPixelLimit ? -kPixelLimit : other);
}

}  // namespace

bool EdgeToPixels(const ImagePoint& a, const ImagePoint& b, cv::Point& p1, cv::Point& p2) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return false;
  }
  // Cut the edge to the square |x|, |y| <= kPixelLimit, one border at a time: the end outside is
  // moved exactly onto the border it crosses. Each end needs at most two moves.
  ImagePoint ca = a;
  ImagePoint cb = b;
  for (int step = 0; step < 4; ++step) {
    const int codeA = Outcode(ca);
    const int codeB = Outcode(cb);
    if ((codeA | codeB) == 0) break;
    if ((codeA & codeB) != 0) return false;  // both beyond the same border
    ImagePoint& p = codeA != 0 ? ca : cb;
    const ImagePoint& q = codeA != 0 ? cb : ca;
    const int code = codeA != 0 ? codeA : codeB;
    if (code & (kLeft | kRight)) {
      const double x = code & kLeft ? -kPixelLimit : kPixelLimit;
      p = {x, Interpolate(p.x, p.y, q.x, q.y, x)};
    } else {
      const double y = code & kTop ? -kPixelLimit : kPixelLimit;
      p = {Interpolate(p.y, p.x, q.y, q.x, y), y};
    }
  }
  return ToPixel(ca, p1) && ToPixel(cb, p2);
}
