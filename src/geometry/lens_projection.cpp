#include "geometry/lens_projection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geometry/pixel_ray.h"
#include "geometry/radial_fold.h"

namespace {

constexpr double kHalfPi = kPi / 2.0;

// The residual, in pixels along each axis, that the searches below aim for: half the promise of
// RayOfPixel, leaving the other half to the rounding of the way back.
constexpr double kSearchPixels = 0.5 * kRayResidualPixels;

// Bisection steps that narrow any bracket of doubles to its last bit.
constexpr int kBisectionSteps = 200;
constexpr int kNewtonSteps = 60;

// --- opencv ------------------------------------------------------------------------------------

// Named view of the opencv parameters.
struct OpenCVTerms {
  double k1, k2, p1, p2, k3, k4, k5, k6, s1, s2, s3, s4, tx, ty;
  int count;
};

OpenCVTerms TermsOf(const LensModel& lens) {
  const double* p = lens.params;
  return {p[0], p[1], p[2],  p[3],  p[4],  p[5],  p[6],      p[7],
          p[8], p[9], p[10], p[11], p[12], p[13], lens.count};
}

// The factor r_d / r of the radial part at r2 = r^2, grouped as Distort groups brown4's, so that
// four terms give its bits.
double OpenCVRadial(const OpenCVTerms& t, double r2) {
  double radial = (t.k1 * r2 + 1.0) + (t.k2 * r2) * r2;
  if (t.count >= 5) radial = radial + ((t.k3 * r2) * r2) * r2;
  if (t.count >= 8)
    radial = radial / (((t.k4 * r2 + 1.0) + (t.k5 * r2) * r2) + ((t.k6 * r2) * r2) * r2);
  return radial;
}

// The denominator of the rational part at r2 (1 below eight terms).
double OpenCVDenominator(const OpenCVTerms& t, double r2) {
  if (t.count < 8) return 1.0;
  return ((t.k4 * r2 + 1.0) + (t.k5 * r2) * r2) + ((t.k6 * r2) * r2) * r2;
}

// d (r * radial(r^2)) / dr at r2 = r^2.
double OpenCVRadialSlope(const OpenCVTerms& t, double r2) {
  const double a = 1.0 + r2 * (t.k1 + r2 * (t.k2 + r2 * t.k3));
  const double da = t.k1 + r2 * (2.0 * t.k2 + r2 * 3.0 * t.k3);
  const double b = 1.0 + r2 * (t.k4 + r2 * (t.k5 + r2 * t.k6));
  const double db = t.k4 + r2 * (2.0 * t.k5 + r2 * 3.0 * t.k6);
  // r g(r^2) with g = a / b: g + 2 r^2 g'.
  return a / b + 2.0 * r2 * (da * b - a * db) / (b * b);
}

// The tilt of the sensor as OpenCV builds it (computeTiltProjectionMatrix), row-major.
void TiltMatrix(double tx, double ty, double m[9]) {
  const double cx = std::cos(tx), sx = std::sin(tx), cy = std::cos(ty), sy = std::sin(ty);
  // rotXY = rotY * rotX
  const double rxy[9] = {cy, sy * sx, -sy * cx, 0.0, cx, sx, sy, -cy * sx, cy * cx};
  const double pz[9] = {rxy[8], 0.0, -rxy[2], 0.0, rxy[8], -rxy[5], 0.0, 0.0, 1.0};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m[3 * i + j] = pz[3 * i] * rxy[j] + pz[3 * i + 1] * rxy[3 + j] + pz[3 * i + 2] * rxy[6 + j];
    }
  }
}

bool Tilted(const OpenCVTerms& t) { return t.count >= 14 && (t.tx != 0.0 || t.ty != 0.0); }

// The distortion of the normalized point (x, y) without the tilt.
void OpenCVDistort(const OpenCVTerms& t, double x, double y, double& xd, double& yd) {
  const double r2 = x * x + y * y;
  const double radial = OpenCVRadial(t, r2);
  xd = (((2.0 * t.p1) * x) * y + radial * x) + t.p2 * ((2.0 * x) * x + r2);
  yd = (t.p1 * ((2.0 * y) * y + r2) + radial * y) + ((2.0 * t.p2) * x) * y;
  if (t.count >= 12) {
    xd = xd + (t.s1 * r2 + (t.s2 * r2) * r2);
    yd = yd + (t.s3 * r2 + (t.s4 * r2) * r2);
  }
}

