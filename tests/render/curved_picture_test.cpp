// The picture with the switches Curved Edges and Pinhole Ghost, against oracles a wrong drawing
// cannot match:
//  * without distortion, the curved picture is the picture without the switch, to the byte, for
//    every object with labels and readout; with distortion the switch off changes nothing either;
//  * with distortion, the solid picture is exactly cv::polylines of CurvedEdge's rounded vertices
//    (so every vertex is drawn, and nothing else);
//  * a hidden curved edge is dashed along the curve: walking its pieces pixel by pixel, each
//    shared vertex once, every fifth pixel from the first end stays untouched and the others are
//    grey (the straight edge's pattern, carried on);
//  * the ghost is the ideal pinhole's picture (no distortion, its own bounds) in kGhostGrey under
//    the picture: every pixel the picture leaves dark shows the pinhole's edges, every other pixel
//    is the picture's own;
//  * curved edges and the ghost survive hostile lenses with a picture of the right grey levels.
#include <gtest/gtest.h>

#include <limits>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "geometry/curved_edge.h"
#include "render/draw_object.h"
#include "render/pixel.h"
#include "support/image_support.h"
#include "viewer/viewer.h"

namespace {

struct Lens {
  const char* name;
  double k1, k2, p1, p2;
};

// clang-format off
const Lens kLenses[] = {
    {"Barrel",       -0.05, 0, 0, 0},
    {"StrongBarrel", -0.25, 0, 0, 0},  // folds inside the 640 x 480 image at fx = 300
    {"Pincushion",    0.1,  0, 0, 0},
    {"Tangential",    0,    0, 0.01, -0.02},
};
// clang-format on

struct Pose {
  const char* name;
  double x, y, z, pan, tilt;
};

const Pose kPoses[] = {{"Start", 0.5, -1.0, 1.5, 0.0, -40.0},
                       {"Close", 0.5, -0.3, 0.9, 10.0, -25.0},
                       {"FromTheLeft", -1.2, -1.0, 1.2, -30.0, -20.0}};

ViewerState Started(int object, const Pose& pose, const Lens& lens, int labels = 1) {
  ViewerState state;
  state.m_objectType = object;
  state.m_camX = pose.x;
  state.m_camY = pose.y;
  state.m_camZ = pose.z;
  state.m_pan = pose.pan;
  state.m_tilt = pose.tilt;
  state.m_k1 = lens.k1;
  state.m_k2 = lens.k2;
  state.m_p1 = lens.p1;
  state.m_p2 = lens.p2;
  state.m_showPixelCoord = labels;
  ConfigureViewer(state);
  return state;
}

cv::Mat Picture(ViewerState state) {
  EXPECT_TRUE(Refresh(state, nullptr, nullptr));
  return state.m_image.clone();
}

TEST(CurvedPicture, WithoutDistortionOrSwitchedOffIsThePictureOfToday) {
  const Lens none{"None", 0, 0, 0, 0};
  for (int object = 0; object < kObjectCount; ++object) {
    for (const Pose& pose : kPoses) {
      ViewerState state = Started(object, pose, none);
      const cv::Mat today = Picture(state);
      state.m_curvedEdges = true;
      EXPECT_TRUE(qvtest::SameImage(Picture(state), today)) << object << ", " << pose.name;
    }
    for (const Lens& lens : kLenses) {
      ViewerState state = Started(object, kPoses[0], lens);
      const cv::Mat first = Picture(state);
      state.m_curvedEdges = true;
      (void)Picture(state);  // a curved redraw in between leaves nothing behind
      state.m_curvedEdges = false;
      EXPECT_TRUE(qvtest::SameImage(Picture(state), first)) << object << ", " << lens.name;
    }
  }
}

// The object without faces: every edge solid.
WireObject WithoutFaces(WireObject object) {
  object.faces.clear();
  object.numFaces = 0;
  return object;
}

TEST(CurvedPicture, IsThePolylinesOfCurvedEdge) {
  int bent = 0;
  for (const Lens& lens : kLenses) {
    for (const int object : {OBJECT_PARALLEL_LINE, OBJECT_BOX, OBJECT_LADDER}) {
      for (const Pose& pose : kPoses) {
        ViewerState state = Started(object, pose, lens, 0);
        state.m_curvedEdges = true;
        state.m_objectType = -1;  // no readout
        WireObject solid = WithoutFaces(state.m_objects[object]);
        cv::Mat ours = cv::Mat::zeros(480, 640, CV_8UC1);
        DrawObject(state, solid, ours, state.m_projected, state.m_curve);

        cv::Mat expected = cv::Mat::zeros(480, 640, CV_8UC1);
        std::vector<ImagePoint> polyline;
        for (const Edge& e : solid.edges) {
          if (!CurvedObjectEdge(state.m_camera, solid, e, state.m_nearClip, polyline)) continue;
          std::vector<cv::Point> pixels(polyline.size());
          for (std::size_t i = 0; i < polyline.size(); ++i) {
            ASSERT_TRUE(ToPixel(polyline[i], pixels[i])) << lens.name << ": fixture far out";
          }
          bent += polyline.size() > 2 ? 1 : 0;
          cv::polylines(expected, pixels, false, cv::Scalar(kSolidGrey), 1, cv::LINE_8, 0);
        }
        EXPECT_TRUE(qvtest::SameImage(ours, expected))
            << lens.name << ", object " << object << ", " << pose.name;
      }
    }
  }
  EXPECT_GT(bent, 20) << "fixture: too few bent edges to tell";
}

TEST(CurvedPicture, HiddenEdgesAreDashedAlongTheCurve) {
  int checked = 0;
  for (const Lens& lens : kLenses) {
    for (const Pose& pose : kPoses) {
      ViewerState state = Started(OBJECT_BOX, pose, lens, 0);
      state.m_curvedEdges = true;
      WireObject& box = state.m_objects[OBJECT_BOX];
      for (const Edge& e : box.edges) {
        // The box with this one edge, drawn dashed when one of its ends is hidden.
        WireObject one = box;
        one.edges = {e};
        one.numEdges = 1;
        cv::Mat ours = cv::Mat::zeros(480, 640, CV_8UC1);
        DrawObject(state, one, ours, state.m_projected, state.m_curve);
        if (!(one.hidden[e.from] || one.hidden[e.to])) continue;
        std::vector<ImagePoint> polyline;
        if (!CurvedObjectEdge(state.m_camera, one, e, state.m_nearClip, polyline)) continue;
        // The walk along the pieces, each shared pixel once, and the pattern along it.
        cv::Mat expected = cv::Mat::zeros(480, 640, CV_8UC1);
        int k = 0;
        bool walked = false;
        cv::Point last;
        for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
          cv::Point a, b;
          ASSERT_TRUE(EdgeToPixels(polyline[i], polyline[i + 1], a, b));
          cv::LineIterator it(expected, a, b, 8, false);
          for (int j = 0; j < it.count; ++j, ++it) {
            if (j == 0 && walked && it.pos() == last) continue;
            if (k % 5 != 0) **it = kDashedGrey;
            ++k;
            walked = true;
            last = it.pos();
          }
        }
        EXPECT_TRUE(qvtest::SameImage(ours, expected)) << lens.name << ", " << pose.name;
        checked += polyline.size() > 2 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(checked, 5) << "fixture: too few hidden bent edges";
}

TEST(PinholeGhost, ShowsThePinholesPictureWhereThePictureIsDark) {
  for (const Lens& lens : kLenses) {
    for (const bool curved : {false, true}) {
      for (int object = 0; object < kObjectCount; ++object) {
        ViewerState state = Started(object, kPoses[0], lens);
        state.m_curvedEdges = curved;
        const cv::Mat picture = Picture(state);

        // The pinhole's own picture: no distortion, its own bounds, no labels, no readout.
        ViewerState pinhole = Started(object, kPoses[0], {"None", 0, 0, 0, 0}, 0);
        ASSERT_EQ(PinholeOf(state.m_camera, 640, 480).xMin, pinhole.m_camera.xMin);
        pinhole.m_objectType = -1;
        cv::Mat ghost = cv::Mat::zeros(480, 640, CV_8UC1);
        DrawObject(pinhole, pinhole.m_objects[object], ghost, pinhole.m_projected);

        cv::Mat expected = picture.clone();
        expected.setTo(kGhostGrey, (picture == 0) & (ghost != 0));

        state.m_pinholeGhost = true;
        const cv::Mat ours = Picture(state);
        EXPECT_TRUE(qvtest::SameImage(ours, expected))
            << lens.name << (curved ? ", curved" : "") << ", object " << object;
        EXPECT_GT(cv::countNonZero(ours == kGhostGrey), 0) << lens.name << ", object " << object;
      }
    }
  }
}

TEST(CurvedPicture, HostileLensesGiveAPictureInTheRightGreys) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Lens hostile[] = {{"HugeBarrel", -1e6, 0, 0, 0},
                          {"HugePincushion", 1e300, 0, 0, 0},
                          {"NanK1", kNaN, 0, 0, 0},
                          {"InfiniteK2", 0, kInf, 0, 0},
                          {"WildTangential", 0, 0, 1e10, -1e10}};
  for (const Lens& lens : hostile) {
    for (int object = 0; object < kObjectCount; ++object) {
      ViewerState state = Started(object, kPoses[0], lens);
      state.m_curvedEdges = true;
      state.m_pinholeGhost = true;
      const cv::Mat image = Picture(state);
      ASSERT_EQ(image.size(), cv::Size(640, 480));
      const int known = cv::countNonZero(image == 0) + cv::countNonZero(image == kGhostGrey) +
                        cv::countNonZero(image == kDashedGrey) +
                        cv::countNonZero(image == kSolidGrey);
      EXPECT_EQ(known, 640 * 480) << lens.name << ", object " << object;
    }
  }
}

}  // namespace
