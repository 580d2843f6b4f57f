#pragma once
// The ray of a pixel: the pixel's normalized distorted position ((u - cx) / fx, (v - cy) / fy)
// taken back through the lens to the normalized undistorted point (x, y) that the lens images
// there, on the first branch of the radial map (geometry/radial_fold.h). The one way back for the
// whole program: the overview's true field of view, the lens field and the distortion table.
//
// A result is a ray when Distort takes it to the pixel's normalized distorted position within the
// given tolerance in pixels along each axis, and its normalized radius is at most the fold radius
// (when the lens folds). Where the lens folds inside the image, the pixels beyond the fold's image
// have none; with p1 = p2 = 0 those are exactly the pixels whose normalized distorted radius
// exceeds the map's largest value, the statement of the matrices window.
//
// How it is found:
//   - p1 = p2 = 0 (a purely radial lens): the ray lies along the pixel's own direction, at the
//     first-branch root r of r (1 + k1 r^2 + k2 r^4) = rho (FirstBranchRadius), a one-dimensional
//     search that is exact and far cheaper than a two-dimensional one;
//   - otherwise: Undistort, then Newton's method on Distort with its exact Jacobian; where that
//     does not reach the pixel on the first branch (Undistort's fixed-point iteration diverges for
//     a strong pincushion and crawls near the fold), Newton again from the radial map's own
//     first-branch preimage along the pixel's direction.
#include <cfloat>
#include <cmath>

#include "geometry/camera_model.h"
#include "geometry/radial_fold.h"

// sqrt(x^2 + y^2) where the squares neither overflow nor underflow, std::hypot elsewhere: the same
// to an ulp at a fraction of the cost, for the loops over every pixel.
inline double PlaneRadius(double x, double y) {
  const double s = x * x + y * y;
  return s >= DBL_MIN && s <= DBL_MAX ? std::sqrt(s) : std::hypot(x, y);
}

// How close the lens must put a pixel's ray to the pixel, in pixels along each axis, for a table
// of rays that is checked against another implementation of the model.
constexpr double kRayResidualPixels = 1e-9;

// Enough for drawing (a tenth of a pixel, Undistort's own stopping tolerance): the overview's
// outline of the field of view.
constexpr double kDrawingRayPixels = 0.1;

// The ray (x, y) of the image position (u, v) on the first branch, to within tolerance pixels;
// false (x, y untouched) when it has none there or the intrinsics are unusable. fold is
// AnalyseRadialMap(camera.k1, camera.k2).
bool PixelRay(const CameraModel& camera, const RadialFold& fold, double u, double v,
              double tolerance, double& x, double& y);

// As PixelRay, starting from (x, y) (a neighbour's ray) instead of from nothing: its radius for a
// purely radial lens, the start of Newton's method otherwise; falls back to PixelRay when that
// does not converge on the first branch.
bool PixelRayFrom(const CameraModel& camera, const RadialFold& fold, double u, double v,
                  double tolerance, double& x, double& y);