// The Jacobian of OpenCVDistort at (x, y): rows d xd, d yd; columns d x, d y.
void OpenCVJacobian(const OpenCVTerms& t, double x, double y, double& a, double& b, double& c,
                    double& d) {
  const double r2 = x * x + y * y;
  const double A = 1.0 + r2 * (t.k1 + r2 * (t.k2 + r2 * t.k3));
  const double dA = t.k1 + r2 * (2.0 * t.k2 + r2 * 3.0 * t.k3);
  const double B = 1.0 + r2 * (t.k4 + r2 * (t.k5 + r2 * t.k6));
  const double dB = t.k4 + r2 * (2.0 * t.k5 + r2 * 3.0 * t.k6);
  const double g = A / B;
  const double dg = (dA * B - A * dB) / (B * B);  // d g / d r2
  const double px = t.s1 + 2.0 * t.s2 * r2;       // d prism_x / d r2
  const double py = t.s3 + 2.0 * t.s4 * r2;
  a = g + 2.0 * x * x * dg + 2.0 * t.p1 * y + 6.0 * t.p2 * x + 2.0 * x * px;
  b = 2.0 * x * y * dg + 2.0 * t.p1 * x + 2.0 * t.p2 * y + 2.0 * y * px;
  c = 2.0 * x * y * dg + 2.0 * t.p1 * x + 2.0 * t.p2 * y + 2.0 * x * py;
  d = g + 2.0 * y * y * dg + 6.0 * t.p1 * y + 2.0 * t.p2 * x + 2.0 * y * py;
}

// The normalized image (mx, my) of the pinhole point (x, y) under the opencv model; m is the tilt
// matrix (LensDerived::tilt), read only when tilted.
void OpenCVImage(const OpenCVTerms& t, bool tilted, const double* m, double x, double y, double& mx,
                 double& my) {
  OpenCVDistort(t, x, y, mx, my);
  if (!tilted) return;
  const double X = m[0] * mx + m[1] * my + m[2];
  const double Y = m[3] * mx + m[4] * my + m[5];
  const double Z = m[6] * mx + m[7] * my + m[8];
  const double inv = Z != 0.0 ? 1.0 / Z : 1.0;
  mx = inv * X;
  my = inv * Y;
}

// The first angle below 90 degrees at which the radial map r * radial(r^2), r = tan(theta),
// stops growing or its denominator reaches 0; pi / 2 when there is none.
double OpenCVDomain(const OpenCVTerms& t) {
  const auto good = [&t](double theta) {
    const double r = std::tan(theta);
    const double r2 = r * r;
    return OpenCVDenominator(t, r2) > 0.0 && OpenCVRadialSlope(t, r2) > 0.0;
  };
  constexpr int kSteps = 9000;  // a hundredth of a degree
  double previous = 0.0;
  for (int i = 1; i < kSteps; ++i) {
    const double theta = kHalfPi * i / kSteps;
    if (good(theta)) {
      previous = theta;
      continue;
    }
    double lo = previous;
    double hi = theta;
    for (int k = 0; k < kBisectionSteps && lo < hi; ++k) {
      const double mid = lo + (hi - lo) * 0.5;
      if (mid <= lo || mid >= hi) break;
      (good(mid) ? lo : hi) = mid;
    }
    return lo;
  }
  return kHalfPi;
}

// --- fisheye -----------------------------------------------------------------------------------

// theta_d(theta) as cv::fisheye computes it.
double FisheyeThetaD(const double* k, double theta) {
  const double t2 = theta * theta, t4 = t2 * t2, t6 = t4 * t2, t8 = t4 * t4;
  return theta * (1.0 + k[0] * t2 + k[1] * t4 + k[2] * t6 + k[3] * t8);
}

double FisheyeSlope(const double* k, double theta) {
  const double t2 = theta * theta, t4 = t2 * t2, t6 = t4 * t2, t8 = t4 * t4;
  return 1.0 + 3.0 * k[0] * t2 + 5.0 * k[1] * t4 + 7.0 * k[2] * t6 + 9.0 * k[3] * t8;
}

// The first angle where a slope changes sign from positive, found on a grid of steps up to end
// and narrowed by bisection; end when there is none.
template <typename Slope>
double FirstFold(const Slope& slope, double end, int steps) {
  double previous = 0.0;
  for (int i = 1; i <= steps; ++i) {
    const double theta = end * i / steps;
    if (slope(theta) > 0.0) {
      previous = theta;
      continue;
    }
    double lo = previous;
    double hi = theta;
    for (int k = 0; k < kBisectionSteps; ++k) {
      const double mid = lo + (hi - lo) * 0.5;
      if (mid <= lo || mid >= hi) break;
      (slope(mid) > 0.0 ? lo : hi) = mid;
    }
    return lo;
  }
  return end;
}

