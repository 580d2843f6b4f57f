#include "render/draw_model.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "geometry/clipping.h"
#include "geometry/curved_edge.h"
#include "geometry/lens_projection.h"
#include "geometry/model_edge.h"
#include "render/annotations.h"
#include "render/draw_object.h"
#include "render/pixel.h"

void ProjectModelPoints(const CameraModel& camera, double near, const WireObject& object,
                        ModelScratch& scratch) {
  const std::size_t count = object.points.size();
  scratch.projected.resize(count);
  scratch.inside.resize(count);
  scratch.pixels.resize(count);
  const Point3D* in = object.points.data();
  ImagePoint* out = scratch.projected.data();
  unsigned char* mark = scratch.inside.data();
  cv::Point* pixel = scratch.pixels.data();
  const CameraModel& c = camera;
  if (camera.lens.id != LensModelId::kBrown4) {
    // The model's pixel, in view where the point is at least near from the centre, in the domain
    // and inside the picture. k1..p2 are 0 under these models, so SetImageBounds made the bounds
    // those of the pinhole: pixel (width, height) is (xMax, yMax) mapped back, to rounding.
    const double width = std::round(c.xMax * c.fx + c.cx);
    const double height = std::round(c.yMax * c.fy + c.cy);
    for (std::size_t i = 0; i < count; ++i) {
      const CameraPoint p = CameraFromWorld(camera, in[i]);
      ImagePoint q;
      const bool imaged = PixelOfCameraPoint(camera, p.X, p.Y, p.Z, q);
      out[i] = imaged ? q : ImagePoint{NAN, NAN};
      const double distance = std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z);
      if (!imaged || !(distance >= near) ||
          !(q.x >= 0.0 && q.x <= width && q.y >= 0.0 && q.y <= height)) {
        mark[i] = kOutOfView;
      } else {
        mark[i] = ToPixel(out[i], pixel[i]) ? kPixelReady : kInView;
      }
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // ProjectPoint's operations; the division is shared with the test of ClipSegment (both ends
    // at depth >= near) and ClipNormalizedSegment (inside the rectangle, borders included).
    const CameraPoint p = CameraFromWorld(camera, in[i]);
    if (p.Z == 0.0) {
      out[i] = {0.0, 0.0};
      mark[i] = kOutOfView;
      continue;
    }
    const double x = p.X / p.Z;
    const double y = p.Y / p.Z;
    out[i] = PixelFromNormalized(camera, x, y);
    if (!(p.Z >= near && c.xMin <= x && x <= c.xMax && c.yMin <= y && y <= c.yMax)) {
      mark[i] = kOutOfView;
    } else {
      mark[i] = ToPixel(out[i], pixel[i]) ? kPixelReady : kInView;
    }
  }
}

bool ClipModelEdge(const ModelEdgeView& view, const Edge& e, ImagePoint& first,
                   ImagePoint& second) {
  const ModelScratch& s = view.scratch;
  if (s.inside[e.from] != kOutOfView && s.inside[e.to] != kOutOfView) {
    first = s.projected[e.from];
    second = s.projected[e.to];
    return true;
  }
  first = {0.0, 0.0};
  second = {0.0, 0.0};
  return ClipSegment(view.camera, first, second, view.object.points[e.from],
                     view.object.points[e.to], view.near);
}

bool DrawModelEdge(const ModelEdgeView& view, const Edge& e, const cv::Scalar& colour,
                   cv::Mat& image, ImagePoint& first, ImagePoint& second) {
  const ModelScratch& s = view.scratch;
  cv::Point p1;
  cv::Point p2;
  if (s.inside[e.from] == kPixelReady && s.inside[e.to] == kPixelReady) {
    // Both ends in view, their pixels rounded once: what EdgeToPixels gives for these ends.
    first = s.projected[e.from];
    second = s.projected[e.to];
    p1 = s.pixels[e.from];
    p2 = s.pixels[e.to];
  } else if (!ClipModelEdge(view, e, first, second)) {
    return false;
  } else if (!EdgeToPixels(first, second, p1, p2)) {
    return true;
  }
  // Every model edge is drawn here, the only place where its ends become a drawn line.
  cv::line(image, p1, p2, colour, 1, cv::LINE_8, 0);
  return true;
}

void DrawPointMark(cv::Mat& image, const ImagePoint& p, const cv::Scalar& colour) {
  cv::Point centre;
  if (!ToPixel(p, centre)) return;
  const int channels = image.channels();
  if (image.depth() != CV_8U || (channels != 1 && channels != 3)) return;
  const int offsets[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& offset : offsets) {
    // Far outside the image the sums would overflow: compare before adding.
    if (centre.x < -1 || centre.y < -1 || centre.x > image.cols || centre.y > image.rows) return;
    const int col = centre.x + offset[0];
    const int row = centre.y + offset[1];
    if (col < 0 || row < 0 || col >= image.cols || row >= image.rows) continue;
    uchar* pixel = image.ptr<uchar>(row) + static_cast<std::size_t>(col) * channels;
    for (int k = 0; k < channels; ++k) pixel[k] = cv::saturate_cast<uchar>(colour[k]);
  }
}

