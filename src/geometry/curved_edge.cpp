/*
 * Cuts an edge to its visible part in the normalized plane, then turns that straight segment into
 * pixel vertices. CurvedEdge picks the cut by edge kind and returns before touching polyline when
 * nothing is left. Without distortion the two ends suffice; otherwise the curve between them is
 * sampled.
 */
#include "geometry/curved_edge.h"

#include "geometry/curve_sampling.h"

bool HasDistortion(const CameraModel& camera) {
  return !(camera.k1 == 0.0 && camera.k2 == 0.0 && camera.p1 == 0.0 && camera.p2 == 0.0);
}

void ImageOfNormalizedSegment(const CameraModel& camera, const NormalizedSegment& part,
                              std::vector<ImagePoint>& polyline) {
  polyline.clear();
  const ImagePoint first = PixelFromNormalized(camera, part.x1, part.y1);
  const ImagePoint last = PixelFromNormalized(camera, part.x2, part.y2);
  polyline.push_back(first);
  if (!HasDistortion(camera)) {
    polyline.push_back(last);
    return;
  }
  const double x1 = part.x1;
  const double y1 = part.y1;
  const double dx = part.x2 - part.x1;
  const double dy = part.y2 - part.y1;
  const auto at = [&camera, x1, y1, dx, dy](double t) {
    return PixelFromNormalized(camera, x1 + dx * t, y1 + dy * t);
  };
  // At t = 1, x1 + dx * t can round differently from x2, so both ends are passed in as computed
  // from the segment's own coordinates.
  SampleCurve(at, first, last, 1.0, 1.0, polyline);
}

bool CurvedEdge(const CameraModel& camera, const Point3D& A, const Point3D& B, EdgeKind kind,
                double near, std::vector<ImagePoint>& polyline) {
  NormalizedSegment part;
  const bool visible = kind == EDGE_SEGMENT ? VisibleSegment(camera, A, B, near, part)
                                            : VisibleLine(camera, A, B, near, part);
  if (!visible) return false;
  ImageOfNormalizedSegment(camera, part, polyline);
  return true;
}