// The theta in [0, maxAngle] whose theta_d is target (0 < target <= theta_d(maxAngle)): Newton's
// steps inside a bracket that bisection keeps.
bool FisheyeTheta(const double* k, double maxAngle, double target, double tolerance,
                  double& theta) {
  double lo = 0.0;
  double hi = maxAngle;
  double x = std::min(target, maxAngle);
  for (int i = 0; i < kNewtonSteps + kBisectionSteps; ++i) {
    const double f = FisheyeThetaD(k, x) - target;
    if (std::fabs(f) <= tolerance) {
      theta = x;
      return true;
    }
    (f < 0.0 ? lo : hi) = x;
    const double slope = FisheyeSlope(k, x);
    double next = slope > 0.0 ? x - f / slope : lo + (hi - lo) * 0.5;
    if (!(next > lo && next < hi)) next = lo + (hi - lo) * 0.5;
    if (next == x) {
      theta = x;
      return std::fabs(f) <= 4.0 * tolerance;
    }
    x = next;
  }
  return false;
}

// --- omni --------------------------------------------------------------------------------------

// The camera that holds the omni model's distortion as brown4 (fx, fy, cx, cy from camera).
CameraModel OmniDistortion(const CameraModel& camera) {
  CameraModel c;
  c.fx = camera.fx;
  c.fy = camera.fy;
  c.cx = camera.cx;
  c.cy = camera.cy;
  c.k1 = camera.lens.params[1];
  c.k2 = camera.lens.params[2];
  c.p1 = camera.lens.params[3];
  c.p2 = camera.lens.params[4];
  return c;
}

// Distort (camera_model.h) with k1 k2 p1 p2 = k[0..3], in its grouping, to the bit.
void DistortFour(const double* k, double& x, double& y) {
  const double r2 = x * x + y * y;
  const double radial = (k[0] * r2 + 1.0) + (k[1] * r2) * r2;
  const double xd = (((2.0 * k[2]) * x) * y + radial * x) + k[3] * ((2.0 * x) * x + r2);
  const double yd = (k[2] * ((2.0 * y) * y + r2) + radial * y) + ((2.0 * k[3]) * x) * y;
  x = xd;
  y = yd;
}

RadialFold OmniFold(const LensDerived& d) {
  RadialFold fold;
  fold.folds = d.folds;
  fold.foldRadius = d.foldRadius;
  fold.foldImageRadius = d.foldImageRadius;
  fold.turns = d.turns;
  fold.turnRadius = d.turnRadius;
  fold.turnImageRadius = d.turnImageRadius;
  return fold;
}

double OmniDomain(double xi, double k1, double k2) {
  // Where the lifting back onto the sphere exists (and the map r_u(theta) grows).
  const double lift = xi <= 1.0 ? std::acos(-xi) : std::acos(-1.0 / xi);
  const RadialFold fold = AnalyseRadialMap(k1, k2);
  if (!fold.folds) return lift;
  // r_u(theta) = sin(theta) / (cos(theta) + xi) grows on [0, lift): the theta at the fold radius.
  const auto ru = [xi](double theta) { return std::sin(theta) / (std::cos(theta) + xi); };
  double lo = 0.0;
  double hi = lift;
  for (int k = 0; k < kBisectionSteps; ++k) {
    const double mid = lo + (hi - lo) * 0.5;
    if (mid <= lo || mid >= hi) break;
    const double r = ru(mid);
    (r >= 0.0 && r <= fold.foldRadius ? lo : hi) = mid;
  }
  return lo;
}

// --- ds and eucm -------------------------------------------------------------------------------

// The double sphere's lifting of the normalized point (mx, my) at r2 = mx^2 + my^2, with mz as
// the paper computes it; false outside r2 <= 1 / (2 alpha - 1).
bool DoubleSphereRay(double xi, double alpha, double mx, double my, Point3D& ray) {
  const double r2 = mx * mx + my * my;
  const double s = 1.0 - (2.0 * alpha - 1.0) * r2;
  if (!(s >= 0.0)) return false;
  const double mz = (1.0 - alpha * alpha * r2) / (alpha * std::sqrt(s) + 1.0 - alpha);
  const double k = (mz * xi + std::sqrt(mz * mz + (1.0 - xi * xi) * r2)) / (mz * mz + r2);
  ray = {k * mx, k * my, k * mz - xi};
  return std::isfinite(ray.x) && std::isfinite(ray.y) && std::isfinite(ray.z);
}

