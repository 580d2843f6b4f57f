// Drawing of a loaded model. The model's own fast path (each vertex projected once, edges wholly
// in view drawn from the projected ends without the clipper) must agree bit for bit with the
// clipper and with ProjectPoints: an OBJ file holding the rectangle object draws exactly object
// 1's picture, labels included, for cameras that clip it at the near plane, at the borders and
// through distortion; every edge's ends equal ClipSegment's, and those of an edge wholly in view
// equal ProjectPoints of its vertices; the picture equals one drawn edge by edge through
// ClipSegment. Also: point marks, the label limit, and the model in the overview.
//
// The curved edges and the pinhole ghost: under a barrel lens the rectangle as a model draws
// exactly object 1's curved picture and ghost picture (==), labels included; every curved edge of
// a hostile model starts and ends on the fast path's ends, bit for bit, and the picture equals the
// polylines drawn one by one; without distortion the switch changes nothing; a point set keeps its
// marks and its ghost is the marks at the pinhole's projections in the ghost grey.
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "geometry/clipping.h"
#include "geometry/curved_edge.h"
#include "geometry/projection.h"
#include "model/model_file.h"
#include "render/draw_model.h"
#include "render/draw_object.h"
#include "render/overview.h"
#include "render/pixel.h"
#include "support/image_support.h"
#include "viewer/viewer.h"

