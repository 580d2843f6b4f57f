// The image of an edge as the lens bends it (CurvedEdge), checked by properties a wrong polyline
// cannot have:
//  * every vertex is the program's projection of a point of the clipped normalized segment: a
//    search along the segment (not Undistort, which cannot reach beyond a fold) finds a point whose
//    PixelFromNormalized lies within 1e-9 px of the vertex, the points found advance along the
//    segment, and where the lens is one-to-one the vertex undistorted (Undistort, then Newton steps
//    on Distort to the last bit) lies within 1e-12 (normalized units) of the segment's line;
//  * each chord between consecutive vertices stays within kCurveTolerance (0.25 px) of the true
//    image of its stretch of the segment, sampled densely and independently by cv::projectPoints;
//  * the two ends are ClipSegment's or ClipLine's ends bit for bit, and without distortion the
//    polyline is exactly those two ends;
//  * hostile lenses end with a bounded number of vertices.
// Cameras: barrel (k1 = -0.05), a strong barrel that folds inside the 640 x 480 image at fx = 300
// (k1 = -0.25), pincushion (k1 = +0.1), tangential only, and all four off centre.
#include "geometry/curved_edge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <string>
#include <vector>

#include "geometry/clipping.h"
#include "geometry/curve_sampling.h"
#include "geometry_fixtures.h"