double DoubleSphereDomain(double xi, double alpha) {
  if (alpha == 0.5) return kPi;
  double rho = 0.0;
  double z = 0.0;
  if (alpha > 0.5) {
    // The edge r^2 = 1 / (2 alpha - 1), where mz = -(1 - alpha) / (2 alpha - 1).
    const double r = 1.0 / std::sqrt(2.0 * alpha - 1.0);
    const double mz = -(1.0 - alpha) / (2.0 * alpha - 1.0);
    const double k = (mz * xi + std::sqrt(mz * mz + (1.0 - xi * xi) * r * r)) / (mz * mz + r * r);
    rho = k * r;
    z = k * mz - xi;
  } else {
    // The limit r -> infinity: m / r tends to (1, -c) with c = alpha / sqrt(1 - 2 alpha).
    const double c = alpha / std::sqrt(1.0 - 2.0 * alpha);
    rho = (std::sqrt(c * c + 1.0 - xi * xi) - c * xi) / (1.0 + c * c);
    z = -c * rho - xi;
  }
  return std::atan2(rho, z);
}

bool EucmRay(double alpha, double beta, double mx, double my, Point3D& ray) {
  const double r2 = mx * mx + my * my;
  const double s = 1.0 - (2.0 * alpha - 1.0) * beta * r2;
  if (!(s >= 0.0)) return false;
  const double mz = (1.0 - beta * alpha * alpha * r2) / (alpha * std::sqrt(s) + 1.0 - alpha);
  const double n = std::sqrt(r2 + mz * mz);
  ray = {mx / n, my / n, mz / n};
  return std::isfinite(ray.x) && std::isfinite(ray.y) && std::isfinite(ray.z);
}

double EucmDomain(double alpha, double beta) {
  if (alpha == 0.5) return kPi;
  if (alpha > 0.5) {
    const double r = 1.0 / std::sqrt(beta * (2.0 * alpha - 1.0));
    return std::atan2(r, -(1.0 - alpha) / (2.0 * alpha - 1.0));
  }
  return std::atan2(1.0, -alpha * std::sqrt(beta) / std::sqrt(1.0 - 2.0 * alpha));
}

// --- projection --------------------------------------------------------------------------------

// Whether theta = atan2(rho, Z) <= lens.maxAngle, for rho >= 0 and Z finite, as atan2 answers it:
// away from the domain's edge the tangent of LensDerived decides (a product instead of atan2),
// within its margin atan2 itself.
bool WithinDomain(const LensModel& lens, double rho, double Z) {
  const double maxAngle = lens.maxAngle;
  if (maxAngle >= kPi) return true;  // atan2 is at most pi (kPi rounded)
  const LensDerived& d = lens.derived;
  if (maxAngle < kHalfPi) {
    if (!(Z > 0.0)) {
      // atan2 of rho > 0 and Z <= 0 is at least pi / 2.
      if (rho > 0.0) return false;
    } else if (d.edgeMargin > 0.0) {
      const double edge = Z * d.edgeTangent;
      if (edge >= DBL_MIN && edge <= DBL_MAX) {
        if (rho <= edge * (1.0 - d.edgeMargin)) return true;
        if (rho >= edge * (1.0 + d.edgeMargin)) return false;
      }
    }
  } else if (maxAngle >= kHalfPi) {
    // atan2 of Z > 0 is at most pi / 2 (rounded), not above maxAngle.
    if (Z > 0.0) return true;
    if (maxAngle > kHalfPi && d.edgeMargin > 0.0 && rho > 0.0) {
      const double edge = -Z * d.edgeTangent;
      if (edge >= DBL_MIN && edge <= DBL_MAX) {
        if (rho >= edge * (1.0 + d.edgeMargin)) return true;
        if (rho <= edge * (1.0 - d.edgeMargin)) return false;
      }
    }
  }
  return std::atan2(rho, Z) <= maxAngle;
}

