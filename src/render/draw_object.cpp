#include "render/draw_object.h"

#include <opencv2/imgproc.hpp>

#include "geometry/clipping.h"
#include "geometry/projection.h"
#include "render/annotations.h"
#include "render/pixel.h"
#include "scene/hidden_points.h"

bool ClipEdge(const CameraModel& camera, const WireObject& object, const Edge& e, double near,
              ImagePoint& first, ImagePoint& second) {
  first = {0.0, 0.0};
  second = {0.0, 0.0};
  const Point3D& A = object.points[e.from];
  const Point3D& B = object.points[e.to];
  return e.kind == EDGE_SEGMENT ? ClipSegment(camera, first, second, A, B, near)
                                : ClipLine(camera, first, second, A, B, near);
}

namespace {

// Dashes start at p1 with one untouched pixel, then four grey ones, and so on. The iterator walks
// only the part inside the image.
void DrawDashed(cv::Mat& image, cv::Point p1, cv::Point p2) {
  cv::LineIterator it(image, p1, p2, 8, false);
  for (int k = 0; k < it.count; ++k, ++it) {
    if (k % 5 != 0) **it = kDashedGrey;
  }
}

void DrawSolid(cv::Mat& image, cv::Point p1, cv::Point p2) {
  cv::line(image, p1, p2, cv::Scalar(kSolidGrey, kSolidGrey, kSolidGrey, 0), 1, cv::LINE_8, 0);
}

}  // namespace

void DrawObject(const ViewerState& view, WireObject& object, cv::Mat& image,
                std::vector<ImagePoint>& projected) {
  const CameraModel& camera = view.m_camera;
  ProjectPoints(camera, object, projected);
  const bool hasFaces = object.numFaces > 0;
  if (hasFaces) MarkHiddenPoints(camera, object);

  int drawnEdges = 0;
  ImagePoint first;
  ImagePoint second;
  cv::Point p1;
  cv::Point p2;
  for (int pass = hasFaces ? 0 : 1; pass < 2; ++pass) {
    const bool dashedPass = pass == 0;
    for (int e = 0; e < object.numEdges; ++e) {
      const Edge& edge = object.edges[e];
      const bool hiddenEnd = hasFaces && (object.hidden[edge.from] || object.hidden[edge.to]);
      if (hiddenEnd != dashedPass) continue;
      if (!ClipEdge(camera, object, edge, view.m_nearClip, first, second)) continue;
      if (EdgeToPixels(first, second, p1, p2)) {
        if (dashedPass) {
          DrawDashed(image, p1, p2);
        } else {
          DrawSolid(image, p1, p2);
        }
      }
      DrawEdgeLabels(view, image, object, projected, edge.from, edge.to, first, second);
      ++drawnEdges;
    }
  }
  DrawAngleReadout(view, object, drawnEdges, image);
}
