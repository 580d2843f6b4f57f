#include "render/draw_object.h"

#include <opencv2/imgproc.hpp>

#include "geometry/clipping.h"
#include "geometry/curved_edge.h"
#include "geometry/model_edge.h"
#include "geometry/projection.h"
#include "render/annotations.h"
#include "render/pixel.h"
#include "scene/hidden_points.h"

bool ClipEdge(const CameraModel& camera, const WireObject& object, const Edge& e, double near,
              int width, int height, ImagePoint& first, ImagePoint& second) {
  if (camera.lens.id == LensModelId::kBrown4) {
    return ClipEdge(camera, object, e, near, first, second);
  }
  first = {0.0, 0.0};
  second = {0.0, 0.0};
  EdgePieces pieces;
  if (!ModelEdge(camera, object.points[e.from], object.points[e.to], e.kind, near, width, height,
                 pieces)) {
    return false;
  }
  first = pieces.vertices.front();
  second = pieces.vertices.back();
  return true;
}

bool ClipEdge(const CameraModel& camera, const WireObject& object, const Edge& e, double near,
              ImagePoint& first, ImagePoint& second) {
  first = {0.0, 0.0};
  second = {0.0, 0.0};
  const Point3D& A = object.points[e.from];
  const Point3D& B = object.points[e.to];
  return e.kind == EDGE_SEGMENT ? ClipSegment(camera, first, second, A, B, near)
                                : ClipLine(camera, first, second, A, B, near);
}

bool CurvedObjectEdge(const CameraModel& camera, const WireObject& object, const Edge& e,
                      double near, std::vector<ImagePoint>& polyline) {
  return CurvedEdge(camera, object.points[e.from], object.points[e.to], e.kind, near, polyline);
}

CameraModel PinholeOf(const CameraModel& camera, int width, int height) {
  CameraModel pinhole = camera;
  pinhole.lens = LensModel();
  pinhole.k1 = 0.0;
  pinhole.k2 = 0.0;
  pinhole.p1 = 0.0;
  pinhole.p2 = 0.0;
  SetImageBounds(pinhole, width, height);
  return pinhole;
}

CameraModel GhostCamera(const ViewerState& view) {
  return PinholeOf(view.m_camera, view.m_imageWidth, view.m_imageHeight);
}

namespace {

// Dashes start at p1 with one untouched pixel, then four grey ones, and so on; k counts the pixels
// walked so far, so that a polyline's pattern goes on across its pieces. The iterator walks only
// the part inside the image. A piece that starts on the pixel where the one before ended (walked
// true, last that pixel) does not walk it twice; on return walked and last tell where this piece
// ended.
void DrawDashed(cv::Mat& image, cv::Point p1, cv::Point p2, unsigned char grey, int& k,
                bool& walked, cv::Point& last) {
  cv::LineIterator it(image, p1, p2, 8, false);
  int i = 0;
  if (walked && it.count > 0 && it.pos() == last) {
    ++i;
    ++it;
  }
  for (; i < it.count; ++i, ++it, ++k) {
    if (k % 5 != 0) **it = grey;
    walked = true;
    last = it.pos();
  }
}

void DrawSolid(cv::Mat& image, cv::Point p1, cv::Point p2, unsigned char grey) {
  cv::line(image, p1, p2, cv::Scalar(grey, grey, grey, 0), 1, cv::LINE_8, 0);
}

// Every edge of object seen by camera, in the two passes; labels and the count of drawn edges only
// when labels is true (the picture itself, not the ghost under it).
int DrawEdges(const ViewerState& view, const CameraModel& camera, WireObject& object,
              cv::Mat& image, const std::vector<ImagePoint>* projected, bool curved,
              std::vector<ImagePoint>& curve, unsigned char dashedGrey, unsigned char solidGrey) {
  const bool hasFaces = object.numFaces > 0;
  int drawnEdges = 0;
  ImagePoint first;
  ImagePoint second;
  const bool model = camera.lens.id != LensModelId::kBrown4;
  EdgePieces pieces;
  for (int pass = hasFaces ? 0 : 1; pass < 2; ++pass) {
    const bool dashedPass = pass == 0;
    for (int e = 0; e < object.numEdges; ++e) {
      const Edge& edge = object.edges[e];
      const bool hiddenEnd = hasFaces && (object.hidden[edge.from] || object.hidden[edge.to]);
      if (hiddenEnd != dashedPass) continue;
      // The chord between the clipped ends, or the curve the lens makes of it; a two-vertex
      // polyline draws exactly the chord.
      if (model) {
        // Every lens model but brown4 draws the edge as it images it, in pieces.
        if (!ModelEdge(camera, object.points[edge.from], object.points[edge.to], edge.kind,
                       view.m_nearClip, image.cols, image.rows, pieces)) {
          continue;
        }
        for (std::size_t i = 0; i < pieces.Count(); ++i) {
          curve.assign(pieces.vertices.begin() + pieces.Begin(i),
                       pieces.vertices.begin() + pieces.End(i));
          DrawPolyline(image, curve, dashedPass, dashedPass ? dashedGrey : solidGrey);
        }
        if (projected != nullptr) {
          DrawEdgeLabels(view, image, object, *projected, edge.from, edge.to,
                         pieces.vertices.front(), pieces.vertices.back());
        }
        ++drawnEdges;
        continue;
      }
      if (curved) {
        if (!CurvedObjectEdge(camera, object, edge, view.m_nearClip, curve)) continue;
        first = curve.front();
        second = curve.back();
      } else {
        if (!ClipEdge(camera, object, edge, view.m_nearClip, image.cols, image.rows, first,
                      second)) {
          continue;
        }
        curve.assign({first, second});
      }
      DrawPolyline(image, curve, dashedPass, dashedPass ? dashedGrey : solidGrey);
      if (projected != nullptr) {
        DrawEdgeLabels(view, image, object, *projected, edge.from, edge.to, first, second);
      }
      ++drawnEdges;
    }
  }
  return drawnEdges;
}

}  // namespace

void DrawPolyline(cv::Mat& image, const std::vector<ImagePoint>& polyline, bool dashed,
                  unsigned char grey) {
  int k = 0;
  bool walked = false;
  cv::Point last;
  cv::Point p1;
  cv::Point p2;
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
    if (!EdgeToPixels(polyline[i], polyline[i + 1], p1, p2)) continue;
    if (!dashed) {
      DrawSolid(image, p1, p2, grey);
      continue;
    }
    DrawDashed(image, p1, p2, grey, k, walked, last);
  }
}

void DrawObject(const ViewerState& view, WireObject& object, cv::Mat& image,
                std::vector<ImagePoint>& projected, std::vector<ImagePoint>& curve) {
  const CameraModel& camera = view.m_camera;
  ProjectPoints(camera, object, projected);
  if (object.numFaces > 0) MarkHiddenPoints(camera, object);
  if (view.m_pinholeGhost) {
    // The hidden flags depend on the camera centre alone, which the pinhole shares.
    DrawEdges(view, GhostCamera(view), object, image, nullptr, false, curve, kGhostGrey,
              kGhostGrey);
  }
  const int drawnEdges = DrawEdges(view, camera, object, image, &projected, view.m_curvedEdges,
                                   curve, kDashedGrey, kSolidGrey);
  DrawAngleReadout(view, object, drawnEdges, image);
}

void DrawObject(const ViewerState& view, WireObject& object, cv::Mat& image,
                std::vector<ImagePoint>& projected) {
  std::vector<ImagePoint> curve;
  DrawObject(view, object, image, projected, curve);
}