// The tangent and margin of WithinDomain for the domain's half angle maxAngle. atan2 and tan are
// within an ulp or two, and pi - maxAngle holds kPi's own rounding (1.2e-16): the margin leaves a
// millionfold room above what they can move an angle, tan(a) changing by sin(a) cos(a) times the
// relative change of the tangent; where that room would exceed a thousandth, the margin is 0
// (always atan2).
void SetDomainEdge(double maxAngle, LensDerived& d) {
  d.edgeTangent = 0.0;
  d.edgeMargin = 0.0;
  if (!(maxAngle > 0.0) || !(maxAngle < kPi) || maxAngle == kHalfPi) return;
  const double a = maxAngle < kHalfPi ? maxAngle : kPi - maxAngle;
  const double room = std::sin(a) * std::cos(a);
  const double margin = 1e-9 * (1.0 + maxAngle / room);
  if (!(margin < 1e-3)) return;
  d.edgeTangent = std::tan(a);
  d.edgeMargin = margin;
}

// The normalized image (mx, my) of the direction (X, Y, Z) under a model other than brown4; false
// outside its domain.
bool ModelImage(const LensModel& lens, double X, double Y, double Z, double& mx, double& my) {
  const double* p = lens.params;
  if (lens.id == LensModelId::kOpenCV) {
    // In front of the camera atan2 is at most pi / 2, opencv's largest domain.
    if (!(Z > 0.0)) return false;
    if (lens.maxAngle < kHalfPi && !WithinDomain(lens, PlaneRadius(X, Y), Z)) return false;
    OpenCVImage(TermsOf(lens), lens.derived.tilted, lens.derived.tilt, X / Z, Y / Z, mx, my);
    return std::isfinite(mx) && std::isfinite(my);
  }
  const double rho = PlaneRadius(X, Y);
  if (rho == 0.0 && !(Z > 0.0)) return false;
  if (lens.id == LensModelId::kFisheye) {
    // The fisheye needs the angle itself.
    const double theta = std::atan2(rho, Z);
    if (!(theta <= lens.maxAngle)) return false;
    if (rho == 0.0) {
      mx = 0.0;
      my = 0.0;
      return true;
    }
    const double scale = FisheyeThetaD(p, theta) / rho;
    mx = X * scale;
    my = Y * scale;
    return std::isfinite(mx) && std::isfinite(my);
  }
  if (!WithinDomain(lens, rho, Z)) return false;
  switch (lens.id) {
    case LensModelId::kOmni: {
      const double n = std::sqrt(X * X + Y * Y + Z * Z);
      const double den = Z / n + p[0];
      if (!(den > 0.0)) return false;
      double x = (X / n) / den;
      double y = (Y / n) / den;
      DistortFour(p + 1, x, y);
      mx = x;
      my = y;
      break;
    }
    case LensModelId::kDoubleSphere: {
      const double xi = p[0], alpha = p[1];
      const double d1 = std::sqrt(X * X + Y * Y + Z * Z);
      const double z2 = xi * d1 + Z;
      const double d2 = std::sqrt(X * X + Y * Y + z2 * z2);
      const double den = alpha * d2 + (1.0 - alpha) * z2;
      if (!(den > 0.0)) return false;
      mx = X / den;
      my = Y / den;
      break;
    }
    case LensModelId::kEucm: {
      const double alpha = p[0], beta = p[1];
      const double d = std::sqrt(beta * (X * X + Y * Y) + Z * Z);
      const double den = alpha * d + (1.0 - alpha) * Z;
      if (!(den > 0.0)) return false;
      mx = X / den;
      my = Y / den;
      break;
    }
    case LensModelId::kFov: {
      const double w = p[0];
      if (w == 0.0) {
        if (!(Z > 0.0)) return false;
        mx = X / Z;
        my = Y / Z;
        break;
      }
      if (rho == 0.0) {
        mx = 0.0;
        my = 0.0;
        return true;
      }
      const double rd = std::atan2(lens.derived.fovScale * rho, Z) / w;
      mx = X * (rd / rho);
      my = Y * (rd / rho);
      break;
    }
    default:
      return false;
  }
  return std::isfinite(mx) && std::isfinite(my);
}

// --- pixel rays --------------------------------------------------------------------------------

Point3D Normalized(double x, double y, double z) {
  const double n = std::sqrt(x * x + y * y + z * z);
  return {x / n, y / n, z / n};
}

