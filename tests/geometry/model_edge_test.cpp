// The image of an edge under the lens models other than brown4 (geometry/model_edge.h), checked
// by properties a wrong image cannot have:
//  - every vertex is the image of a point of the edge: its ray lies in the plane through the
//    centre and the edge, and (for a segment) between the rays of its ends (1e-9: the rays are
//    exact to about 1e-12 px);
//  - every point of a dense sampling of the true image that lies inside the picture is within
//    kCurveTolerance of the polyline, and every vertex inside the picture (0.25 px: the chord
//    rule; 1e-6 px more for the rounding of the distance itself);
//  - the ends that are the edge's own ends are PixelOfCameraPoint's pixels bit for bit;
//  - a fisheye that sees beyond 180 degrees draws an edge behind the camera plane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/curve_sampling.h"
#include "geometry/lens_projection.h"
#include "geometry/model_edge.h"

namespace {

struct EdgeCase {
  const char* name;
  LensModelId id;
  std::vector<double> params;
  double fx;
  Point3D A, B;
  EdgeKind kind;
};

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The camera at the origin looking along world +Y (image right = +X, down = -Z).
CameraModel Camera(LensModelId id, const std::vector<double>& params, double f) {
  CameraModel camera;
  camera.fx = f;
  camera.fy = f;
  camera.cx = 320;
  camera.cy = 240;
  SetPose(camera, 0, 0, 0, 0, 0);
  SetLensModel(camera, id, static_cast<int>(params.size()), params.data());
  return camera;
}

// clang-format off
const std::vector<EdgeCase> kCases = {
    {"fisheye segment ahead", LensModelId::kFisheye, {0.05, -0.01, 0, 0}, 200, {-1, 2, -0.5}, {1, 3, 0.4}, EDGE_SEGMENT},
    {"fisheye line to both vanishing points", LensModelId::kFisheye, {0, 0, 0, 0}, 200, {-1, 0.5, -0.5}, {1, 0.5, -0.5}, EDGE_LINE},
    {"fisheye segment behind", LensModelId::kFisheye, {0, 0, 0, 0}, 150, {-1, -0.3, -0.5}, {1, -0.3, -0.5}, EDGE_SEGMENT},
    {"opencv 8 leaving and entering", LensModelId::kOpenCV, {0.3, -0.1, 0.001, 0.002, 0.01, 0.6, -0.05, 0.02}, 300, {-5, 4, 2}, {5, 4, -2}, EDGE_SEGMENT},
    {"ds line", LensModelId::kDoubleSphere, {-0.2, 0.59}, 160, {-1, 1, 0.3}, {1, 1, 0.3}, EDGE_LINE},
    {"eucm line", LensModelId::kEucm, {0.63, 1.04}, 200, {0.5, 1, -1}, {0.5, 1, 1}, EDGE_LINE},
    {"omni segment", LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.002}, 300, {-2, 1, -0.4}, {2, 1.5, 0.4}, EDGE_SEGMENT},
    {"fov segment", LensModelId::kFov, {0.92}, 280, {-3, 1.5, 0.5}, {3, 1.5, 0.5}, EDGE_SEGMENT},
};
// clang-format on

Point3D Cam(const CameraModel& camera, const Point3D& p) {
  const CameraPoint c = CameraFromWorld(camera, p);
  return {c.X, c.Y, c.Z};
}

