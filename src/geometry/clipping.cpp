#include "geometry/clipping.h"

#include <cmath>

namespace {

// Both ends are finite points. A NaN or infinite coordinate has no place in the image: it would
// slip past the exact-equality tests (NaN equals nothing), IntersectRanges keeps the other range
// when a bound of its first range is NaN, and the parametric cut would then report NaN or
// infinite ends as visible.
bool FiniteEnds(double x1, double y1, double x2, double y2) {
  return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

bool InsideRectangle(const CameraModel& c, double x, double y) {
  return c.xMin <= x && x <= c.xMax && c.yMin <= y && y <= c.yMax;
}

// The point at parameter t on the line through (x1, y1) and (x2, y2).
void PointAt(double x1, double y1, double x2, double y2, double t, double& x, double& y) {
  x = x1 + (x2 - x1) * t;
  y = y1 + t * (y2 - y1);
}

}  // namespace

bool IntersectRanges(double a0, double a1, double b0, double b1, double& lo, double& hi) {
  const double loA = a0 < a1 ? a0 : a1;
  const double hiA = a0 < a1 ? a1 : a0;
  const double loB = b0 < b1 ? b0 : b1;
  const double hiB = b0 < b1 ? b1 : b0;
  lo = loA > loB ? loA : loB;
  hi = hiA < hiB ? hiA : hiB;
  return lo <= hi;
}

bool ClipNormalizedSegment(const CameraModel& camera, double& x1, double& y1, double& x2,
                           double& y2) {
  const CameraModel& c = camera;
  if (!FiniteEnds(x1, y1, x2, y2)) return false;
  if (x1 == x2 && y1 == y2) return InsideRectangle(c, x1, y1);

  double lo = 0.0;
  double hi = 0.0;
  bool overlap = false;
  if (x1 == x2) {
    if (c.xMin > x1 || c.xMax < x1) return false;
    overlap =
        IntersectRanges(0.0, 1.0, (c.yMin - y1) / (y2 - y1), (c.yMax - y1) / (y2 - y1), lo, hi);
  } else if (y1 == y2) {
    if (c.yMin > y1 || c.yMax < y1) return false;
    overlap =
        IntersectRanges(0.0, 1.0, (c.xMin - x1) / (x2 - x1), (c.xMax - x1) / (x2 - x1), lo, hi);
  } else {
    double lineLo = 0.0;
    double lineHi = 0.0;
    if (!IntersectRanges((c.xMin - x1) / (x2 - x1), (c.xMax - x1) / (x2 - x1),
                         (c.yMin - y1) / (y2 - y1), (c.yMax - y1) / (y2 - y1), lineLo, lineHi)) {
      return false;
    }
    overlap = IntersectRanges(0.0, 1.0, lineLo, lineHi, lo, hi);
  }
  if (!overlap) return false;

  // An end the rectangle does not cut keeps its exact input value: t = 0 gives (x1, y1) and
  // t = 1 gives (x2, y2) without going through the formula.
  double nx1 = x1, ny1 = y1, nx2 = x2, ny2 = y2;
  if (lo != 0.0) PointAt(x1, y1, x2, y2, lo, nx1, ny1);
  if (hi != 1.0) PointAt(x1, y1, x2, y2, hi, nx2, ny2);
  x1 = nx1;
  y1 = ny1;
  x2 = nx2;
  y2 = ny2;
  return true;
}

bool VisibleSegment(const CameraModel& camera, Point3D A, Point3D B, double near,
                    NormalizedSegment& part) {
  const CameraPoint a = CameraFromWorld(camera, A);
  const CameraPoint b = CameraFromWorld(camera, B);
  if (a.Z < near && b.Z < near) return false;

  double x1, y1, x2, y2;
  if (a.Z >= near && b.Z >= near) {
    x1 = a.X / a.Z;
    y1 = a.Y / a.Z;
    x2 = b.X / b.Z;
    y2 = b.Y / b.Z;
  } else {
    // Exactly one end lies nearer than the near plane: cut there, measuring t from A.
    const double t = (near - a.Z) / (b.Z - a.Z);
    const double xn = (a.X + t * (b.X - a.X)) / near;
    const double yn = (a.Y + t * (b.Y - a.Y)) / near;
    if (a.Z < near) {
      x1 = xn;
      y1 = yn;
      x2 = b.X / b.Z;
      y2 = b.Y / b.Z;
    } else {
      x1 = a.X / a.Z;
      y1 = a.Y / a.Z;
      x2 = xn;
      y2 = yn;
    }
  }
  if (!ClipNormalizedSegment(camera, x1, y1, x2, y2)) return false;
  part = {x1, y1, x2, y2};
  return true;
}

bool ClipSegment(const CameraModel& camera, ImagePoint& first, ImagePoint& second, Point3D A,
                 Point3D B, double near) {
  NormalizedSegment part;
  if (!VisibleSegment(camera, A, B, near, part)) return false;
  first = PixelFromNormalized(camera, part.x1, part.y1);
  second = PixelFromNormalized(camera, part.x2, part.y2);
  return true;
}

bool ClipNormalizedLine(const CameraModel& camera, double& xa, double& ya, double& xb, double& yb,
                        double near, double za, double zb) {
  const CameraModel& c = camera;
  if (!FiniteEnds(xa, ya, xb, yb)) return false;
  // The line passes through the camera centre: its image is a single point.
  if (xa == xb && ya == yb) return InsideRectangle(c, xa, ya);

  // Where the image line meets the rectangle's borders.
  double r0 = 0.0;
  double r1 = 0.0;
  if (xa == xb) {
    if (c.xMin > xa || c.xMax < xa) return false;
    r0 = (c.yMin - ya) / (yb - ya);
    r1 = (c.yMax - ya) / (yb - ya);
  } else if (ya == yb) {
    if (c.yMin > ya || c.yMax < ya) return false;
    r0 = (c.xMin - xa) / (xb - xa);
    r1 = (c.xMax - xa) / (xb - xa);
  } else if (!IntersectRanges((c.xMin - xa) / (xb - xa), (c.xMax - xa) / (xb - xa),
                              (c.yMin - ya) / (yb - ya), (c.yMax - ya) / (yb - ya), r0, r1)) {
    return false;
  }

  double lo = r0;
  double hi = r1;
  if (za != zb) {
    // Vanishing point v and near-plane image n of the 3D line.
    const double dz = zb - za;
    const double s = (near - za) / dz;
    const double nx = xb * zb - za * xa;
    const double ny = yb * zb - ya * za;
    const double vx = nx / dz;
    const double vy = ny / dz;
    const double xn = (za * xa + s * nx) / near;
    const double yn = (ya * za + ny * s) / near;

    // Their parameters on the image line: only the stretch from n to v is visible.
    double d0 = 0.0;
    double d1 = 0.0;
    if (xa == xb) {
      d0 = (vy - ya) / (yb - ya);
      d1 = (yn - ya) / (yb - ya);
    } else if (ya == yb) {
      d0 = (vx - xa) / (xb - xa);
      d1 = (xn - xa) / (xb - xa);
    } else if (!IntersectRanges((vx - xa) / (xb - xa), (xn - xa) / (xb - xa), (vy - ya) / (yb - ya),
                                (yn - ya) / (yb - ya), d0, d1)) {
      return false;
    }
    if (!IntersectRanges(r0, r1, d0, d1, lo, hi)) return false;
  }

  double nxa, nya, nxb, nyb;
  PointAt(xa, ya, xb, yb, lo, nxa, nya);
  PointAt(xa, ya, xb, yb, hi, nxb, nyb);
  xa = nxa;
  ya = nya;
  xb = nxb;
  yb = nyb;
  return true;
}

bool VisibleLine(const CameraModel& camera, Point3D A, Point3D B, double near,
                 NormalizedSegment& part) {
  CameraPoint a = CameraFromWorld(camera, A);
  CameraPoint b = CameraFromWorld(camera, B);
  if (a.Z == b.Z) {
    // Parallel to the image plane: all of it, or nothing, lies at least near in front.
    if (a.Z < near) return false;
  } else {
    // A point in the camera's own plane has no image: use its mirror image through the other
    // point, which lies on the same line at twice the other point's depth.
    if (a.Z == 0.0) a = {2.0 * b.X - a.X, 2.0 * b.Y - a.Y, 2.0 * b.Z - a.Z};
    if (b.Z == 0.0) b = {2.0 * a.X - b.X, 2.0 * a.Y - b.Y, 2.0 * a.Z - b.Z};
  }
  double xa = a.X / a.Z;
  double ya = a.Y / a.Z;
  double xb = b.X / b.Z;
  double yb = b.Y / b.Z;
  if (!ClipNormalizedLine(camera, xa, ya, xb, yb, near, a.Z, b.Z)) return false;
  part = {xa, ya, xb, yb};
  return true;
}

bool ClipLine(const CameraModel& camera, ImagePoint& first, ImagePoint& second, Point3D A,
              Point3D B, double near) {
  NormalizedSegment part;
  if (!VisibleLine(camera, A, B, near, part)) return false;
  first = PixelFromNormalized(camera, part.x1, part.y1);
  second = PixelFromNormalized(camera, part.x2, part.y2);
  return true;
}