// Newton's method on the opencv distortion (without tilt) from (x, y) towards (xd, yd), each step
// halved until it lowers the residual; true when the residual is within tx, ty.
bool OpenCVPolish(const OpenCVTerms& t, double xd, double yd, double tx, double ty, double& x,
                  double& y) {
  double ex = 0.0, ey = 0.0;
  OpenCVDistort(t, x, y, ex, ey);
  ex -= xd;
  ey -= yd;
  for (int i = 0; i < kNewtonSteps; ++i) {
    if (std::fabs(ex) <= tx && std::fabs(ey) <= ty) return std::isfinite(x) && std::isfinite(y);
    double a, b, c, d;
    OpenCVJacobian(t, x, y, a, b, c, d);
    const double det = a * d - b * c;
    if (!(det != 0.0) || !std::isfinite(det)) return false;
    const double sx = (d * ex - b * ey) / det;
    const double sy = (a * ey - c * ex) / det;
    const double before = PlaneRadius(ex / tx, ey / ty);
    double step = 1.0;
    bool moved = false;
    for (int h = 0; h < 40; ++h, step *= 0.5) {
      const double nx = x - step * sx;
      const double ny = y - step * sy;
      double fx = 0.0, fy = 0.0;
      OpenCVDistort(t, nx, ny, fx, fy);
      fx -= xd;
      fy -= yd;
      if (PlaneRadius(fx / tx, fy / ty) < before) {
        x = nx;
        y = ny;
        ex = fx;
        ey = fy;
        moved = true;
        break;
      }
    }
    if (!moved) return false;
  }
  return std::fabs(ex) <= tx && std::fabs(ey) <= ty;
}

double OpenCVRadialImage(const OpenCVTerms& t, double r) { return r * OpenCVRadial(t, r * r); }

// The radius in [0, hi] that the radial map r * radial(r^2), growing on [0, hi], takes to rho > 0
// (hi itself when it does not reach rho there): Newton's steps kept inside a bracket that each
// step narrows, bisection where a step would leave it, until a step moves the radius by no more
// than its last bits or the bracket holds no other double.
double OpenCVRadialPreimage(const OpenCVTerms& t, double rho, double hi) {
  if (!(OpenCVRadialImage(t, hi) >= rho)) return hi;
  double lo = 0.0;
  double r = std::min(rho, hi);
  for (int i = 0; i < kNewtonSteps + kBisectionSteps; ++i) {
    const double r2 = r * r;
    const double f = r * OpenCVRadial(t, r2) - rho;
    if (f == 0.0) return r;
    (f < 0.0 ? lo : hi) = r;
    const double slope = OpenCVRadialSlope(t, r2);
    double next = slope > 0.0 ? r - f / slope : lo + (hi - lo) * 0.5;
    if (!(next > lo && next < hi)) next = lo + (hi - lo) * 0.5;
    if (!(next > lo && next < hi)) return lo;
    if (std::fabs(next - r) <= 4.0 * DBL_EPSILON * r) return next;
    r = next;
  }
  return lo;
}

bool OpenCVRay(const CameraModel& camera, double mx, double my, Point3D& ray) {
  const OpenCVTerms t = TermsOf(camera.lens);
  if (camera.lens.derived.tilted) {
    // Undo the tilt: (mx, my, 1) ~ M (x', y', 1), so (x', y', 1) ~ M^-1 (mx, my, 1).
    const double* i = camera.lens.derived.untilt;
    const double X = i[0] * mx + i[1] * my + i[2];
    const double Y = i[3] * mx + i[4] * my + i[5];
    const double Z = i[6] * mx + i[7] * my + i[8];
    if (!(Z != 0.0)) return false;
    mx = X / Z;
    my = Y / Z;
  }
  const double rMax = camera.lens.maxAngle < kHalfPi ? std::tan(camera.lens.maxAngle) : HUGE_VAL;
  const double tx = kSearchPixels / std::fabs(camera.fx);
  const double ty = kSearchPixels / std::fabs(camera.fy);
  // Start from the radial map's own preimage along the pixel's direction.
  const double rho = PlaneRadius(mx, my);
  double x = mx;
  double y = my;
  if (rho > 0.0) {
    double hi = std::isfinite(rMax) ? rMax : rho;
    while (!std::isfinite(rMax) && OpenCVRadialImage(t, hi) < rho && hi < 1e8) hi *= 2.0;
    const double r = OpenCVRadialPreimage(t, rho, hi);
    x = mx * (r / rho);
    y = my * (r / rho);
  }
  if (!OpenCVPolish(t, mx, my, tx, ty, x, y)) return false;
  if (!(PlaneRadius(x, y) <= rMax)) return false;
  ray = Normalized(x, y, 1.0);
  return true;
}