namespace {

// Draws every edge of model (or every marked point of a point set) and calls drawn(from, to,
// first, second) after each edge the clipper finds visible, drawn(i, i, p, p) after each point.
// With curve given, each edge is drawn as CurvedObjectEdge's polyline (in the grey of colour's
// first channel) and first, second are the polyline's ends; the points are then projected into
// scratch only when labels asks for them (the labels read them), not on every redraw of a large
// model.
template <typename Drawn>
void DrawEach(const CameraModel& camera, double near, const WireModel& model,
              const cv::Scalar& colour, cv::Mat& image, ModelScratch& scratch,
              std::vector<ImagePoint>* curve, bool labels, Drawn drawn) {
  const WireObject& object = model.object;
  if (curve == nullptr || model.pointSet || labels) {
    ProjectModelPoints(camera, near, object, scratch);
  }
  const std::vector<ImagePoint>& projected = scratch.projected;
  const std::vector<unsigned char>& inside = scratch.inside;
  if (model.pointSet) {
    for (int i = 0; i < object.numPoints; ++i) {
      if (inside[i] == 0) continue;
      DrawPointMark(image, projected[i], colour);
      drawn(i, i, projected[i], projected[i]);
    }
    return;
  }
  if (camera.lens.id != LensModelId::kBrown4) {
    // Every lens model but brown4 draws each edge as it images it, in pieces.
    const unsigned char grey = cv::saturate_cast<uchar>(colour[0]);
    EdgePieces pieces;
    std::vector<ImagePoint> piece;
    for (const Edge& e : object.edges) {
      if (!ModelEdge(camera, object.points[e.from], object.points[e.to], EDGE_SEGMENT, near,
                     image.cols, image.rows, pieces)) {
        continue;
      }
      for (std::size_t i = 0; i < pieces.Count(); ++i) {
        piece.assign(pieces.vertices.begin() + pieces.Begin(i),
                     pieces.vertices.begin() + pieces.End(i));
        DrawPolyline(image, piece, false, grey);
      }
      drawn(e.from, e.to, pieces.vertices.front(), pieces.vertices.back());
    }
    return;
  }
  if (curve != nullptr) {
    const unsigned char grey = cv::saturate_cast<uchar>(colour[0]);
    std::vector<ImagePoint>& polyline = *curve;
    for (const Edge& e : object.edges) {
      if (!CurvedObjectEdge(camera, object, e, near, polyline)) continue;
      DrawPolyline(image, polyline, false, grey);
      drawn(e.from, e.to, polyline.front(), polyline.back());
    }
    return;
  }
  const ModelEdgeView view{camera, near, object, scratch};
  ImagePoint first;
  ImagePoint second;
  for (const Edge& e : object.edges) {
    if (DrawModelEdge(view, e, colour, image, first, second)) drawn(e.from, e.to, first, second);
  }
}

}  // namespace

void DrawModel(const ViewerState& view, const WireModel& model, cv::Mat& image,
               ModelScratch& scratch, std::vector<ImagePoint>& curve) {
  auto noLabels = [](int, int, const ImagePoint&, const ImagePoint&) {};
  if (view.m_pinholeGhost) {
    // As DrawObject draws its ghost: the same camera and grey, no labels, no curves (the pinhole
    // has no distortion).
    const cv::Scalar ghost(kGhostGrey, kGhostGrey, kGhostGrey, 0);
    DrawEach(GhostCamera(view), view.m_nearClip, model, ghost, image, scratch, nullptr, false,
             noLabels);
  }
  const cv::Scalar colour(kSolidGrey, kSolidGrey, kSolidGrey, 0);
  // Without distortion the curve of an edge is its chord, which the fast path draws.
  std::vector<ImagePoint>* curved =
      view.m_curvedEdges && HasDistortion(view.m_camera) ? &curve : nullptr;
  const bool labels =
      (view.m_showPixelCoord != 0 || view.m_showWorldCoord != 0) && ModelLabelled(model);
  const WireObject& object = model.object;
  if (!labels) {
    DrawEach(view.m_camera, view.m_nearClip, model, colour, image, scratch, curved, false,
             noLabels);
    return;
  }
  auto withLabels = [&](int from, int to, const ImagePoint& first, const ImagePoint& second) {
    if (from != to) {
      DrawEdgeLabels(view, image, object, scratch.projected, from, to, first, second);
      return;
    }
    if (view.m_showPixelCoord != 0) DrawPixelLabel(image, first.x, first.y);
    if (view.m_showWorldCoord != 0) DrawWorldLabel(image, first.x, first.y, object.points[from]);
  };
  DrawEach(view.m_camera, view.m_nearClip, model, colour, image, scratch, curved, true, withLabels);
}

void DrawModel(const ViewerState& view, const WireModel& model, cv::Mat& image,
               ModelScratch& scratch) {
  std::vector<ImagePoint> curve;
  DrawModel(view, model, image, scratch, curve);
}

void DrawModelGeometry(const CameraModel& camera, double near, const WireModel& model,
                       const cv::Scalar& colour, cv::Mat& image, ModelScratch& scratch) {
  DrawEach(camera, near, model, colour, image, scratch, nullptr, false,
           [](int, int, const ImagePoint&, const ImagePoint&) {});
}
