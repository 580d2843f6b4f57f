#pragma once
// An edge as a lens model other than brown4 images it (lens_model.h): the pieces of its image
// that lie inside the picture.
//
// A point of the edge is drawn exactly when it is at least the near distance from the centre of
// projection, lies in the model's domain (PixelOfCameraPoint has a pixel for it), and its pixel
// lies inside the picture, 0 <= u <= width and 0 <= v <= height. There is no near plane and no
// clip rectangle: a point behind the camera plane is drawn where the model puts it.
//
// The edge is walked by the angle phi between the direction of a point and the edge's direction
// as seen from the centre: a segment A-B from A's angle to B's, an infinite line (any kind but
// EDGE_SEGMENT) from the vanishing point behind A (phi = pi) to the one ahead of B (phi = 0), both
// included, so that the images of parallel lines run to two vanishing points. The near sphere and
// the domain's cone each cut that range where an angle says (a closed form); the image is sampled
// adaptively (curve_sampling.h's rule: the points at a piece's quarters within kCurveTolerance of
// its chord), and where it crosses the picture's border the crossing is found by bisection on phi
// to the last bit. The ends of a piece that are A or B themselves are PixelOfCameraPoint of A and
// B, bit for bit, so that labels find them by ==.
//
// A line or segment through the centre of projection has no image to draw (it images at most two
// points): nothing.
#include <cstddef>
#include <vector>

#include "geometry/camera_model.h"
#include "geometry/types.h"

// The pieces of one edge's image: piece i is vertices[starts[i]] .. vertices[starts[i + 1] - 1]
// (the last up to the end), each of at least two vertices, in drawing order.
struct EdgePieces {
  std::vector<ImagePoint> vertices;
  std::vector<std::size_t> starts;

  void Clear() {
    vertices.clear();
    starts.clear();
  }
  std::size_t Count() const { return starts.size(); }
  std::size_t Begin(std::size_t i) const { return starts[i]; }
  std::size_t End(std::size_t i) const {
    return i + 1 < starts.size() ? starts[i + 1] : vertices.size();
  }
};

// The image of the edge A-B (world points) of the given kind under camera's model, inside a
// width x height picture. On true pieces holds at least one piece; on false nothing of the edge is
// visible and pieces is empty. The capacity of pieces is kept. At most kCurveMaxVertices vertices
// per piece and kMaxEdgePieces pieces per edge.
bool ModelEdge(const CameraModel& camera, const Point3D& A, const Point3D& B, EdgeKind kind,
               double near, int width, int height, EdgePieces& pieces);

constexpr std::size_t kMaxEdgePieces = 64;