bool FisheyeRay(const CameraModel& camera, double mx, double my, Point3D& ray) {
  const double* k = camera.lens.params;
  const double thetaD = PlaneRadius(mx, my);
  if (thetaD == 0.0) {
    ray = {0.0, 0.0, 1.0};
    return true;
  }
  const double maxAngle = camera.lens.maxAngle;
  const double tolerance = kSearchPixels / std::fmax(std::fabs(camera.fx), std::fabs(camera.fy));
  if (!(thetaD <= camera.lens.derived.maxThetaD + tolerance)) return false;
  double theta = 0.0;
  if (!FisheyeTheta(k, maxAngle, thetaD, tolerance, theta)) return false;
  if (maxAngle >= kPi && theta >= kPi) return false;
  const double s = std::sin(theta) / thetaD;
  ray = {mx * s, my * s, std::cos(theta)};
  return true;
}

bool OmniRay(const CameraModel& camera, double u, double v, Point3D& ray) {
  const double xi = camera.lens.params[0];
  const CameraModel c = OmniDistortion(camera);
  double x = 0.0, y = 0.0;
  if (!PixelRay(c, OmniFold(camera.lens.derived), u, v, kSearchPixels, x, y)) return false;
  const double r2 = x * x + y * y;
  const double disc = 1.0 + (1.0 - xi * xi) * r2;
  if (!(disc >= 0.0)) return false;
  const double k = (xi + std::sqrt(disc)) / (1.0 + r2);
  const Point3D s = {k * x, k * y, k - xi};
  if (!(AngleOffAxis(s.x, s.y, s.z) <= camera.lens.maxAngle)) return false;
  ray = Normalized(s.x, s.y, s.z);
  return std::isfinite(ray.x) && std::isfinite(ray.y) && std::isfinite(ray.z);
}

bool FovRay(double w, double scale, double mx, double my, Point3D& ray) {
  if (w == 0.0) {
    ray = Normalized(mx, my, 1.0);
    return true;
  }
  const double rd = PlaneRadius(mx, my);
  if (rd == 0.0) {
    ray = {0.0, 0.0, 1.0};
    return true;
  }
  if (!(rd * w < kPi)) return false;
  const double theta = std::atan2(std::sin(rd * w), scale * std::cos(rd * w));
  const double s = std::sin(theta) / rd;
  ray = {mx * s, my * s, std::cos(theta)};
  return true;
}

// Whether the projection takes the ray back to the pixel (u, v) as RayOfPixel promises.
bool TakesBack(const CameraModel& camera, const Point3D& ray, double u, double v) {
  if (!(std::isfinite(camera.fx) && std::isfinite(camera.fy) && std::isfinite(camera.cx) &&
        std::isfinite(camera.cy))) {
    return false;
  }
  double mx = 0.0, my = 0.0;
  if (!ModelImage(camera.lens, ray.x, ray.y, ray.z, mx, my)) return false;
  const double tu = kRayResidualPixels + kPixelRounding * (std::fabs(u) + std::fabs(camera.cx));
  const double tv = kRayResidualPixels + kPixelRounding * (std::fabs(v) + std::fabs(camera.cy));
  return std::fabs(mx * camera.fx + camera.cx - u) <= tu &&
         std::fabs(my * camera.fy + camera.cy - v) <= tv;
}

}  // namespace

