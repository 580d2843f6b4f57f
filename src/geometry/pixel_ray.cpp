#include "geometry/pixel_ray.h"

#include <cmath>

namespace {

// The largest number of Newton steps on Distort.
constexpr int kNewtonSteps = 16;

// Whether Distort takes (x, y) to within tolerance pixels of (xd, yd) along each axis.
bool Reaches(const CameraModel& c, double xd, double yd, double tolerance, double x, double y) {
  Distort(c, x, y);
  return std::fabs((x - xd) * c.fx) <= tolerance && std::fabs((y - yd) * c.fy) <= tolerance;
}

// Newton's method on Distort from (x, y) towards the normalized distorted point (xd, yd); true
// when the lens puts the result within tolerance pixels of it along each axis.
bool Polish(const CameraModel& c, double xd, double yd, double tolerance, double& x, double& y) {
  const double tx = tolerance / std::fabs(c.fx);
  const double ty = tolerance / std::fabs(c.fy);
  for (int i = 0; i < kNewtonSteps; ++i) {
    double dx = x;
    double dy = y;
    Distort(c, dx, dy);
    const double rx = dx - xd;
    const double ry = dy - yd;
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
  return !fold.folds || std::hypot(x, y) <= fold.foldRadius;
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
  double ex = xd * (r / rho);
  double ey = yd * (r / rho);
  // r <= r_f by construction; Newton's steps on Distort only where the search fell short.
  if (!Reaches(c, xd, yd, tolerance, ex, ey) &&
      !(Polish(c, xd, yd, tolerance, ex, ey) && OnFirstBranch(fold, ex, ey))) {
    return false;
  }
  x = ex;
  y = ey;
  return true;
}

// Whether the lens has no tangential terms, so that the radial statement is exact.
bool PurelyRadial(const CameraModel& c) { return c.p1 == 0.0 && c.p2 == 0.0; }

}  // namespace

bool PixelRay(const CameraModel& camera, const RadialFold& fold, double u, double v,
              double tolerance, double& x, double& y) {
  const double xd = (u - camera.cx) / camera.fx;
  const double yd = (v - camera.cy) / camera.fy;
  if (!std::isfinite(xd) || !std::isfinite(yd)) return false;
  const double rho = std::hypot(xd, yd);
  if (!(rho > 0.0)) {
    // The principal point: its own ray.
    x = xd;
    y = yd;
    return true;
  }
  if (PurelyRadial(camera)) return RadialRay(camera, fold, xd, yd, rho, rho, tolerance, x, y);
  double ex = xd;
  double ey = yd;
  Undistort(camera, ex, ey);
  if (Polish(camera, xd, yd, tolerance, ex, ey) && OnFirstBranch(fold, ex, ey)) {
    x = ex;
    y = ey;
    return true;
  }
  // Start again from the radial map's own first-branch preimage along the pixel's direction.
  double r = 0.0;
  if (!FirstBranchRadius(camera.k1, camera.k2, fold, rho, rho, 0.0, r)) return false;
  ex = xd * (r / rho);
  ey = yd * (r / rho);
  if (Polish(camera, xd, yd, tolerance, ex, ey) && OnFirstBranch(fold, ex, ey)) {
    x = ex;
    y = ey;
    return true;
  }
  return false;
}

bool PixelRayFrom(const CameraModel& camera, const RadialFold& fold, double u, double v,
                  double tolerance, double& x, double& y) {
  const double xd = (u - camera.cx) / camera.fx;
  const double yd = (v - camera.cy) / camera.fy;
  if (!std::isfinite(xd) || !std::isfinite(yd)) return false;
  const double rho = std::hypot(xd, yd);
  if (PurelyRadial(camera) && rho > 0.0) {
    return RadialRay(camera, fold, xd, yd, rho, std::hypot(x, y), tolerance, x, y);
  }
  double ex = x;
  double ey = y;
  if (Polish(camera, xd, yd, tolerance, ex, ey) && OnFirstBranch(fold, ex, ey)) {
    x = ex;
    y = ey;
    return true;
  }
  return PixelRay(camera, fold, u, v, tolerance, x, y);
}