namespace {

struct Pose {
  const char* name;
  double x, y, z, pan, tilt;
  double k1, k2, p1, p2;
};

// clang-format off
const Pose kPoses[] = {
  {"Start",          0.5, -1.0, 1.5,   0.0, -40.0,  0.0,  0.0,   0.0,   0.0},
  {"Distorted",      0.5, -1.0, 1.5,   0.0, -40.0, -0.3,  0.1,  0.01, -0.02},
  {"NearPlaneCuts",  0.5,  0.5, 0.3,  10.0, -20.0,  0.0,  0.0,   0.0,   0.0},
  {"BordersCut",     0.9, -0.4, 0.8, -25.0, -50.0,  0.2,  0.05,  0.0,   0.0},
  {"Behind",         0.5,  3.0, 1.0,   0.0, -10.0,  0.0,  0.0,   0.0,   0.0},
  {"Above",          0.5,  0.5, 2.0,   0.0, -90.0, -0.1,  0.0,   0.0,   0.0},
};
// clang-format on

ViewerState StartState(const Pose& pose) {
  ViewerState state;
  state.m_k1 = pose.k1;
  state.m_k2 = pose.k2;
  state.m_p1 = pose.p1;
  state.m_p2 = pose.p2;
  ConfigureViewer(state);
  SetPose(state.m_camera, pose.x, pose.y, pose.z, pose.pan, pose.tilt);
  return state;
}

WireModel LoadText(const std::string& text, const char* name = "m.obj") {
  WireModel model;
  std::string message;
  ModelFormat format = ModelFormat::kObj;
  EXPECT_TRUE(ModelFormatOf(name, format));
  EXPECT_TRUE(ReadModelText(text, format, name, model, message)) << message;
  return model;
}

cv::Mat Picture(ViewerState& state) {
  EXPECT_TRUE(Refresh(state, nullptr, nullptr));
  return state.m_image.clone();
}

class RectangleModel : public ::testing::TestWithParam<Pose> {};

TEST_P(RectangleModel, DrawsObjectOnesPictureWithAndWithoutLabels) {
  const WireModel rectangle = LoadText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  for (int labels = 0; labels < 3; ++labels) {
    SCOPED_TRACE(labels);
    ViewerState state = StartState(GetParam());
    state.m_showPixelCoord = labels == 1;
    state.m_showWorldCoord = labels == 2;
    state.m_objectType = OBJECT_RECTANGLE;
    const cv::Mat object = Picture(state);
    // The model replaces whatever object is selected, the parallel lines' readout included.
    state.m_objectType = OBJECT_PARALLEL_LINE;
    state.m_model = rectangle;
    state.m_showModel = true;
    EXPECT_TRUE(qvtest::SameImage(Picture(state), object));
  }
}

INSTANTIATE_TEST_SUITE_P(ModelRender, RectangleModel, ::testing::ValuesIn(kPoses),
                         [](const auto& info) { return std::string(info.param.name); });

// A model of random points around and behind the camera, points exactly on the image's borders
// and at the near depth, joined by random edges.
WireModel HostileModel(const CameraModel& camera, double near, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> spread(-3.0, 3.0);
  WireModel model;
  WireObject& o = model.object;
  for (int i = 0; i < 400; ++i) o.AddPoint({spread(random), spread(random), spread(random)});
  // On the borders: the normalized corners at depths 0.5 and 2 (and at the near depth), back to
  // world coordinates: P = C + R^T (x z, y z, z).
  const double xs[3] = {camera.xMin, 0.5 * (camera.xMin + camera.xMax), camera.xMax};
  const double ys[3] = {camera.yMin, 0.5 * (camera.yMin + camera.yMax), camera.yMax};
  for (double depth : {near, 0.5, 2.0}) {
    for (double x : xs) {
      for (double y : ys) {
        const double c[3] = {x * depth, y * depth, depth};
        const double(&R)[3][3] = camera.R;
        o.AddPoint({camera.center.x + (R[0][0] * c[0] + R[1][0] * c[1] + R[2][0] * c[2]),
                    camera.center.y + (R[0][1] * c[0] + R[1][1] * c[1] + R[2][1] * c[2]),
                    camera.center.z + (R[0][2] * c[0] + R[1][2] * c[1] + R[2][2] * c[2])});
      }
    }
  }
  std::uniform_int_distribution<int> pick(0, o.numPoints - 1);
  for (int e = 0; e < 3000; ++e) {
    const int a = pick(random);
    const int b = pick(random);
    if (a != b) o.AddEdge({a, b, EDGE_SEGMENT});
  }
  model.name = "hostile";
  return model;
}

TEST(ModelFastPath, EndsEqualTheClippersAndTheProjectedPointsBitForBit) {
  int wholly = 0;
  int clipped = 0;
  for (const Pose& pose : kPoses) {
    SCOPED_TRACE(pose.name);
    const ViewerState state = StartState(pose);
    const CameraModel& camera = state.m_camera;
    const WireModel model = HostileModel(camera, state.m_nearClip, 7);
    ModelScratch scratch;
    ProjectModelPoints(camera, state.m_nearClip, model.object, scratch);
    const std::vector<ImagePoint>& projected = scratch.projected;
    const std::vector<unsigned char>& inside = scratch.inside;
    std::vector<ImagePoint> reference;
    ProjectPoints(camera, model.object, reference);
    ASSERT_EQ(projected.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
      EXPECT_EQ(std::memcmp(&projected[i], &reference[i], sizeof(ImagePoint)), 0) << i;
      // Marked exactly when the clipper shows the point as the segment P-P.
      ImagePoint a, b;
      const Point3D& p = model.object.points[i];
      EXPECT_EQ(inside[i] != kOutOfView, ClipSegment(camera, a, b, p, p, state.m_nearClip)) << i;
      // A ready pixel is ToPixel's rounding of the projection.
      cv::Point rounded;
      EXPECT_EQ(inside[i] == kPixelReady,
                inside[i] != kOutOfView && ToPixel(projected[i], rounded));
      if (inside[i] == kPixelReady) {
        EXPECT_EQ(scratch.pixels[i], rounded);
      }
    }
    const ModelEdgeView view{camera, state.m_nearClip, model.object, scratch};
    for (const Edge& e : model.object.edges) {
      ImagePoint fast1{-1, -1}, fast2{-1, -1}, clip1, clip2;
      const bool fast = ClipModelEdge(view, e, fast1, fast2);
      const bool clip = ClipEdge(camera, model.object, e, state.m_nearClip, clip1, clip2);
      ASSERT_EQ(fast, clip);
      EXPECT_EQ(std::memcmp(&fast1, &clip1, sizeof(ImagePoint)), 0);
      EXPECT_EQ(std::memcmp(&fast2, &clip2, sizeof(ImagePoint)), 0);
      if (inside[e.from] != kOutOfView && inside[e.to] != kOutOfView) {
        ++wholly;
        EXPECT_EQ(std::memcmp(&clip1, &reference[e.from], sizeof(ImagePoint)), 0);
        EXPECT_EQ(std::memcmp(&clip2, &reference[e.to], sizeof(ImagePoint)), 0);
      } else if (clip) {
        ++clipped;
      }
    }
  }
  // Both paths were taken many times.
  EXPECT_GT(wholly, 100);
  EXPECT_GT(clipped, 100);
}

TEST(ModelFastPath, PictureEqualsOneDrawnEdgeByEdgeThroughTheClipper) {
  for (const Pose& pose : kPoses) {
    SCOPED_TRACE(pose.name);
    ViewerState state = StartState(pose);
    state.m_model = HostileModel(state.m_camera, state.m_nearClip, 11);
    state.m_showModel = true;
    const cv::Mat ours = Picture(state);
    cv::Mat expected(state.m_imageHeight, state.m_imageWidth, CV_8UC1, cv::Scalar(0));
    for (const Edge& e : state.m_model.object.edges) {
      ImagePoint first, second;
      cv::Point p1, p2;
      if (ClipSegment(state.m_camera, first, second, state.m_model.object.points[e.from],
                      state.m_model.object.points[e.to], state.m_nearClip) &&
          EdgeToPixels(first, second, p1, p2)) {
        cv::line(expected, p1, p2, cv::Scalar(255), 1, cv::LINE_8, 0);
      }
    }
    EXPECT_TRUE(qvtest::SameImage(ours, expected));
  }
}

TEST(ModelMarks, APointSetDrawsAPlusAtEachPointInView) {
  ViewerState state = StartState(kPoses[0]);
  state.m_model = LoadText("0 0 0\n1 0 0\n0.5 0.5 0\n0 0 -50\n", "p.xyz");
  state.m_showModel = true;
  ASSERT_TRUE(state.m_model.pointSet);
  const cv::Mat ours = Picture(state);
  cv::Mat expected(state.m_imageHeight, state.m_imageWidth, CV_8UC1, cv::Scalar(0));
  for (const Point3D& p : state.m_model.object.points) {
    ImagePoint a, b;
    cv::Point c;
    if (!ClipSegment(state.m_camera, a, b, p, p, state.m_nearClip)) continue;
    ASSERT_TRUE(ToPixel(a, c));
    cv::line(expected, {c.x - 1, c.y}, {c.x + 1, c.y}, cv::Scalar(255), 1, cv::LINE_8, 0);
    cv::line(expected, {c.x, c.y - 1}, {c.x, c.y + 1}, cv::Scalar(255), 1, cv::LINE_8, 0);
  }
  EXPECT_TRUE(qvtest::SameImage(ours, expected));
  EXPECT_EQ(cv::countNonZero(ours), 15);  // three points in view (the fourth lies far below)
}

// A chain of n points along the rectangle's front side, joined in order.
std::string Chain(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "v " + std::to_string(i / (n - 1.0)) + " 0 0\n";
  text += "l";
  for (int i = 1; i <= n; ++i) text += " " + std::to_string(i);
  return text + "\n";
}

TEST(ModelLabels, DrawnUpToTheLimitAndNotBeyond) {
  for (int n : {kMaxLabelledPoints, kMaxLabelledPoints + 1}) {
    SCOPED_TRACE(n);
    ViewerState state = StartState(kPoses[0]);
    state.m_model = LoadText(Chain(n));
    state.m_showModel = true;
    const cv::Mat plain = Picture(state);
    state.m_showWorldCoord = 1;
    const cv::Mat labelled = Picture(state);
    const bool same = cv::countNonZero(plain != labelled) == 0;
    EXPECT_EQ(same, n > kMaxLabelledPoints);
  }
}

TEST(ModelOverview, TheModelTakesTheObjectsPlaceAndIsNamed) {
  ViewerState state = StartState(kPoses[0]);
  state.m_objectType = OBJECT_RECTANGLE;
  cv::Mat object(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, object);
  state.m_model = LoadText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", "dir/rect.obj");
  state.m_showModel = true;
  state.m_objectType = OBJECT_LADDER;
  cv::Mat model(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, model);
  // The same edges and rays; only the band of the third text line differs.
  const cv::Rect band(0, kCameraLineTop + 6, 640, kThirdLineTop - kCameraLineTop);
  cv::Mat objectOutside = object.clone();
  cv::Mat modelOutside = model.clone();
  objectOutside(band).setTo(0);
  modelOutside(band).setTo(0);
  EXPECT_TRUE(qvtest::SameImage(modelOutside, objectOutside));
  EXPECT_FALSE(qvtest::SameImage(model(band), object(band)));
  std::string line;
  FormatModelLine(state.m_model, line);
  EXPECT_EQ(line, "model: rect.obj, 4 points, 4 edges");
}

// clang-format off
const Pose kBarrelPoses[] = {
  {"Barrel",         0.5, -1.0, 1.5,   0.0, -40.0, -0.3,  0.1,   0.0,   0.0},
  {"BarrelNearCut",  0.5,  0.5, 0.3,  10.0, -20.0, -0.2,  0.0,   0.0,   0.0},
  {"BarrelBorders",  0.9, -0.4, 0.8, -25.0, -50.0, -0.25, 0.05, 0.01, -0.01},
};
// clang-format on

class BarrelRectangle : public ::testing::TestWithParam<Pose> {};

TEST_P(BarrelRectangle, CurvedAndGhostPicturesAreObjectOnes) {
  const WireModel rectangle = LoadText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  struct Switches {
    const char* name;
    bool curved, ghost;
  };
  const Switches cases[] = {{"Curved", true, false}, {"Ghost", false, true}, {"Both", true, true}};
  for (const Switches& c : cases) {
    for (int labels = 0; labels < 3; ++labels) {
      SCOPED_TRACE(std::string(c.name) + " labels " + std::to_string(labels));
      ViewerState state = StartState(GetParam());
      state.m_showPixelCoord = labels == 1;
      state.m_showWorldCoord = labels == 2;
      state.m_objectType = OBJECT_RECTANGLE;
      const cv::Mat plain = Picture(state);
      state.m_curvedEdges = c.curved;
      state.m_pinholeGhost = c.ghost;
      const cv::Mat object = Picture(state);
      // The fixture: the switches change object 1's picture (the barrel bends its edges).
      EXPECT_FALSE(qvtest::SameImage(object, plain));
      EXPECT_EQ(cv::countNonZero(object == kGhostGrey) > 0, c.ghost);
      state.m_objectType = OBJECT_BOX;
      state.m_model = rectangle;
      state.m_showModel = true;
      EXPECT_TRUE(qvtest::SameImage(Picture(state), object));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ModelRender, BarrelRectangle, ::testing::ValuesIn(kBarrelPoses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelCurves, PolylinesEndOnTheFastPathsEndsAndMakeThePicture) {
  int bent = 0;
  for (const Pose& pose : kBarrelPoses) {
    SCOPED_TRACE(pose.name);
    ViewerState state = StartState(pose);
    state.m_model = HostileModel(state.m_camera, state.m_nearClip, 13);
    state.m_showModel = true;
    state.m_curvedEdges = true;
    const cv::Mat ours = Picture(state);
    const CameraModel& camera = state.m_camera;
    const WireObject& object = state.m_model.object;
    ModelScratch scratch;
    ProjectModelPoints(camera, state.m_nearClip, object, scratch);
    const ModelEdgeView view{camera, state.m_nearClip, object, scratch};
    cv::Mat expected(state.m_imageHeight, state.m_imageWidth, CV_8UC1, cv::Scalar(0));
    std::vector<ImagePoint> polyline;
    for (const Edge& e : object.edges) {
      ImagePoint first, second;
      const bool fast = ClipModelEdge(view, e, first, second);
      const bool curved = CurvedEdge(camera, object.points[e.from], object.points[e.to],
                                     EDGE_SEGMENT, state.m_nearClip, polyline);
      ASSERT_EQ(curved, fast);
      if (!curved) continue;
      EXPECT_EQ(std::memcmp(&polyline.front(), &first, sizeof(ImagePoint)), 0);
      EXPECT_EQ(std::memcmp(&polyline.back(), &second, sizeof(ImagePoint)), 0);
      bent += polyline.size() > 2 ? 1 : 0;
      DrawPolyline(expected, polyline, false, kSolidGrey);
    }
    EXPECT_TRUE(qvtest::SameImage(ours, expected));
  }
  EXPECT_GT(bent, 100);
}

TEST(ModelCurves, WithoutDistortionTheSwitchChangesNothing) {
  ViewerState state = StartState(kPoses[0]);
  state.m_model = HostileModel(state.m_camera, state.m_nearClip, 17);
  state.m_showModel = true;
  const cv::Mat plain = Picture(state);
  state.m_curvedEdges = true;
  EXPECT_TRUE(qvtest::SameImage(Picture(state), plain));
}

TEST(ModelCurves, APointSetKeepsItsMarksAndItsGhostIsThePinholesMarks) {
  ViewerState state = StartState(kBarrelPoses[0]);
  state.m_model = LoadText("0 0 0\n1 0 0\n0.5 0.5 0\n1 1 0\n0 0 -50\n", "p.xyz");
  state.m_showModel = true;
  ASSERT_TRUE(state.m_model.pointSet);
  const cv::Mat plain = Picture(state);
  state.m_curvedEdges = true;
  EXPECT_TRUE(qvtest::SameImage(Picture(state), plain));

  state.m_pinholeGhost = true;
  const cv::Mat ours = Picture(state);
  const CameraModel pinhole = PinholeOf(state.m_camera, state.m_imageWidth, state.m_imageHeight);
  cv::Mat expected(state.m_imageHeight, state.m_imageWidth, CV_8UC1, cv::Scalar(0));
  int marked = 0;
  const CameraModel* cameras[] = {&pinhole, &state.m_camera};
  for (const CameraModel* camera : cameras) {
    const unsigned char grey = camera == &pinhole ? kGhostGrey : kSolidGrey;
    for (const Point3D& p : state.m_model.object.points) {
      ImagePoint a, b;
      cv::Point c;
      if (!ClipSegment(*camera, a, b, p, p, state.m_nearClip)) continue;
      ASSERT_TRUE(ToPixel(a, c));
      ++marked;
      cv::line(expected, {c.x - 1, c.y}, {c.x + 1, c.y}, cv::Scalar(grey), 1, cv::LINE_8, 0);
      cv::line(expected, {c.x, c.y - 1}, {c.x, c.y + 1}, cv::Scalar(grey), 1, cv::LINE_8, 0);
    }
  }
  EXPECT_EQ(marked, 8);  // four points in view of each camera (the fifth lies far below)
  EXPECT_TRUE(qvtest::SameImage(ours, expected));
  // The barrel moves the marks away from the pinhole's: some ghost grey shows.
  EXPECT_GT(cv::countNonZero(ours == kGhostGrey), 0);
}

}  // namespace