namespace {

using qvtest::kInf;
using qvtest::kNaN;
using qvtest::kNear;

struct LensCase {
  const char* name;
  double fx, fy, cx, cy;
  qvtest::Distortion d;
  bool oneToOne;  // Undistort inverts the lens over the whole image
};

// clang-format off
const LensCase kLenses[] = {
    {"Barrel",       300, 300, 320, 240, {-0.05, 0, 0, 0},        true},
    {"StrongBarrel", 300, 300, 320, 240, {-0.25, 0, 0, 0},        false},
    {"Pincushion",   300, 300, 320, 240, {0.1, 0, 0, 0},          true},
    {"Tangential",   300, 300, 320, 240, {0, 0, 0.01, -0.02},     true},
    {"AllFourOffCentre", 280, 320, 250, 280, qvtest::kAllFour,    true},
};
// clang-format on

CameraModel Build(const LensCase& lens, const qvtest::Pose& pose = qvtest::kDefaultPose) {
  qvtest::CameraCase c{lens.name, lens.fx, lens.fy, lens.cx, lens.cy, lens.d, pose};
  return c.Build();
}

struct EdgeCase {
  const char* name;
  Point3D A, B;
  EdgeKind kind;
};

// Edges in front of the default camera (0.5, -1, 1.5), tilt -40: the unit box's long edges, the
// parallel lines to their vanishing point, a long diagonal that leaves the image, and segments cut
// by the near plane and through the principal ray.
// clang-format off
const EdgeCase kEdges[] = {
    {"BoxBottomFront", {0, 0, 0}, {1, 0, 0}, EDGE_SEGMENT},
    {"BoxBottomLeft",  {0, 0, 0}, {0, 1, 0}, EDGE_SEGMENT},
    {"BoxTopBack",     {0, 1, 1}, {1, 1, 1}, EDGE_SEGMENT},
    {"BoxUpright",     {1, 0, 0}, {1, 0, 1}, EDGE_SEGMENT},
    {"LineLeft",       {0, 0, 0}, {0, 1, 0}, EDGE_LINE},
    {"LineRight",      {1, 0, 0}, {1, 1, 0}, EDGE_LINE},
    {"LongDiagonal",   {-3, -0.5, 0}, {4, 3, 0}, EDGE_SEGMENT},
    {"AcrossTheImage", {-5, 1.2, 0.2}, {6, 1.2, 0.2}, EDGE_SEGMENT},
    {"ThroughNearPlane", {0.5, -1.5, 1.6}, {0.2, 2.0, 0}, EDGE_SEGMENT},
    {"LineThroughNearPlane", {0.9, -1.5, 1.6}, {0.2, 2.0, 0}, EDGE_LINE},
};
// clang-format on

bool Visible(const CameraModel& c, const EdgeCase& e, NormalizedSegment& part) {
  return e.kind == EDGE_SEGMENT ? VisibleSegment(c, e.A, e.B, kNear, part)
                                : VisibleLine(c, e.A, e.B, kNear, part);
}

ImagePoint At(const CameraModel& c, const NormalizedSegment& s, double t) {
  return PixelFromNormalized(c, s.x1 + (s.x2 - s.x1) * t, s.y1 + (s.y2 - s.y1) * t);
}

double Distance(const ImagePoint& a, const ImagePoint& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The parameter t in [0, 1] whose image lies nearest v: a scan, then Gauss-Newton steps with a
// central-difference derivative. Independent of Undistort, so it works beyond a fold too.
double FindOnSegment(const CameraModel& c, const NormalizedSegment& s, const ImagePoint& v) {
  constexpr int kSteps = 4000;
  double best = 0.0;
  double bestD = Distance(At(c, s, 0.0), v);
  for (int i = 1; i <= kSteps; ++i) {
    const double t = double(i) / kSteps;
    const double d = Distance(At(c, s, t), v);
    if (d < bestD) {
      bestD = d;
      best = t;
    }
  }
  double t = best;
  for (int i = 0; i < 30; ++i) {
    const double h = 1e-7;
    const ImagePoint f = At(c, s, t);
    const ImagePoint f0 = At(c, s, t - h);
    const ImagePoint f1 = At(c, s, t + h);
    const double gx = (f1.x - f0.x) / (2 * h);
    const double gy = (f1.y - f0.y) / (2 * h);
    const double g2 = gx * gx + gy * gy;
    if (!(g2 > 0.0)) break;
    const double next = t - ((f.x - v.x) * gx + (f.y - v.y) * gy) / g2;
    if (!(next >= -1e-9 && next <= 1.0 + 1e-9)) break;
    t = std::min(1.0, std::max(0.0, next));
  }
  return t;
}

// Undistort, then Newton steps on Distort with its Jacobian by central differences, to the last
// bit: the normalized undistorted point of the pixel v.
void UndistortFully(const CameraModel& c, const ImagePoint& v, double& x, double& y) {
  const double xd = (v.x - c.cx) / c.fx;
  const double yd = (v.y - c.cy) / c.fy;
  x = xd;
  y = yd;
  Undistort(c, x, y);
  for (int i = 0; i < 20; ++i) {
    double fx0 = x, fy0 = y;
    Distort(c, fx0, fy0);
    const double rx = fx0 - xd;
    const double ry = fy0 - yd;
    const double h = 1e-7;
    double ax = x + h, ay = y, bx = x - h, by = y;
    Distort(c, ax, ay);
    Distort(c, bx, by);
    double cx1 = x, cy1 = y + h, cx2 = x, cy2 = y - h;
    Distort(c, cx1, cy1);
    Distort(c, cx2, cy2);
    const double j11 = (ax - bx) / (2 * h), j21 = (ay - by) / (2 * h);
    const double j12 = (cx1 - cx2) / (2 * h), j22 = (cy1 - cy2) / (2 * h);
    const double det = j11 * j22 - j12 * j21;
    if (!(det != 0.0)) break;
    x -= (j22 * rx - j12 * ry) / det;
    y -= (-j21 * rx + j11 * ry) / det;
  }
}

// Distance of (x, y) from the infinite line through the segment's ends, in normalized units.
double LineDistance(const NormalizedSegment& s, double x, double y) {
  const double dx = s.x2 - s.x1;
  const double dy = s.y2 - s.y1;
  return std::fabs((x - s.x1) * dy - (y - s.y1) * dx) / std::hypot(dx, dy);
}

// cv::projectPoints of the normalized points (x, y, 1) with the camera's K and distortion.
std::vector<cv::Point2d> OpenCvImages(const CameraModel& c, const std::vector<cv::Point3d>& rays) {
  const cv::Mat K = (cv::Mat_<double>(3, 3) << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1);
  const cv::Mat dist = (cv::Mat_<double>(1, 4) << c.k1, c.k2, c.p1, c.p2);
  std::vector<cv::Point2d> out;
  cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, out);
  return out;
}

double ScaledDistance(const ImagePoint& a, const ImagePoint& b, const cv::Point2d& p) {
  return ScaledDistanceToChord(a, b, {p.x, p.y}, 1.0, 1.0);
}

class CurvedEdgeTest : public testing::TestWithParam<LensCase> {};

TEST_P(CurvedEdgeTest, VerticesAreImagesOfTheClippedSegmentInOrder) {
  const CameraModel camera = Build(GetParam());
  int checked = 0;
  for (const EdgeCase& e : kEdges) {
    NormalizedSegment part;
    std::vector<ImagePoint> polyline;
    const bool visible = CurvedEdge(camera, e.A, e.B, e.kind, kNear, polyline);
    ASSERT_EQ(visible, Visible(camera, e, part)) << e.name;
    if (!visible) continue;
    ASSERT_GE(polyline.size(), 2u) << e.name;
    double previous = -1.0;
    for (std::size_t i = 0; i < polyline.size(); ++i) {
      const ImagePoint& v = polyline[i];
      const double t = FindOnSegment(camera, part, v);
      EXPECT_LE(Distance(At(camera, part, t), v), 1e-9) << e.name << ", vertex " << i;
      EXPECT_GE(t, previous) << e.name << ", vertex " << i << ": the polyline goes back";
      previous = t;
      if (GetParam().oneToOne) {
        double x = 0.0, y = 0.0;
        UndistortFully(camera, v, x, y);
        EXPECT_LE(LineDistance(part, x, y), 1e-12) << e.name << ", vertex " << i;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 20) << "fixture: too few vertices to tell";
}

TEST_P(CurvedEdgeTest, ChordsStayWithinTheToleranceOfOpenCvsImage) {
  const CameraModel camera = Build(GetParam());
  double worst = 0.0;
  std::size_t longest = 0;
  for (const EdgeCase& e : kEdges) {
    NormalizedSegment part;
    std::vector<ImagePoint> polyline;
    if (!CurvedEdge(camera, e.A, e.B, e.kind, kNear, polyline)) continue;
    ASSERT_TRUE(Visible(camera, e, part));
    longest = std::max(longest, polyline.size());
    double t0 = FindOnSegment(camera, part, polyline[0]);
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
      const double t1 = FindOnSegment(camera, part, polyline[i + 1]);
      constexpr int kDense = 64;
      std::vector<cv::Point3d> rays;
      for (int k = 0; k <= kDense; ++k) {
        const double t = t0 + (t1 - t0) * k / kDense;
        rays.emplace_back(part.x1 + (part.x2 - part.x1) * t, part.y1 + (part.y2 - part.y1) * t,
                          1.0);
      }
      for (const cv::Point2d& p : OpenCvImages(camera, rays)) {
        const double d = ScaledDistance(polyline[i], polyline[i + 1], p);
        ASSERT_FALSE(std::isnan(d)) << e.name;
        worst = std::max(worst, d);
        // 1e-9 px: OpenCV's own rounding of the same polynomial.
        EXPECT_LE(d, kCurveTolerance + 1e-9) << e.name << ", chord " << i;
      }
      t0 = t1;
    }
  }
  std::printf("[ %s ] largest chord error %.4f px, most vertices on one edge %zu\n",
              GetParam().name, worst, longest);
}

TEST_P(CurvedEdgeTest, EndsAreTheClippersEndsBitForBit) {
  const CameraModel camera = Build(GetParam());
  for (const EdgeCase& e : kEdges) {
    ImagePoint first, second;
    const bool clipped = e.kind == EDGE_SEGMENT
                             ? ClipSegment(camera, first, second, e.A, e.B, kNear)
                             : ClipLine(camera, first, second, e.A, e.B, kNear);
    std::vector<ImagePoint> polyline{{7, 7}};
    ASSERT_EQ(CurvedEdge(camera, e.A, e.B, e.kind, kNear, polyline), clipped) << e.name;
    if (!clipped) {
      ASSERT_EQ(polyline.size(), 1u) << e.name << ": a refused edge changes the output";
      continue;
    }
    EXPECT_EQ(polyline.front().x, first.x) << e.name;
    EXPECT_EQ(polyline.front().y, first.y) << e.name;
    EXPECT_EQ(polyline.back().x, second.x) << e.name;
    EXPECT_EQ(polyline.back().y, second.y) << e.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Lenses, CurvedEdgeTest, testing::ValuesIn(kLenses),
                         [](const testing::TestParamInfo<LensCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CurvedEdge, WithoutDistortionIsTheChordBitForBit) {
  const LensCase pinholes[] = {{"Start", 300, 300, 320, 240, {}, true},
                               {"OffCentre", 210, 330, 100, 400, {}, true}};
  for (const LensCase& lens : pinholes) {
    for (const qvtest::Pose& pose : {qvtest::kDefaultPose, qvtest::WithTilt(-10.0, 0.2)}) {
      const CameraModel camera = Build(lens, pose);
      for (const EdgeCase& e : kEdges) {
        ImagePoint first, second;
        const bool clipped = e.kind == EDGE_SEGMENT
                                 ? ClipSegment(camera, first, second, e.A, e.B, kNear)
                                 : ClipLine(camera, first, second, e.A, e.B, kNear);
        std::vector<ImagePoint> polyline;
        ASSERT_EQ(CurvedEdge(camera, e.A, e.B, e.kind, kNear, polyline), clipped) << e.name;
        if (!clipped) continue;
        ASSERT_EQ(polyline.size(), 2u) << lens.name << ", " << e.name;
        EXPECT_TRUE(polyline[0].x == first.x && polyline[0].y == first.y) << e.name;
        EXPECT_TRUE(polyline[1].x == second.x && polyline[1].y == second.y) << e.name;
      }
    }
  }
}

TEST(CurvedEdge, BarrelBulgesOutwardsAndPincushionInwards) {
  // A long edge on the ground crosses the lower half of the image. Barrel distortion pulls the far
  // ends in more than the middle, so the middle lies farther from the principal point than the
  // chord between the ends; pincushion the other way round.
  struct Case {
    const LensCase& lens;
    double sign;  // +1: the middle lies below the chord (away from the centre)
  };
  for (const Case& c : {Case{kLenses[0], 1.0}, Case{kLenses[2], -1.0}}) {
    const CameraModel camera = Build(c.lens);
    std::vector<ImagePoint> polyline;
    ASSERT_TRUE(CurvedEdge(camera, {-3, 0, 0}, {4, 0, 0}, EDGE_SEGMENT, kNear, polyline));
    ASSERT_GT(polyline.size(), 2u) << c.lens.name;
    const ImagePoint& a = polyline.front();
    const ImagePoint& b = polyline.back();
    const ImagePoint& m = polyline[polyline.size() / 2];
    const double chordY = a.y + (b.y - a.y) * (m.x - a.x) / (b.x - a.x);
    EXPECT_GT(m.y, camera.cy) << c.lens.name;
    EXPECT_GT(c.sign * (m.y - chordY), 1.0) << c.lens.name;
  }
}

TEST(CurvedEdge, HostileLensesEndWithBoundedPolylines) {
  const qvtest::Distortion lenses[] = {{-1e6, 0, 0, 0}, {1e300, 0, 0, 0},    {kNaN, 0, 0, 0},
                                       {0, kInf, 0, 0}, {0, 0, 1e10, -1e10}, {-3, 5, 0.5, 0.5}};
  for (const qvtest::Distortion& d : lenses) {
    LensCase lens{"Hostile", 300, 300, 320, 240, d, false};
    const CameraModel camera = Build(lens);
    for (const EdgeCase& e : kEdges) {
      std::vector<ImagePoint> polyline;
      if (!CurvedEdge(camera, e.A, e.B, e.kind, kNear, polyline)) continue;
      EXPECT_GE(polyline.size(), 2u) << e.name;
      EXPECT_LE(polyline.size(), kCurveMaxVertices) << e.name;
    }
  }
}

}  // namespace