Point3D Cross(const Point3D& a, const Point3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Point3D& a, const Point3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3D Unit(const Point3D& a) {
  const double n = std::sqrt(Dot(a, a));
  return {a.x / n, a.y / n, a.z / n};
}

// Distance from p to the nearest chord of any piece.
double DistanceToPieces(const EdgePieces& pieces, const ImagePoint& p) {
  double best = INFINITY;
  for (std::size_t i = 0; i < pieces.Count(); ++i) {
    for (std::size_t v = pieces.Begin(i); v + 1 < pieces.End(i); ++v) {
      best = std::fmin(best,
                       ScaledDistanceToChord(pieces.vertices[v], pieces.vertices[v + 1], p, 1, 1));
    }
  }
  return best;
}

TEST(ModelEdge, VerticesLieOnTheEdgeAndChordsFollowTheCurve) {
  for (const EdgeCase& c : kCases) {
    const CameraModel camera = Camera(c.id, c.params, c.fx);
    EdgePieces pieces;
    ASSERT_TRUE(ModelEdge(camera, c.A, c.B, c.kind, 0.01, kWidth, kHeight, pieces)) << c.name;
    const Point3D a = Cam(camera, c.A);
    const Point3D b = Cam(camera, c.B);
    const Point3D normal = Unit(Cross(a, b));
    for (std::size_t i = 0; i < pieces.Count(); ++i) {
      ASSERT_GE(pieces.End(i) - pieces.Begin(i), 2u) << c.name;
      for (std::size_t v = pieces.Begin(i); v < pieces.End(i); ++v) {
        const ImagePoint& p = pieces.vertices[v];
        EXPECT_TRUE(p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight)
            << c.name << " vertex " << v << " at " << p.x << "," << p.y;
        Point3D ray;
        ASSERT_TRUE(RayOfPixel(camera, p.x, p.y, ray)) << c.name << " vertex " << v;
        // Within a degree of a fold the inverse is ill-conditioned (a pixel there has two rays
        // close together), and tangential terms move the fold off the cone: no check there.
        if (AngleOffAxis(ray.x, ray.y, ray.z) > DomainAngle(camera) - kPi / 180) continue;
        EXPECT_LT(std::fabs(Dot(ray, normal)), 1e-9) << c.name << " vertex " << v;
        if (c.kind == EDGE_SEGMENT) {
          // Between the ends: on the same side of each end's ray as the other end.
          EXPECT_GE(Dot(Cross(a, ray), normal), -1e-9) << c.name << " vertex " << v;
          EXPECT_GE(Dot(Cross(ray, b), normal), -1e-9) << c.name << " vertex " << v;
        }
      }
    }
    // A dense sampling of the true image: points of the edge (segment) or directions along the
    // line (all of it, both vanishing points included).
    int inside = 0;
    const int n = 20000;
    for (int k = 0; k <= n; ++k) {
      const double t = static_cast<double>(k) / n;
      Point3D p;
      if (c.kind == EDGE_SEGMENT) {
        p = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
      } else {
        const Point3D d = Unit({b.x - a.x, b.y - a.y, b.z - a.z});
        const Point3D foot = {a.x - d.x * Dot(a, d), a.y - d.y * Dot(a, d), a.z - d.z * Dot(a, d)};
        const Point3D m = Unit(foot);
        const double phi = kPi * t;
        p = {std::cos(phi) * d.x + std::sin(phi) * m.x, std::cos(phi) * d.y + std::sin(phi) * m.y,
             std::cos(phi) * d.z + std::sin(phi) * m.z};
      }
      ImagePoint q;
      if (!PixelOfCameraPoint(camera, p.x, p.y, p.z, q)) continue;
      if (!(q.x >= 0 && q.x <= kWidth && q.y >= 0 && q.y <= kHeight)) continue;
      ++inside;
      EXPECT_LE(DistanceToPieces(pieces, q), kCurveTolerance + 1e-6)
          << c.name << " sample " << k << " at " << q.x << "," << q.y;
    }
    EXPECT_GT(inside, 100) << c.name;
  }
}

TEST(ModelEdge, EndsAreTheProjectedEndsBitForBit) {
  const CameraModel camera = Camera(LensModelId::kFisheye, {0.05, -0.01, 0, 0}, 200);
  const Point3D A = {-1, 2, -0.5}, B = {1, 3, 0.4};
  EdgePieces pieces;
  ASSERT_TRUE(ModelEdge(camera, A, B, EDGE_SEGMENT, 0.01, kWidth, kHeight, pieces));
  ASSERT_EQ(pieces.Count(), 1u);
  ImagePoint a, b;
  const Point3D ca = Cam(camera, A), cb = Cam(camera, B);
  ASSERT_TRUE(PixelOfCameraPoint(camera, ca.x, ca.y, ca.z, a));
  ASSERT_TRUE(PixelOfCameraPoint(camera, cb.x, cb.y, cb.z, b));
  EXPECT_EQ(pieces.vertices.front().x, a.x);
  EXPECT_EQ(pieces.vertices.front().y, a.y);
  EXPECT_EQ(pieces.vertices.back().x, b.x);
  EXPECT_EQ(pieces.vertices.back().y, b.y);
}

TEST(ModelEdge, NearSphereAndDomainCut) {
  // A segment behind the camera plane: drawn by a fisheye that sees 183 degrees across at
  // f = 200, not by a pinhole-based model.
  const Point3D A = {-0.2, -0.05, -0.1}, B = {0.2, -0.05, -0.1};
  EdgePieces pieces;
  EXPECT_TRUE(ModelEdge(Camera(LensModelId::kFisheye, {0, 0, 0, 0}, 100), A, B, EDGE_SEGMENT, 0.01,
                        kWidth, kHeight, pieces));
  EXPECT_FALSE(ModelEdge(Camera(LensModelId::kOpenCV, {0, 0, 0, 0, 0}, 100), A, B, EDGE_SEGMENT,
                         0.01, kWidth, kHeight, pieces));
  EXPECT_EQ(pieces.Count(), 0u);
  // Wholly inside the near sphere: nothing.
  EXPECT_FALSE(ModelEdge(Camera(LensModelId::kFisheye, {0, 0, 0, 0}, 100), A, B, EDGE_SEGMENT, 1.0,
                         kWidth, kHeight, pieces));
  // Through the centre: nothing.
  EXPECT_FALSE(ModelEdge(Camera(LensModelId::kFisheye, {0, 0, 0, 0}, 100), {0, 1, 0}, {0, 2, 0},
                         EDGE_LINE, 0.01, kWidth, kHeight, pieces));
  // Through the centre of a camera turned by an angle whose rotation rounds: the ends' camera
  // coordinates put the edge 1e-17 off the centre, and a plane of rounding noise once drew a dot
  // beside the end's pixel.
  CameraModel turned = Camera(LensModelId::kFisheye, {0, 0, 0, 0}, 10);
  turned.cx = 32;
  turned.cy = 24;
  SetPose(turned, 0.5, 0, 0, -0x1.0c0c78e1p+13, -40);
  EXPECT_FALSE(ModelEdge(turned, {0, 0, 0}, {1, 0, 0}, EDGE_SEGMENT, 0.01, 64, 48, pieces));
  EXPECT_EQ(pieces.Count(), 0u);
}

}  // namespace
