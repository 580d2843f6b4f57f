#include "geometry/projection.h"

ImagePoint ProjectPoint(const CameraModel& camera, const Point3D& p) {
  const CameraPoint c = CameraFromWorld(camera, p);
  if (c.Z == 0.0) return {0.0, 0.0};
  return PixelFromNormalized(camera, c.X / c.Z, c.Y / c.Z);
}

void ProjectPoints(const CameraModel& camera, const WireObject& object,
                   std::vector<ImagePoint>& imagePoints) {
  imagePoints.clear();
  for (const Point3D& p : object.points) imagePoints.push_back(ProjectPoint(camera, p));
}
