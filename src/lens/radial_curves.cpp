/*
 * Samples the lens's image radius and five closed-form radii on one shared grid of angles, and
 * picks the closed form nearest the lens. RadialCurvesOf drives the work, summing each
 * projection's error while it fills the curves. NaN from ClassicRadius or ModelRadius means no
 * radius at that angle, and it decides what is summed and which projections drop out.
 */
#include "lens/radial_curves.h"

#include <cmath>
#include <limits>

#include "geometry/lens_projection.h"

const char* ClassicProjectionName(ClassicProjection projection) {
  switch (projection) {
    case ClassicProjection::kPerspective:
      return "perspective";
    case ClassicProjection::kEquidistant:
      return "equidistant";
    case ClassicProjection::kEquisolid:
      return "equisolid";
    case ClassicProjection::kStereographic:
      return "stereographic";
    case ClassicProjection::kOrthographic:
      return "orthographic";
  }
  return "";
}

const char* ClassicProjectionFormula(ClassicProjection projection) {
  switch (projection) {
    case ClassicProjection::kPerspective:
      return "f tan(t)";
    case ClassicProjection::kEquidistant:
      return "f t";
    case ClassicProjection::kEquisolid:
      return "2f sin(t/2)";
    case ClassicProjection::kStereographic:
      return "2f tan(t/2)";
    case ClassicProjection::kOrthographic:
      return "f sin(t)";
  }
  return "";
}

double ClassicRadius(ClassicProjection projection, double f, double theta) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  switch (projection) {
    case ClassicProjection::kPerspective:
      // From 90 degrees on the ray no longer meets the image plane in front, and the tangent would
      // turn negative.
      return theta < kPi / 2.0 ? f * std::tan(theta) : kNaN;
    case ClassicProjection::kEquidistant:
      return f * theta;
    case ClassicProjection::kEquisolid:
      return 2.0 * f * std::sin(theta / 2.0);
    case ClassicProjection::kStereographic:
      return theta < kPi ? 2.0 * f * std::tan(theta / 2.0) : kNaN;
    case ClassicProjection::kOrthographic:
      // Past 90 degrees the sine falls again and would repeat the radius of a smaller angle.
      return theta <= kPi / 2.0 ? f * std::sin(theta) : kNaN;
  }
  return kNaN;
}

double ModelRadius(const CameraModel& camera, double theta) {
  ImagePoint pixel;
  if (!PixelOfCameraPoint(camera, std::sin(theta), 0.0, std::cos(theta), pixel)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return pixel.x - camera.cx;
}

RadialCurves RadialCurvesOf(const CameraModel& camera, double thetaMax, int samples) {
  RadialCurves curves;
  // Written as !(thetaMax > 0.0) so that NaN is turned away too; the curves then stay empty.
  if (samples < 1 || !(thetaMax > 0.0) || !std::isfinite(thetaMax)) return curves;
  double error[kClassicProjectionCount] = {};
  bool out[kClassicProjectionCount] = {};
  int counted = 0;
  for (int k = 0; k <= samples; ++k) {
    const double theta = thetaMax * k / samples;
    const double r = k == 0 ? 0.0 : ModelRadius(camera, theta);
    curves.theta.push_back(theta);
    curves.model.push_back(r);
    for (int p = 0; p < kClassicProjectionCount; ++p) {
      const double c = ClassicRadius(static_cast<ClassicProjection>(p), camera.fx, theta);
      curves.classic[p].push_back(c);
      // The classic radius is already stored, so all curves keep equal length; the angle just
      // counts for no projection.
      if (!std::isfinite(r)) continue;
      if (std::isfinite(c)) {
        // In focal lengths: with fx = 500, radii 520 and 510 add 0.02. The sums rank like means,
        // since every projection still in the running has the same number of terms.
        error[p] += std::fabs(c - r) / std::fabs(camera.fx);
      } else {
        out[p] = true;
      }
    }
    if (std::isfinite(r)) ++counted;
  }
  // The axis itself counts as one, so at least one angle off it must have a radius.
  if (counted < 2 || !(std::fabs(camera.fx) > 0.0)) return curves;
  for (int p = 0; p < kClassicProjectionCount; ++p) {
    if (out[p] || !std::isfinite(error[p])) continue;
    // The strict comparison leaves a tie with the earlier enumerator.
    if (!curves.haveClosest || error[p] < error[static_cast<int>(curves.closest)]) {
      curves.closest = static_cast<ClassicProjection>(p);
      curves.haveClosest = true;
    }
  }
  return curves;
}
