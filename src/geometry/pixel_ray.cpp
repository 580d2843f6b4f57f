#include "geometry/pixel_ray.h"

#include <cmath>

namespace {

// The largest number of Newton steps on Distort.
constexpr int kNewtonSteps = 16;

// How far Distort takes (x, y) from (xd, yd): (rx, ry), normalized.
void Residual(const CameraModel& c, double x, double y, double xd, double yd, double& rx,
              double& ry) {
  Distort(c, x, y);
  rx = x - xd;
  ry = y - yd;
}

// Whether Distort takes (x, y) to within tolerance pixels of (xd, yd) along each axis.
bool Reaches(const CameraModel& c, double xd, double yd, double tolerance, double x, double y) {
  double rx = 0.0;
  double ry = 0.0;
  Residual(c, x, y, xd, yd, rx, ry);
  return std::fabs(rx * c.fx) <= tolerance && std::fabs(ry * c.fy) <= tolerance;
}

// Newton's method on Distort from (x, y) towards the normalized distorted point (xd, yd); true
// when the lens puts the result within tolerance pixels of it along each axis.
bool Polish(const CameraModel& c, double xd, double yd, double tolerance, double& x, double& y) {
  const double tx = tolerance / std::fabs(c.fx);
  const double ty = tolerance / std::fabs(c.fy);
  for (int i = 0; i < kNewtonSteps; ++i) {
    double rx = 0.0;
    double ry = 0.0;
    Residual(c, x, y, xd, yd, rx, ry);
    if (std::fabs(rx) <= tx && std::fabs(ry) <= ty) return std::isfinite(x) && std::isfinite(y);
    // The Jacobian of Distort (symmetric: d xd / dy = d yd / dx).
    const double r2 = x * x + y * y;
    const double radial = (c.k1 * r2 + 1.0) + (c.k2 * r2) * r2;
    const double g = 2.0 * c.k1 + 4.0 * c.k2 * r2;  // d radial / dx = g x, / dy = g y
    const double a = radial + g * x * x + 2.0 * c.p1 * y + 6.0 * c.p2 * x;
    const double b = g * x * y + 2.0 * c.p1 * x + 2.0 * c.p2 * y;
    const double d = radial + g * y * y + 6.0 * c.p1 * y + 2.0 * c.p2 * x;
    const double det = a * d - b * b;
    if (!(det != 0.0) || !std::isfinite(det)) return false;
    x -= (d * rx - b * ry) / det;
    y -= (a * ry - b * rx) / det;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
  }
  return false;
}

bool OnFirstBranch(const RadialFold& fold, double x, double y) {
  return !fold.folds || PlaneRadius(x, y) <= fold.foldRadius;
}

// Newton's method on Distort from (ex, ey); (x, y) is its result when that reaches (xd, yd) within
// tolerance pixels on the first branch.
bool PolishedRay(const CameraModel& c, const RadialFold& fold, double xd, double yd,
                 double tolerance, double ex, double ey, double& x, double& y) {
  if (!Polish(c, xd, yd, tolerance, ex, ey) || !OnFirstBranch(fold, ex, ey)) return false;
  x = ex;
  y = ey;
  return true;
}

// The normalized distorted position of (u, v) and its radius; false when they are not finite.
bool NormalizedPixel(const CameraModel& c, double u, double v, double& xd, double& yd,
                     double& rho) {
  xd = (u - c.cx) / c.fx;
  yd = (v - c.cy) / c.fy;
  rho = PlaneRadius(xd, yd);
  return std::isfinite(xd) && std::isfinite(yd);
}

// The radial map's residual that keeps a ray along the pixel's direction within tolerance pixels
// along each axis, with room for the rounding of scaling the direction.
double RadialTolerance(const CameraModel& c, double tolerance) {
  return 0.5 * tolerance / std::fmax(std::fabs(c.fx), std::fabs(c.fy));
}

// The ray of (xd, yd) at radius rho > 0 along its direction, for a purely radial lens, starting the
// search at radius start (rho when start is not a usable number).
bool RadialRay(const CameraModel& c, const RadialFold& fold, double xd, double yd, double rho,
               double start, double tolerance, double& x, double& y) {
  double r = 0.0;
  if (!FirstBranchRadius(c.k1, c.k2, fold, rho, start, RadialTolerance(c, tolerance), r)) {
    return false;
  }
  const double ex = xd * (r / rho);
  const double ey = yd * (r / rho);
  // r <= r_f by construction; Newton's steps on Distort only where the search fell short.
  if (!Reaches(c, xd, yd, tolerance, ex, ey)) {
    return PolishedRay(c, fold, xd, yd, tolerance, ex, ey, x, y);
  }
  x = ex;
  y = ey;
  return true;
}

// Whether the lens has no tangential terms, so that the radial statement is exact.
bool PurelyRadial(const CameraModel& c) { return c.p1 == 0.0 && c.p2 == 0.0; }

// PixelRay of the normalized distorted position (xd, yd) at radius rho.
bool NormalizedRay(const CameraModel& c, const RadialFold& fold, double xd, double yd, double rho,
                   double tolerance, double& x, double& y) {
  if (!(rho > 0.0)) {
    // The principal point: its own ray.
    x = xd;
    y = yd;
    return true;
  }
  if (PurelyRadial(c)) return RadialRay(c, fold, xd, yd, rho, rho, tolerance, x, y);
  double ex = xd;
  double ey = yd;
  Undistort(c, ex, ey);
  if (PolishedRay(c, fold, xd, yd, tolerance, ex, ey, x, y)) return true;
  // Start again from the radial map's own first-branch preimage along the pixel's direction.
  double r = 0.0;
  if (!FirstBranchRadius(c.k1, c.k2, fold, rho, rho, RadialTolerance(c, tolerance), r)) {
    return false;
  }
  return PolishedRay(c, fold, xd, yd, tolerance, xd * (r / rho), yd * (r / rho), x, y);
}

}  // namespace

bool PixelRay(const CameraModel& camera, const RadialFold& fold, double u, double v,
              double tolerance, double& x, double& y) {
  double xd = 0.0;
  double yd = 0.0;
  double rho = 0.0;
  return NormalizedPixel(camera, u, v, xd, yd, rho) &&
         NormalizedRay(camera, fold, xd, yd, rho, tolerance, x, y);
}

bool PixelRayFrom(const CameraModel& camera, const RadialFold& fold, double u, double v,
                  double tolerance, double& x, double& y) {
  double xd = 0.0;
  double yd = 0.0;
  double rho = 0.0;
  if (!NormalizedPixel(camera, u, v, xd, yd, rho)) return false;
  if (PurelyRadial(camera) && rho > 0.0) {
    return RadialRay(camera, fold, xd, yd, rho, PlaneRadius(x, y), tolerance, x, y);
  }
  return PolishedRay(camera, fold, xd, yd, tolerance, x, y, x, y) ||
         NormalizedRay(camera, fold, xd, yd, rho, tolerance, x, y);
}
