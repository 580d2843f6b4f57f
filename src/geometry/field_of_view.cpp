/*
 * Measures a camera's field of view by turning border pixels into rays and taking their angles off
 * the axis. Each span adds the angles of two opposite pixels, while the maximum comes from a walk
 * around the border. A pixel without a ray yields NaN, which spreads through a span's sum but only
 * sets a flag in the walk.
 */
#include "geometry/field_of_view.h"

#include <cmath>
#include <cstdio>

#include "geometry/lens_projection.h"

namespace {

// The angle of the ray of (u, v) in degrees; NaN when it has none.
double RayAngle(const CameraModel& camera, double u, double v) {
  Point3D ray;
  if (!RayOfPixel(camera, u, v, ray)) return NAN;
  return AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi;
}

}  // namespace

FieldOfViewAngles FieldOfViewAnglesOf(const CameraModel& camera, int width, int height) {
  FieldOfViewAngles fov;
  const double w = width;
  const double h = height;
  fov.horizontal = RayAngle(camera, 0.0, camera.cy) + RayAngle(camera, w, camera.cy);
  fov.vertical = RayAngle(camera, camera.cx, 0.0) + RayAngle(camera, camera.cx, h);
  fov.diagonal = RayAngle(camera, 0.0, 0.0) + RayAngle(camera, w, h);
  double largest = NAN;
  const auto take = [&](double u, double v) {
    const double a = RayAngle(camera, u, v);
    if (std::isnan(a)) {
      fov.domainInsideImage = true;
      return;
    }
    // The negated test lets the first angle replace the NaN start value, since comparisons with
    // NaN are false.
    if (!(a <= largest)) largest = a;
  };
  for (int u = 0; u <= width; ++u) {
    take(u, 0.0);
    take(u, h);
  }
  // The first loop took the corners, so a 4 by 3 image gives 10 + 4 = 14 samples.
  for (int v = 1; v < height; ++v) {
    take(0.0, v);
    take(w, v);
  }
  fov.max = largest;
  return fov;
}

std::string DescribeDomain(const CameraModel& camera, const FieldOfViewAngles& fov) {
  char text[200];
  std::snprintf(text, sizeof text,
                "the model images every direction up to %.1f degrees off the axis one to one; %s",
                DomainAngle(camera) * 180.0 / kPi,
                fov.domainInsideImage
                    ? "the image reaches beyond that cone, whose pixels have no ray"
                    : "the image lies inside it");
  return text;
}
