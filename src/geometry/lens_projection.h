#pragma once
// Projection and pixel rays under every lens model of lens_model.h: the one way from a point of
// the camera frame to its pixel and back for the models other than brown4, and for brown4 the
// same bits as ProjectPoint and PixelRay.
#include <cfloat>

#include "geometry/camera_model.h"
#include "geometry/types.h"

// Sets camera's lens to model id with count parameters (which must have passed
// CheckLensParameters), and computes its domain. brown4's four parameters go to k1..p2; every
// other model sets k1..p2 to 0, so that the brown4 paths see an ideal lens.
void SetLensModel(CameraModel& camera, LensModelId id, int count, const double* params);

// The parameters of camera's lens in the order of its model's row, into params (room for
// kMaxLensParameters); returns their count. brown4: k1, k2, p1, p2.
int LensParameters(const CameraModel& camera, double* params);

// The half angle of the domain in radians: for brown4 atan of the fold radius of k1, k2 (pi / 2
// when nothing folds), for the others lens.maxAngle.
double DomainAngle(const CameraModel& camera);

// The angle of the direction (X, Y, Z) off the axis, in radians: atan2(sqrt(X^2 + Y^2), Z).
double AngleOffAxis(double X, double Y, double Z);

// The pixel of the camera-frame point (X, Y, Z) under camera's model: true when the point is in
// the domain (whether or not the pixel lies inside the image), false (pixel untouched) outside
// it, at the centre of projection, or where a coordinate is not finite. brown4: Z > 0 and the
// first branch of its radial map, and then bit for bit ProjectPoint's pixel.
bool PixelOfCameraPoint(const CameraModel& camera, double X, double Y, double Z, ImagePoint& pixel);

// The rounding of a pixel's own coordinates on their way to the normalized plane and back,
// (u - cx) / fx * fx + cx, relative to |u| + |cx|: what RayOfPixel allows beyond
// kRayResidualPixels (it matters only millions of pixels away from the image).
constexpr double kPixelRounding = 8 * DBL_EPSILON;

// The unit ray of the pixel (u, v) in the camera frame: true when the pixel lies in the image of
// the domain, and then PixelOfCameraPoint takes the ray back to within kRayResidualPixels (plus
// kPixelRounding of |u| + |cx|, |v| + |cy|) of (u, v) along each axis; false (ray untouched)
// otherwise, also where no ray can come back that close (near the rim of a domain that extreme
// parameters squeeze into a few ulps of direction) and where fx, fy, cx or cy is not finite.
// Closed form for ds, eucm, fov and omni without distortion, a bracketed Newton search for the
// others; every model's ray but brown4's is checked by the projection.
bool RayOfPixel(const CameraModel& camera, double u, double v, Point3D& ray);
