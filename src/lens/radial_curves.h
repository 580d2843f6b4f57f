#pragma once
// The lens's radial map against the five classic projections: how far from the principal point,
// in pixels, the lens images a ray theta off the axis, beside where each classic lens with the same
// focal length would put it. The lens picture's radial panel draws these curves, and names the
// classic projection the lens is closest to.
//
//   perspective    r = f tan(theta)          (the pinhole; only below 90 degrees)
//   equidistant    r = f theta
//   equisolid      r = 2 f sin(theta / 2)
//   stereographic  r = 2 f tan(theta / 2)
//   orthographic   r = f sin(theta)          (only up to 90 degrees)
//
// The lens's own curve is taken along the image's x axis: the ray (sin theta, 0, cos theta)
// projected with PixelOfCameraPoint, r = u - cx, and the classic curves use f = fx.
#include <string>
#include <vector>

#include "geometry/camera_model.h"

enum class ClassicProjection : int {
  kPerspective = 0,
  kEquidistant = 1,
  kEquisolid = 2,
  kStereographic = 3,
  kOrthographic = 4,
};

constexpr int kClassicProjectionCount = 5;

// "perspective", "equidistant", ...
const char* ClassicProjectionName(ClassicProjection projection);
// "f tan(t)", "f t", "2f sin(t/2)", "2f tan(t/2)", "f sin(t)".
const char* ClassicProjectionFormula(ClassicProjection projection);

// The image radius of projection at focal length f for the angle theta (radians); NaN where the
// projection has none (perspective from 90 degrees on, orthographic beyond 90 degrees).
double ClassicRadius(ClassicProjection projection, double f, double theta);

// The lens's image radius for the angle theta along the image's x axis, pixels; NaN where theta
// lies outside the model's domain.
double ModelRadius(const CameraModel& camera, double theta);

// The lens's curve and the classic ones at samples + 1 angles from 0 to thetaMax.
struct RadialCurves {
  std::vector<double> theta;                             // radians
  std::vector<double> model;                             // ModelRadius, pixels (NaN: none)
  std::vector<double> classic[kClassicProjectionCount];  // ClassicRadius with f = fx
  // The classic projection whose curve lies nearest the lens's over the angles where the lens has
  // a radius (the mean of |r_classic - r_model| / f; a projection without a radius at such an
  // angle is out).
  ClassicProjection closest = ClassicProjection::kPerspective;
  bool haveClosest = false;
};

RadialCurves RadialCurvesOf(const CameraModel& camera, double thetaMax, int samples);
