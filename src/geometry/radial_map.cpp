#include "geometry/radial_map.h"

#include <cmath>

bool RadialFirstBranchLimit(double k1, double k2, double& radius) {
  if (!std::isfinite(k1) || !std::isfinite(k2)) return false;
  // In s = r^2: 1 + 3 k1 s + 5 k2 s^2, positive at s = 0.
  double s = 0.0;
  if (k2 == 0.0) {
    if (!(k1 < 0.0)) return false;
    s = -1.0 / (3.0 * k1);
  } else {
    const double disc = 9.0 * k1 * k1 - 20.0 * k2;
    if (!(disc > 0.0)) return false;  // no real root, or a double root (no sign change)
    const double root = std::sqrt(disc);
    const double a = (-3.0 * k1 - root) / (10.0 * k2);
    const double b = (-3.0 * k1 + root) / (10.0 * k2);
    const double lo = a < b ? a : b;
    const double hi = a < b ? b : a;
    if (lo > 0.0) {
      s = lo;
    } else if (hi > 0.0) {
      s = hi;
    } else {
      return false;
    }
  }
  if (!(s > 0.0) || !std::isfinite(s)) return false;
  radius = std::sqrt(s);
  return true;
}

namespace {

// Whether Distort takes (x, y) to within a tenth of a pixel of (xd, yd) along each axis.
bool Reaches(const CameraModel& camera, double x, double y, double xd, double yd) {
  Distort(camera, x, y);
  return std::fabs((x - xd) * camera.fx) <= 0.1 && std::fabs((y - yd) * camera.fy) <= 0.1;
}

// Newton steps on Distort with its exact Jacobian, from (x, y) towards the preimage of (xd, yd).
void NewtonSteps(const CameraModel& c, double xd, double yd, double& x, double& y) {
  for (int i = 0; i < kUndistortMaxIterations; ++i) {
    double fx = x;
    double fy = y;
    Distort(c, fx, fy);
    const double rx = fx - xd;
    const double ry = fy - yd;
    if (!(std::fabs(rx * c.fx) > 1e-9 || std::fabs(ry * c.fy) > 1e-9)) return;
    const double r2 = x * x + y * y;
    const double radial = 1.0 + c.k1 * r2 + c.k2 * r2 * r2;
    const double dRadial = 2.0 * (c.k1 + 2.0 * c.k2 * r2);  // d radial / dx = dRadial * x
    const double a = radial + x * dRadial * x + 2.0 * c.p1 * y + 6.0 * c.p2 * x;
    const double b = x * dRadial * y + 2.0 * c.p1 * x + 2.0 * c.p2 * y;
    const double d = y * dRadial * x + 2.0 * c.p1 * x + 2.0 * c.p2 * y;
    const double e = radial + y * dRadial * y + 6.0 * c.p1 * y + 2.0 * c.p2 * x;
    const double det = a * e - b * d;
    if (!(det != 0.0) || !std::isfinite(det)) return;
    x -= (e * rx - b * ry) / det;
    y -= (a * ry - d * rx) / det;
  }
}

}  // namespace

bool RayOfPixel(const CameraModel& camera, double u, double v, double& x, double& y) {
  const double xd = (u - camera.cx) / camera.fx;
  const double yd = (v - camera.cy) / camera.fy;
  if (!std::isfinite(xd) || !std::isfinite(yd)) return false;
  double ux = xd;
  double uy = yd;
  Undistort(camera, ux, uy);
  // The fixed-point iteration of Undistort does not converge for every lens that has a preimage
  // (the off-centre corner of a strong barrel with a positive k2, say): Newton's steps go on.
  if (!Reaches(camera, ux, uy, xd, yd)) NewtonSteps(camera, xd, yd, ux, uy);
  if (!std::isfinite(ux) || !std::isfinite(uy) || !Reaches(camera, ux, uy, xd, yd)) return false;
  double limit = 0.0;
  if (RadialFirstBranchLimit(camera.k1, camera.k2, limit) && !(std::hypot(ux, uy) < limit)) {
    return false;
  }
  x = ux;
  y = uy;
  return true;
}
