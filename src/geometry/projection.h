#pragma once
#include <vector>

#include "geometry/camera_model.h"
#include "geometry/types.h"

// Maps every point of the object to its pixel position, index for index: camera transform,
// perspective division, distortion, pixel mapping; no clipping, no rounding. imagePoints is
// emptied first (its capacity is kept). A point at depth exactly 0 yields (0, 0). Points behind
// the camera are divided by their negative depth like any other, so they land mirrored through
// the principal point. Under a lens model other than brown4 the pixel is PixelOfCameraPoint's
// (lens_projection.h), and (NaN, NaN) for a point outside the model's domain.
void ProjectPoints(const CameraModel& camera, const WireObject& object,
                   std::vector<ImagePoint>& imagePoints);

// The same for a single world point.
ImagePoint ProjectPoint(const CameraModel& camera, const Point3D& p);