void SetLensModel(CameraModel& camera, LensModelId id, int count, const double* params) {
  LensModel lens;
  if (id == LensModelId::kBrown4) {
    camera.k1 = params[0];
    camera.k2 = params[1];
    camera.p1 = params[2];
    camera.p2 = params[3];
    camera.lens = lens;
    return;
  }
  lens.id = id;
  lens.count = std::min(std::max(count, 0), kMaxLensParameters);
  std::copy(params, params + lens.count, lens.params);
  const double* p = lens.params;
  LensDerived& d = lens.derived;
  switch (id) {
    case LensModelId::kOpenCV: {
      const OpenCVTerms t = TermsOf(lens);
      lens.maxAngle = OpenCVDomain(t);
      d.tilted = Tilted(t);
      if (d.tilted) {
        TiltMatrix(t.tx, t.ty, d.tilt);
        const double* m = d.tilt;
        const double adjugate[9] = {
            m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
            m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
            m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
        std::copy(adjugate, adjugate + 9, d.untilt);
      }
      break;
    }
    case LensModelId::kFisheye:
      lens.maxAngle = FirstFold([p](double theta) { return FisheyeSlope(p, theta); }, kPi, 1 << 14);
      d.maxThetaD = FisheyeThetaD(p, lens.maxAngle);
      break;
    case LensModelId::kOmni: {
      lens.maxAngle = OmniDomain(p[0], p[1], p[2]);
      const RadialFold fold = AnalyseRadialMap(p[1], p[2]);
      d.folds = fold.folds;
      d.foldRadius = fold.foldRadius;
      d.foldImageRadius = fold.foldImageRadius;
      d.turns = fold.turns;
      d.turnRadius = fold.turnRadius;
      d.turnImageRadius = fold.turnImageRadius;
      break;
    }
    case LensModelId::kDoubleSphere:
      lens.maxAngle = DoubleSphereDomain(p[0], p[1]);
      break;
    case LensModelId::kEucm:
      lens.maxAngle = EucmDomain(p[0], p[1]);
      break;
    case LensModelId::kFov:
      lens.maxAngle = p[0] == 0.0 ? kHalfPi : kPi;
      d.fovScale = 2.0 * std::tan(p[0] / 2.0);
      break;
    default:
      break;
  }
  SetDomainEdge(lens.maxAngle, d);
  camera.k1 = camera.k2 = camera.p1 = camera.p2 = 0.0;
  camera.lens = lens;
}

int LensParameters(const CameraModel& camera, double* params) {
  if (camera.lens.id == LensModelId::kBrown4) {
    params[0] = camera.k1;
    params[1] = camera.k2;
    params[2] = camera.p1;
    params[3] = camera.p2;
    return 4;
  }
  std::copy(camera.lens.params, camera.lens.params + camera.lens.count, params);
  return camera.lens.count;
}

double DomainAngle(const CameraModel& camera) {
  if (camera.lens.id != LensModelId::kBrown4) return camera.lens.maxAngle;
  const RadialFold fold = AnalyseRadialMap(camera.k1, camera.k2);
  return fold.folds ? std::atan(fold.foldRadius) : kHalfPi;
}

double AngleOffAxis(double X, double Y, double Z) { return std::atan2(PlaneRadius(X, Y), Z); }

bool PixelOfCameraPoint(const CameraModel& camera, double X, double Y, double Z,
                        ImagePoint& pixel) {
  if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) return false;
  if (camera.lens.id == LensModelId::kBrown4) {
    if (!(Z > 0.0)) return false;
    const double x = X / Z;
    const double y = Y / Z;
    double foldRadius = 0.0;
    if (RadialFoldRadius(camera.k1, camera.k2, foldRadius) && !(PlaneRadius(x, y) <= foldRadius)) {
      return false;
    }
    pixel = PixelFromNormalized(camera, x, y);
    return true;
  }
  double mx = 0.0, my = 0.0;
  if (!ModelImage(camera.lens, X, Y, Z, mx, my)) return false;
  pixel = {mx * camera.fx + camera.cx, my * camera.fy + camera.cy};
  return true;
}

bool RayOfPixel(const CameraModel& camera, double u, double v, Point3D& ray) {
  const double mx = (u - camera.cx) / camera.fx;
  const double my = (v - camera.cy) / camera.fy;
  if (!std::isfinite(mx) || !std::isfinite(my)) return false;
  const double* p = camera.lens.params;
  Point3D r;
  switch (camera.lens.id) {
    case LensModelId::kBrown4: {
      double x = 0.0, y = 0.0;
      if (!PixelRay(camera, AnalyseRadialMap(camera.k1, camera.k2), u, v, kSearchPixels, x, y)) {
        return false;
      }
      ray = Normalized(x, y, 1.0);
      return true;
    }
    // Every other model's ray is checked by the projection: the closed forms answer where it may
    // not take their ray back (the double sphere's xi = -1 images no direction), and near the rim
    // of a domain that extreme intrinsics or parameters squeeze into a few ulps of direction no
    // ray comes back, whatever found it.
    case LensModelId::kOpenCV:
      if (!OpenCVRay(camera, mx, my, r)) return false;
      break;
    case LensModelId::kFisheye:
      if (!FisheyeRay(camera, mx, my, r)) return false;
      break;
    case LensModelId::kOmni:
      if (!OmniRay(camera, u, v, r)) return false;
      break;
    case LensModelId::kDoubleSphere:
      if (!DoubleSphereRay(p[0], p[1], mx, my, r)) return false;
      r = Normalized(r.x, r.y, r.z);
      break;
    case LensModelId::kEucm:
      if (!EucmRay(p[0], p[1], mx, my, r)) return false;
      break;
    case LensModelId::kFov:
      if (!FovRay(p[0], camera.lens.derived.fovScale, mx, my, r)) return false;
      break;
    default:
      return false;
  }
  if (!TakesBack(camera, r, u, v)) return false;
  ray = r;
  return true;
}
