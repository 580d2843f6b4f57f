#pragma once
// The virtual camera: a pinhole with radial-tangential (Brown-Conrady) lens distortion, or one of
// the other lens models of lens_model.h.
//
// Parameters, in field order: fx, fy, cx, cy (pixels), k1, k2, p1, p2 (unitless).
// Model, for a world point P (frames as in types.h):
//     (Xc, Yc, Zc) = R * (P - center)                     camera frame, Zc is the depth
//     x = Xc / Zc,  y = Yc / Zc                           normalized, undistorted
//     r2 = x*x + y*y,  radial = 1 + k1*r2 + k2*r2*r2
//     x_d = x*radial + 2*p1*x*y + p2*(r2 + 2*x*x)
//     y_d = y*radial + p1*(r2 + 2*y*y) + 2*p2*x*y         normalized, distorted
//     u = fx*x_d + cx,  v = fy*y_d + cy                   pixels, origin top-left, v down
// There is no third radial term and no skew.
//
// Valid where the distortion is a one-to-one map over the image: Undistort inverts it by
// fixed-point iteration, which converges only for mild distortion. Where it does not converge
// (no preimage, fold-back, overshoot, or non-finite intrinsics), Undistort still stops after
// kUndistortMaxIterations and returns finite values; see Undistort below.
//
// The image rectangle xMin..xMax, yMin..yMax is held in normalized undistorted coordinates:
// (xMin, yMin) is the undistorted image of pixel (0, 0), (xMax, yMax) that of pixel
// (width, height). It is valid only after SetImageBounds has run on the current intrinsics.
//
// The pose: R is the world-to-camera rotation, row 0 = image right, row 1 = image down,
// row 2 = viewing direction, each a unit vector in world coordinates; center is the centre of
// projection in world coordinates. Pan 0, tilt 0 looks along world +Y with image right = +X.
#include "geometry/lens_model.h"
#include "geometry/types.h"

struct CameraModel {
  double fx = 0.0;
  double fy = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  double k1 = 0.0;
  double k2 = 0.0;
  double p1 = 0.0;
  double p2 = 0.0;
  double xMin = 0.0;
  double xMax = 0.0;
  double yMin = 0.0;
  double yMax = 0.0;
  double R[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  Point3D center;
  // The lens model (lens_model.h). brown4, the default, is k1, k2, p1, p2 above and everything
  // in this file; every other model is drawn through lens_projection.h, and k1..p2 are then 0.
  LensModel lens;
};

// pi as the program uses it for every degree-to-radian conversion (degrees * kPi / 180).
constexpr double kPi = 3.141592653589793;

// Largest number of iterations Undistort runs before it gives up on convergence.
constexpr int kUndistortMaxIterations = 100;

// Sets center = (X, Y, Z) and R from pan and tilt in degrees. A positive pan turns the view
// counterclockwise seen from above, a positive tilt raises it; there is no roll.
void SetPose(CameraModel& camera, double X, double Y, double Z, double pan, double tilt);

// Sets xMin..yMax from the intrinsics and the image size in pixels, by undistorting the
// normalized positions of pixel (0, 0) and pixel (width, height). Always leaves finite bounds:
// Undistort never returns a non-finite value (see below).
void SetImageBounds(CameraModel& camera, int width, int height);

// Distorts the normalized point (x, y) in place. Reads only k1, k2, p1, p2.
//
// The sums are grouped, on purpose, exactly as
//     r2 = x*x + y*y,  radial = (k1*r2 + 1) + (k2*r2)*r2
//     x_d = (((2*p1)*x)*y + radial*x) + p2*((2*x)*x + r2)
//     y_d = (p1*((2*y)*y + r2) + radial*y) + ((2*p2)*x)*y
// Floating-point addition is not associative, and an end point that clipping leaves in place must
// come out bit for bit equal to the projected point (the labels find such ends by ==): so
// projection and both clippers run this one sequence of operations, built with
// -ffp-contract=off. ProjectPoints has a second copy of it, two points at a time
// (ProjectPairs in projection.cpp), which must stay in step with this one; a test pins both to
// the last bit (DistortGrouping in tests/geometry/camera_model_test.cpp).
void Distort(const CameraModel& camera, double& x, double& y);

// Undistorts the normalized distorted point (x, y) in place by fixed-point iteration:
// estimate <- estimate - (Distort(estimate) - input), stopping after the update of the first
// iteration whose residual (measured before that update) has a squared norm below
// tau = (0.1 / fx)^2 + (0.1 / fy)^2, a tenth of a pixel along each axis.
//
// When that never happens within kUndistortMaxIterations iterations, or the converged result is
// not finite, the result is the estimate with the smallest finite residual seen, that is the
// point whose distorted image comes closest to the input. When no residual was finite, the
// result is the input itself with NaN replaced by 0 and +-infinity by +-DBL_MAX. The result is
// therefore always finite.
void Undistort(const CameraModel& camera, double& x, double& y);

// --- The two routines that every projection shares --------------------------------------------
// Projection (ProjectPoints) and both clippers call these, so that an end point that clipping
// leaves in place comes out bit for bit equal to the projected point.

struct CameraPoint {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;  // depth
};

// (Xc, Yc, Zc) = R * (P - center), each row summed as (r0*dx + r1*dy) + r2*dz.
inline CameraPoint CameraFromWorld(const CameraModel& camera, const Point3D& p) {
  const double dx = p.x - camera.center.x;
  const double dy = p.y - camera.center.y;
  const double dz = p.z - camera.center.z;
  const double(&R)[3][3] = camera.R;
  return {(R[0][0] * dx + R[0][1] * dy) + R[0][2] * dz,
          (R[1][0] * dx + R[1][1] * dy) + R[1][2] * dz,
          (R[2][0] * dx + R[2][1] * dy) + R[2][2] * dz};
}

// Distorts the normalized undistorted point (x, y) and maps it to pixels.
inline ImagePoint PixelFromNormalized(const CameraModel& camera, double x, double y) {
  Distort(camera, x, y);
  return {x * camera.fx + camera.cx, y * camera.fy + camera.cy};
}
