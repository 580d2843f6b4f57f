// The scene overview against what the main picture decides, so that a wrong overview cannot pass:
//  * an observer standing where the camera stands, with its intrinsics, draws the object's edges
//    on exactly the pixels where the main picture draws them (same clippers, same rounding);
//  * the drawn viewing pyramid holds exactly the world points the main picture shows, for several
//    poses and intrinsics including a distorted lens, and is drawn where PyramidCorners puts it;
//  * a ray ends bright on each object point whose own pixel the main picture lights, faint on the
//    others;
//  * the observer's pose follows its stated conventions, and the start view frames the scene;
//  * the overview follows a navigation key and depends on nothing but its inputs;
//  * the mouse helpers keep their limits and the "AZ,EL,DIST" text reads what it should;
//  * hostile states give a picture of the requested size in the overview's own colours;
//  * outlines handed to it are drawn in their colour through their corners, and no outlines (or
//    an empty list) leave the picture as it was.
#include "render/overview.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <random>
#include <string>

#include "geometry/clipping.h"
#include "geometry/projection.h"
#include "render/draw_object.h"
#include "render/pixel.h"
#include "support/image_support.h"
#include "viewer/navigation.h"
#include "viewer/viewer.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A viewer started as the program starts it, with another object, pose and intrinsics.
struct Pose {
  const char* name;
  int object;
  double x, y, z, pan, tilt;
  int width = 640;
  int height = 480;
  double focal = 300.0;
  double cx = 320.0;
  double cy = 240.0;
  double k1 = 0.0;
  double k2 = 0.0;
};

ViewerState Started(const Pose& p) {
  ViewerState state;
  state.m_objectType = p.object;
  state.m_camX = p.x;
  state.m_camY = p.y;
  state.m_camZ = p.z;
  state.m_pan = p.pan;
  state.m_tilt = p.tilt;
  state.m_imageWidth = p.width;
  state.m_imageHeight = p.height;
  state.m_fx = state.m_fy = p.focal;
  state.m_cx = p.cx;
  state.m_cy = p.cy;
  state.m_k1 = p.k1;
  state.m_k2 = p.k2;
  ConfigureViewer(state);
  return state;
}

// Parameterized tests name the pose, not its bytes.
void PrintTo(const Pose& pose, std::ostream* out) { *out << pose.name; }

const Pose kStartPose{"Start", OBJECT_RECTANGLE, 0.5, -1.0, 1.5, 0.0, -40.0};

cv::Mat Overview(const ViewerState& state, const Observer& observer, int width = 640,
                 int height = 480) {
  cv::Mat image(height, width, CV_8UC3, cv::Scalar(1, 2, 3));
  DrawOverview(state, observer, image);
  return image;
}

cv::Vec3b ToVec(const OverviewColour& c) { return {c.b, c.g, c.r}; }

// The object without its faces: DrawObject then draws every edge solid, none dashed.
WireObject WithoutFaces(WireObject object) {
  object.faces.clear();
  object.numFaces = 0;
  return object;
}

// --- The object layer from the camera's own place -----------------------------------------------

// Undistorted cameras only: the observer has no distortion.
const Pose kOwnPlacePoses[] = {
    kStartPose,
    {"StartParallelLinesToTheirVanishingPoint", OBJECT_PARALLEL_LINE, 0.5, -1.0, 1.5, 0.0, -30.0},
    {"BoxFromBehind", OBJECT_BOX, 0.5, 2.5, 1.5, 180.0, -40.0},
    {"BoxFromTheFrontLeft", OBJECT_BOX, -0.7, -1.2, 1.8, -35.0, -35.0},
    {"InsideTheBox", OBJECT_BOX, 0.5, 0.5, 0.5, 20.0, -10.0},
    {"LadderTurned", OBJECT_LADDER, 0.2, -1.5, 1.0, 12.0, -20.0},
    {"LinesCrossingTheCamera", OBJECT_PARALLEL_LINE, 0.0, -1.0, 0.3, 30.0, -5.0},
    {"SmallImageOffCentre", OBJECT_RECTANGLE, 0.5, -1.0, 1.5, 5.0, -45.0, 320, 200, 150.0, 100.0,
     90.0},
};

class OwnPlaceTest : public testing::TestWithParam<Pose> {};

TEST_P(OwnPlaceTest, ObjectLayerLightsThePixelsOfTheMainPicture) {
  ViewerState state = Started(GetParam());
  const WireObject object = WithoutFaces(state.m_objects[state.m_objectType]);

  // The main picture of that object, without labels or angle readout (type -1 asks for neither).
  ViewerState main = state;
  main.m_objectType = -1;
  WireObject drawn = object;
  cv::Mat picture = cv::Mat::zeros(state.m_imageHeight, state.m_imageWidth, CV_8UC1);
  DrawObject(main, drawn, picture, main.m_projected);
  ASSERT_GT(cv::countNonZero(picture), 0) << "fixture: the main picture must show something";

  cv::Mat layer = cv::Mat::zeros(state.m_imageHeight, state.m_imageWidth, CV_8UC3);
  DrawOverviewObject(object, state.m_camera, layer);
  cv::Mat white;
  cv::Mat black;
  cv::inRange(layer, cv::Scalar(255, 255, 255), cv::Scalar(255, 255, 255), white);
  cv::inRange(layer, cv::Scalar(0, 0, 0), cv::Scalar(0, 0, 0), black);
  EXPECT_EQ(cv::countNonZero(white) + cv::countNonZero(black), static_cast<int>(layer.total()))
      << "the object layer holds a colour other than white";
  EXPECT_TRUE(qvtest::SameImage(white, picture));
}

INSTANTIATE_TEST_SUITE_P(Poses, OwnPlaceTest, testing::ValuesIn(kOwnPlacePoses),
                         [](const testing::TestParamInfo<Pose>& info) {
                           return std::string(info.param.name);
                         });

TEST(OverviewLayers, OnlyTheObjectIsWhiteAndMostOfItStaysVisible) {
  for (int type = 0; type < kObjectCount; ++type) {
    Pose pose = kStartPose;
    pose.object = type;
    const ViewerState state = Started(pose);
    const cv::Mat overview = Overview(state, kStartObserver);
    cv::Mat layer(480, 640, CV_8UC3, ToScalar(kBackgroundColour));
    DrawOverviewObject(state.m_objects[type], ObserverCamera(kStartObserver, 640, 480), layer);
    cv::Mat inOverview;
    cv::Mat inLayer;
    cv::inRange(overview, cv::Scalar(255, 255, 255), cv::Scalar(255, 255, 255), inOverview);
    cv::inRange(layer, cv::Scalar(255, 255, 255), cv::Scalar(255, 255, 255), inLayer);
    // Every white pixel of the overview is one of the object layer; the camera and the rays
    // drawn later cover some of the layer, but not most of it.
    EXPECT_EQ(cv::countNonZero(inOverview & ~inLayer), 0) << "object " << type;
    EXPECT_GT(cv::countNonZero(inOverview), cv::countNonZero(inLayer) / 2) << "object " << type;
  }
}

TEST(OverviewLayers, OutlinesRunThroughTheirCornersInTheirColour) {
  const ViewerState state = Started(kStartPose);
  const cv::Mat plain = Overview(state, kStartObserver);
  OverviewScratch scratch;
  cv::Mat none(480, 640, CV_8UC3);
  const std::vector<OverviewOutline> empty;
  DrawOverview(state, kStartObserver, none, scratch, &empty);
  EXPECT_TRUE(qvtest::SameImage(none, plain));

  // A square in the air above the objects, in a colour nothing else uses.
  const OverviewColour colour{3, 250, 7};
  const std::vector<OverviewOutline> outlines = {
      {{{0.0, 0.0, 1.5}, {1.0, 0.0, 1.5}, {1.0, 1.0, 1.5}, {0.0, 1.0, 1.5}}, colour}};
  cv::Mat drawn(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, drawn, scratch, &outlines);
  cv::Mat inColour;
  cv::inRange(drawn, cv::Scalar(3, 250, 7), cv::Scalar(3, 250, 7), inColour);
  EXPECT_GT(cv::countNonZero(inColour), 100);
  // Every pixel that changed is the outline's, or a later layer drawn over it.
  cv::Mat diff;
  cv::absdiff(drawn, plain, diff);
  std::vector<cv::Mat> channels;
  cv::split(diff, channels);
  const cv::Mat changed = (channels[0] | channels[1] | channels[2]) != 0;
  EXPECT_GT(cv::countNonZero(changed), 0);
  EXPECT_EQ(cv::countNonZero(changed & ~inColour), 0);
  // Each corner's pixel is lit in the colour, or lies next to a lit one.
  const CameraModel observer = ObserverCamera(kStartObserver, 640, 480);
  for (const Point3D& corner : outlines[0].corners) {
    const ImagePoint p = ProjectPoint(observer, corner);
    const cv::Rect around(static_cast<int>(std::lround(p.x)) - 1,
                          static_cast<int>(std::lround(p.y)) - 1, 3, 3);
    EXPECT_GT(cv::countNonZero(inColour(around)), 0);
  }
}

// --- The viewing pyramid ------------------------------------------------------------------------

struct Vec {
  double x, y, z;
};
Vec Minus(const Point3D& a, const Point3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

const Pose kPyramidPoses[] = {
    kStartPose,
    {"BoxFromBehind", OBJECT_BOX, 0.5, 2.5, 1.5, 180.0, -40.0},
    {"LookingStraightDown", OBJECT_RECTANGLE, 0.3, 0.4, 2.0, 70.0, -90.0},
    {"Turned", OBJECT_LADDER, 2.0, -1.0, 0.5, 37.0, 12.0},
    {"WideAndOffCentre", OBJECT_BOX, 0.5, -1.0, 1.5, -20.0, -30.0, 800, 300, 200.0, 150.0, 250.0},
    {"Barrel", OBJECT_BOX, 0.5, -1.0, 1.5, 0.0, -40.0, 640, 480, 300.0, 320.0, 240.0, -0.25, 0.03},
    {"Pincushion", OBJECT_BOX, 0.5, -1.0, 1.5, 10.0, -40.0, 640, 480, 300.0, 320.0, 240.0, 0.2},
};

class PyramidTest : public testing::TestWithParam<Pose> {};

// A point lies inside the pyramid when it is on the inner side of the four planes through the
// camera centre and two neighbouring corner rays. The main picture shows it (its single-point
// segment survives the clipper) exactly when it lies inside and at least the near depth in front.
// Points within a relative 1e-9 of a side plane, or at depths between 0 and twice the near depth,
// are left out: there rounding, not the geometry, decides. Anything not finite fails.
TEST_P(PyramidTest, HoldsExactlyThePointsTheMainPictureShows) {
  const ViewerState state = Started(GetParam());
  const CameraModel& camera = state.m_camera;
  Point3D corners[4];
  PyramidCorners(camera, 1.0, corners);
  Vec normals[4];
  for (int i = 0; i < 4; ++i) {
    normals[i] =
        Cross(Minus(corners[i], camera.center), Minus(corners[(i + 1) % 4], camera.center));
  }
  // The inner side is the one the viewing direction lies on.
  const Vec axis{camera.R[2][0], camera.R[2][1], camera.R[2][2]};

  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> offset(-6.0, 6.0);
  int shown = 0;
  int clipped = 0;
  for (int n = 0; n < 20000; ++n) {
    const Point3D p{camera.center.x + offset(random), camera.center.y + offset(random),
                    camera.center.z + offset(random)};
    const Vec d = Minus(p, camera.center);
    const double depth = Dot(d, axis);
    ASSERT_TRUE(std::isfinite(depth));
    if (depth > 0.0 && depth < 2.0 * kNearClip) continue;
    bool inside = depth > 0.0;
    bool onABorder = false;
    for (const Vec& normal : normals) {
      const double side = Dot(normal, d) / (Length(normal) * Length(d));
      const double inner = Dot(normal, axis);
      ASSERT_TRUE(std::isfinite(side) && std::isfinite(inner)) << "point " << n;
      ASSERT_NE(inner, 0.0);
      onABorder = onABorder || std::fabs(side) < 1e-9;
      inside = inside && (side > 0.0) == (inner > 0.0);
    }
    if (onABorder) continue;
    ImagePoint first;
    ImagePoint second;
    const bool visible = ClipSegment(camera, first, second, p, p, state.m_nearClip);
    EXPECT_EQ(visible, inside) << "point " << n << " at (" << p.x << ", " << p.y << ", " << p.z
                               << ")";
    (visible ? shown : clipped) += 1;
  }
  EXPECT_GT(shown, 100) << "fixture: too few shown points to tell";
  EXPECT_GT(clipped, 100) << "fixture: too few clipped points to tell";
}

INSTANTIATE_TEST_SUITE_P(Poses, PyramidTest, testing::ValuesIn(kPyramidPoses),
                         [](const testing::TestParamInfo<Pose>& info) {
                           return std::string(info.param.name);
                         });

TEST(Pyramid, IsDrawnThroughItsCornersAtDepthOneAndAtItsFullDepth) {
  // No object: no rays, and the pyramid has its least depth. Seen from far enough back that every
  // corner is in view, the pixel of each far corner is the end of a pyramid ray and that of each
  // depth-1 corner lies on the rectangle.
  ViewerState state = Started(kStartPose);
  state.m_objectType = -1;
  ASSERT_EQ(PyramidDepth(state), kMinPyramidDepth);
  const Observer observer{-50.0, 35.0, 15.0};
  const cv::Mat image = Overview(state, observer);
  const CameraModel eye = ObserverCamera(observer, 640, 480);
  for (const double depth : {1.0, kMinPyramidDepth}) {
    Point3D corners[4];
    PyramidCorners(state.m_camera, depth, corners);
    for (const Point3D& corner : corners) {
      const ImagePoint at = ProjectPoint(eye, corner);
      cv::Point pixel;
      ASSERT_TRUE(ToPixel(at, pixel));
      ASSERT_TRUE(pixel.inside({0, 0, 640, 480})) << "fixture: corner out of view";
      EXPECT_EQ(image.at<cv::Vec3b>(pixel), ToVec(depth == 1.0 ? kCameraColour : kPyramidColour))
          << "depth " << depth << ", pixel " << pixel;
    }
  }
}

TEST(Pyramid, DepthReachesPastTheFarthestPointInFront) {
  struct Case {
    Pose pose;
    double farthest;  // depth of the object's farthest point in front, 0 for none
  };
  // The start camera looks along (0, cos 40, -sin 40) from (0.5, -1, 1.5).
  const double c = std::cos(40.0 * kPi / 180.0);
  const double s = std::sin(40.0 * kPi / 180.0);
  const Case cases[] = {
      {kStartPose, 2.0 * c + 1.5 * s},                                       // corner (0, 1, 0)
      {{"Ladder", OBJECT_LADDER, 0.5, -1, 1.5, 0, -40}, 6.0 * c + 1.5 * s},  // rung end (0, 5, 0)
      {{"LookingAway", OBJECT_BOX, 0.5, -1, 1.5, 180, 0}, 0.0},
      {{"NoObject", -1, 0.5, -1, 1.5, 0, -40}, 0.0},
      {{"FarAway", OBJECT_BOX, 0.5, -1000, 1.5, 0, 0}, 1001.0},
  };
  for (const Case& k : cases) {
    const ViewerState state = Started(k.pose);
    double expected = k.farthest + kPyramidMargin;
    expected = std::min(std::max(expected, kMinPyramidDepth), kMaxPyramidDepth);
    // A few units in the last place: the depth is computed along the camera's rotated axis.
    EXPECT_NEAR(PyramidDepth(state), expected, 1e-12) << k.pose.name;
  }
}

// --- The rays to the object's points ------------------------------------------------------------

struct RayCase {
  Pose pose;
  Observer observer;
};

const RayCase kRayCases[] = {
    {kStartPose, kStartObserver},
    {{"BoxCloseUp", OBJECT_BOX, 0.5, -0.4, 0.9, 0.0, -15.0}, kStartObserver},
    {{"BoxFromBehind", OBJECT_BOX, 0.5, 2.5, 1.5, 180.0, -40.0}, kStartObserver},
    {{"LadderTurnedAside", OBJECT_LADDER, 0.5, -1.0, 1.0, 25.0, -20.0}, {-60.0, 50.0, 9.0}},
    {{"RectangleHalfOut", OBJECT_RECTANGLE, 1.2, -0.2, 0.7, -10.0, -50.0}, {30.0, 40.0, 5.0}},
};

// The main picture lights the pixel of an object point exactly when the point is shown (each
// point ends an edge; no distortion, so a clipped point lands outside the image). The ray to it
// ends on its pixel in the overview, in the bright colour when shown and the faint one when not.
TEST(Rays, EndBrightOnThePointsTheMainPictureLightsAndFaintOnTheOthers) {
  int allFaint = 0;
  for (const RayCase& c : kRayCases) {
    ViewerState state = Started(c.pose);
    WireObject& object = state.m_objects[state.m_objectType];
    object = WithoutFaces(object);  // no dashes in the main picture: every end pixel is lit
    ASSERT_TRUE(Refresh(state, nullptr, nullptr));
    const cv::Mat overview = Overview(state, c.observer);
    const CameraModel eye = ObserverCamera(c.observer, 640, 480);
    int bright = 0;
    int faint = 0;
    for (const Point3D& p : object.points) {
      if (!(CameraFromWorld(state.m_camera, p).Z > 0.0)) continue;
      const ImagePoint inMain = ProjectPoint(state.m_camera, p);
      cv::Point mainPixel;
      const bool lit = ToPixel(inMain, mainPixel) &&
                       mainPixel.inside({0, 0, state.m_imageWidth, state.m_imageHeight}) &&
                       state.m_image.at<uchar>(mainPixel) != 0;
      cv::Point pixel;
      ASSERT_TRUE(ToPixel(ProjectPoint(eye, p), pixel));
      ASSERT_TRUE(pixel.inside({0, 0, 640, 480})) << "fixture: point out of the overview";
      EXPECT_EQ(overview.at<cv::Vec3b>(pixel), ToVec(lit ? kShownRayColour : kClippedRayColour))
          << c.pose.name << ", point (" << p.x << ", " << p.y << ", " << p.z << ")";
      (lit ? bright : faint) += 1;
    }
    EXPECT_GT(bright, 0) << c.pose.name;
    allFaint += faint;
  }
  EXPECT_GE(allFaint, 4) << "fixture: too few clipped points to tell";
}

TEST(Rays, NoneToPointsBehindTheCamera) {
  // Looking away from the rectangle: no ray, so neither ray colour appears.
  const ViewerState state = Started({"LookingAway", OBJECT_RECTANGLE, 0.5, -1.0, 1.5, 180.0, 0.0});
  const cv::Mat overview = Overview(state, kStartObserver);
  for (const OverviewColour& colour : {kShownRayColour, kClippedRayColour}) {
    cv::Mat mask;
    cv::inRange(overview, ToScalar(colour), ToScalar(colour), mask);
    EXPECT_EQ(cv::countNonZero(mask), 0);
  }
}

// --- The observer -------------------------------------------------------------------------------

TEST(ObserverCamera, StandsDistanceBackFromTheTargetAlongItsViewingDirection) {
  struct Case {
    Observer observer;
    Vec direction;  // expected viewing direction
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {{0.0, 0.0, 3.0}, {0.0, 1.0, 0.0}},    // like the main camera at pan 0
      {{-90.0, 0.0, 2.0}, {1.0, 0.0, 0.0}},  // a negative azimuth turns to the right
      {{90.0, 0.0, 2.0}, {-1.0, 0.0, 0.0}}, {{180.0, 0.0, 7.5}, {0.0, -1.0, 0.0}},
      {{0.0, 45.0, 4.0}, {0.0, h, -h}},  // a positive elevation looks down
      {{0.0, -45.0, 4.0}, {0.0, h, h}},     {{-45.0, 45.0, 1.0}, {0.5, 0.5, -h}},
  };
  // Tolerance: sines and cosines of the angles are good to a few units in the last place.
  constexpr double kTolerance = 1e-12;
  for (const Case& c : cases) {
    const CameraModel eye = ObserverCamera(c.observer, 640, 480);
    const Point3D& e = eye.center;
    const Vec back = Minus(kObserverTarget, e);
    EXPECT_NEAR(back.x / c.observer.distance, c.direction.x, kTolerance);
    EXPECT_NEAR(back.y / c.observer.distance, c.direction.y, kTolerance);
    EXPECT_NEAR(back.z / c.observer.distance, c.direction.z, kTolerance);
    // The target lands on the image centre at depth distance.
    const CameraPoint t = CameraFromWorld(eye, kObserverTarget);
    EXPECT_NEAR(t.Z, c.observer.distance, kTolerance * c.observer.distance);
    const ImagePoint centre = ProjectPoint(eye, kObserverTarget);
    EXPECT_NEAR(centre.x, 320.0, 1e-9);
    EXPECT_NEAR(centre.y, 240.0, 1e-9);
    // The horizontal field of view: the image's left and right borders lie 30 degrees off axis.
    EXPECT_NEAR(eye.xMax, std::tan(kPi / 6.0), kTolerance);
    EXPECT_NEAR(eye.xMin, -std::tan(kPi / 6.0), kTolerance);
    EXPECT_EQ(eye.fx, eye.fy);
    EXPECT_EQ(eye.k1, 0.0);
    EXPECT_EQ(eye.k2, 0.0);
    EXPECT_EQ(eye.p1, 0.0);
    EXPECT_EQ(eye.p2, 0.0);
  }
}

TEST(StartView, FramesTheCameraTheDepthOneRectangleAndEveryObject) {
  constexpr int kMargin = 10;  // pixels from the border
  const CameraModel eye = ObserverCamera(kStartObserver, 640, 480);
  const cv::Rect inner(kMargin, kMargin, 640 - 2 * kMargin, 480 - 2 * kMargin);
  for (int type = 0; type < kObjectCount; ++type) {
    Pose pose = kStartPose;
    pose.object = type;
    const ViewerState state = Started(pose);
    std::vector<Point3D> points = state.m_objects[type].points;
    points.push_back(state.m_camera.center);
    Point3D corners[4];
    PyramidCorners(state.m_camera, 1.0, corners);
    points.insert(points.end(), corners, corners + 4);
    for (const Point3D& p : points) {
      cv::Point pixel;
      ASSERT_TRUE(ToPixel(ProjectPoint(eye, p), pixel));
      EXPECT_GT(CameraFromWorld(eye, p).Z, 1.0);
      EXPECT_TRUE(pixel.inside(inner))
          << "object " << type << ": (" << p.x << ", " << p.y << ", " << p.z << ") at " << pixel;
    }
  }
}

TEST(Text, SaysWhereTheObserverAndTheCameraAre) {
  std::string line = "left over";
  FormatObserverLine(kStartObserver, line);
  EXPECT_EQ(line, "observer: azimuth -50.0 deg, elevation 35.0 deg, distance 6.00");
  const ViewerState state = Started(kStartPose);
  FormatCameraLine(state, line);
  EXPECT_EQ(line, "camera: (0.50, -1.00, 1.50), pan 0.0 deg, tilt -40.0 deg");
  ViewerState odd = state;
  odd.m_camX = -0.001;  // rounds to zero: no minus sign
  odd.m_camY = 1e300;   // too long for fixed notation
  odd.m_camZ = kNaN;
  odd.m_pan = -kInf;
  odd.m_tilt = 179.96;
  FormatCameraLine(odd, line);
  EXPECT_EQ(line, "camera: (0.00, 1e+300, nan), pan -inf deg, tilt 180.0 deg");
}

// --- Navigation ---------------------------------------------------------------------------------

struct Key {
  NavKey key;
  bool modifier;
  const char* name;
};
const Key kKeys[] = {
    {NAV_PAGE_UP, false, "PageUp"}, {NAV_PAGE_DOWN, false, "PageDown"},
    {NAV_LEFT, false, "Left"},      {NAV_RIGHT, false, "Right"},
    {NAV_UP, false, "Up"},          {NAV_DOWN, false, "Down"},
    {NAV_LEFT, true, "Shift+Left"}, {NAV_RIGHT, true, "Shift+Right"},
    {NAV_UP, true, "Shift+Up"},     {NAV_DOWN, true, "Shift+Down"},
};

TEST(Navigation, EveryKeyChangesTheOverview) {
  for (int type = 0; type < kObjectCount; ++type) {
    for (const Key& k : kKeys) {
      Pose pose = kStartPose;
      pose.object = type;
      ViewerState state = Started(pose);
      const cv::Mat before = Overview(state, kStartObserver);
      NavigationStep(state, k.key, k.modifier);
      const cv::Mat after = Overview(state, kStartObserver);
      // The camera moves in the picture, not only its text line: compare below the text.
      const cv::Rect below(0, 50, 640, 430);
      EXPECT_GT(cv::countNonZero(cv::Mat(before(below) != after(below)).reshape(1, 0)), 0)
          << "object " << type << ", key " << k.name;
    }
  }
}

TEST(Navigation, AKeyAndItsOppositeRestoreTheOverviewToTheByte) {
  // Pan and tilt steps of one degree from whole degrees come back exactly.
  const Key pairs[][2] = {{kKeys[2], kKeys[3]}, {kKeys[3], kKeys[2]}, {kKeys[8], kKeys[9]}};
  for (const auto& pair : pairs) {
    ViewerState state = Started({"Box", OBJECT_BOX, 0.5, -1.0, 1.5, 0.0, -40.0});
    const cv::Mat before = Overview(state, kStartObserver);
    NavigationStep(state, pair[0].key, pair[0].modifier);
    NavigationStep(state, pair[1].key, pair[1].modifier);
    ASSERT_EQ(state.m_pan, 0.0);
    ASSERT_EQ(state.m_tilt, -40.0);
    EXPECT_TRUE(qvtest::SameImage(Overview(state, kStartObserver), before)) << pair[0].name;
  }
}

TEST(Redraw, DependsOnlyOnTheStateAndTheObserver) {
  const ViewerState state = Started({"Box", OBJECT_BOX, 0.5, -1.0, 1.5, 0.0, -40.0});
  cv::Mat fresh = cv::Mat::zeros(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, fresh);
  // A reused scratch, a dirty image, a second redraw: the same bytes.
  OverviewScratch scratch;
  cv::Mat reused(480, 640, CV_8UC3);
  cv::randu(reused, 0, 256);
  for (int i = 0; i < 3; ++i) {
    DrawOverview(state, kStartObserver, reused, scratch);
    EXPECT_TRUE(qvtest::SameImage(reused, fresh)) << "redraw " << i;
  }
  // A different observer gives a different picture.
  const cv::Mat turned = Overview(state, OrbitObserver(kStartObserver, 10.0, 0.0));
  EXPECT_GT(cv::countNonZero(cv::Mat(turned != fresh).reshape(1, 0)), 0);
}

// --- Mouse helpers ------------------------------------------------------------------------------

TEST(OrbitObserver, TurnsWrapsAndClamps) {
  struct Case {
    Observer from;
    double dx, dy;
    double azimuth, elevation;  // expected exactly: halves of whole numbers are exact
  };
  const Case cases[] = {
      {{0, 0, 5}, 10, 0, -5, 0},       // dragging right turns the azimuth down
      {{0, 0, 5}, -10, 4, 5, 2},       // dragging down raises the elevation
      {{170, 0, 5}, -40, 0, -170, 0},  // through 180
      {{-170, 0, 5}, 40, 0, 170, 0},   // through -180
      {{0, 0, 5}, -360, 0, 180, 0},    // 180 stays
      {{0, 0, 5}, 360, 0, 180, 0},     // -180 becomes 180
      {{10, 0, 5}, -1440, 0, 10, 0},   // two whole turns
      {{20, 80, 5}, 0, 30, 20, kMaxElevation},
      {{20, -80, 5}, 0, -30, 20, kMinElevation},
      {{20, 30, 5}, 0, 1e300, 20, kMaxElevation},
      {{20, 30, 5}, kNaN, 0, 20, 30},  // a non-finite drag changes nothing
      {{20, 30, 5}, 0, kInf, 20, 30},
      {{20, 30, 5}, -kInf, 1, 20, 30},
  };
  for (const Case& c : cases) {
    const Observer o = OrbitObserver(c.from, c.dx, c.dy);
    EXPECT_EQ(o.azimuth, c.azimuth) << c.from.azimuth << " by " << c.dx;
    EXPECT_EQ(o.elevation, c.elevation) << c.from.elevation << " by " << c.dy;
    EXPECT_EQ(o.distance, c.from.distance);
  }
  // Any finite drag keeps the azimuth in (-180, 180].
  std::mt19937 random(7);
  std::uniform_real_distribution<double> drag(-1e6, 1e6);
  Observer o = kStartObserver;
  for (int i = 0; i < 10000; ++i) {
    o = OrbitObserver(o, drag(random), drag(random));
    ASSERT_TRUE(o.azimuth > -180.0 && o.azimuth <= 180.0) << o.azimuth;
    ASSERT_TRUE(o.elevation >= kMinElevation && o.elevation <= kMaxElevation) << o.elevation;
  }
  const Observer far = OrbitObserver(kStartObserver, 1e308, -1e308);
  EXPECT_TRUE(far.azimuth > -180.0 && far.azimuth <= 180.0) << far.azimuth;
  EXPECT_EQ(far.elevation, kMinElevation);
}

TEST(ZoomObserver, ScalesByStepsAndClamps) {
  struct Case {
    double distance, steps, expected;
  };
  const Case cases[] = {
      {10, 0, 10},
      {10, 1, 9},
      {10, 2, 8.1},
      {10, -1, 10 / 0.9},
      {10, 0.5, 10 * std::sqrt(0.9)},  // a fraction of a step from a fine wheel
      {1, 100, kMinDistance},
      {50, -100, kMaxDistance},
      {10, 1e300, kMinDistance},
      {10, -1e300, kMaxDistance},
      {10, kNaN, 10},  // a non-finite step count changes nothing
      {10, kInf, 10},
  };
  for (const Case& c : cases) {
    const Observer o = ZoomObserver({12.0, 34.0, c.distance}, c.steps);
    // Relative 1e-14: pow may differ from repeated multiplication in the last places.
    EXPECT_NEAR(o.distance, c.expected, 1e-14 * c.expected) << c.distance << " by " << c.steps;
    EXPECT_EQ(o.azimuth, 12.0);
    EXPECT_EQ(o.elevation, 34.0);
  }
}

// --- "AZ,EL,DIST" -------------------------------------------------------------------------------

TEST(ParseObserver, ReadsThreeNumbersWithinTheirRanges) {
  struct Case {
    const char* text;
    Observer expected;
  };
  const Case cases[] = {
      {"-50,35,6", {-50, 35, 6}},        {" 10.5 , -20\t, 0.5 ", {10.5, -20, 0.5}},
      {"+45,+0,+100", {45, 0, 100}},     {"180,85,100", {180, 85, 100}},
      {"-180,-85,0.5", {180, -85, 0.5}},  // -180 is stored as 180
      {".5,5.,1e1", {0.5, 5, 10}},       {"-0,0,1", {-0.0, 0, 1}},
  };
  for (const Case& c : cases) {
    Observer o{1, 2, 3};
    ASSERT_TRUE(ParseObserver(c.text, o)) << c.text;
    EXPECT_EQ(o.azimuth, c.expected.azimuth) << c.text;
    EXPECT_EQ(o.elevation, c.expected.elevation) << c.text;
    EXPECT_EQ(o.distance, c.expected.distance) << c.text;
  }
}

TEST(ParseObserver, RefusesAnythingElseAndLeavesTheObserverAlone) {
  const std::string cases[] = {
      "",
      "1,2",
      "1,2,3,4",
      "1,2,3,",
      ",1,2,3",
      "1;2;3",
      "1 2 3",
      "1,,3",
      " , , ",
      "a,2,3",
      "1,2,3x",
      "1 2,3,4",
      "nan,0,1",
      "0,nan,1",
      "inf,0,1",
      "0,0,inf",
      "0,0,-inf",
      "1e400,0,1",
      "0x10,0,1",
      "++1,0,1",
      "+-1,0,1",
      "-+1,0,1",
      "180.01,0,1",
      "-180.5,0,1",
      "0,85.1,1",
      "0,-90,1",
      "0,0,0.49",
      "0,0,100.5",
      "0,0,-1",
      "0,0,0",
      std::string("1,2,3\0", 6),
      "1,2,3\n",
  };
  for (const std::string& text : cases) {
    Observer o{1, 2, 3};
    EXPECT_FALSE(ParseObserver(text, o)) << "\"" << text << "\"";
    EXPECT_EQ(o.azimuth, 1);
    EXPECT_EQ(o.elevation, 2);
    EXPECT_EQ(o.distance, 3);
  }
}

TEST(FormatObserverText, IsReadBackForEveryObserverWithinTheLimits) {
  EXPECT_EQ(FormatObserverText(kStartObserver), "-50.0,35.0,6.00");
  EXPECT_EQ(FormatObserverText({-0.04, -0.01, 0.5}), "0.0,0.0,0.50");
  std::vector<Observer> observers = {
      {180, kMaxElevation, kMaxDistance},
      {-179.99, kMinElevation, kMinDistance},
      {179.96, 84.96, 99.996},
      {-179.96, -84.96, 0.5},
  };
  std::mt19937 random(3);
  std::uniform_real_distribution<double> azimuth(-180.0, 180.0);
  std::uniform_real_distribution<double> elevation(kMinElevation, kMaxElevation);
  std::uniform_real_distribution<double> distance(kMinDistance, kMaxDistance);
  for (int i = 0; i < 1000; ++i) {
    observers.push_back({azimuth(random), elevation(random), distance(random)});
  }
  for (const Observer& o : observers) {
    const std::string text = FormatObserverText(o);
    Observer back{};
    ASSERT_TRUE(ParseObserver(text, back)) << text;
    // Within the rounding of the printed decimals (and a whole turn for the azimuth).
    const double turn = std::fabs(back.azimuth - o.azimuth);
    EXPECT_LE(std::min(turn, 360.0 - turn), 0.05 + 1e-9) << text;
    EXPECT_LE(std::fabs(back.elevation - o.elevation), 0.05 + 1e-9) << text;
    EXPECT_LE(std::fabs(back.distance - o.distance), 0.005 + 1e-9) << text;
  }
}

// --- Hostile states -----------------------------------------------------------------------------

struct HostileCase {
  Pose pose;
  Observer observer;
  int width;
  int height;
};

const HostileCase kHostile[] = {
    {{"InsideTheBox", OBJECT_BOX, 0.5, 0.5, 0.5, 0, 0}, kStartObserver, 640, 480},
    {{"AtABoxCorner", OBJECT_BOX, 0, 0, 0, 0, 0}, kStartObserver, 640, 480},
    {{"NanPosition", OBJECT_BOX, kNaN, 0.5, 1, 0, 0}, kStartObserver, 640, 480},
    {{"NanPan", OBJECT_RECTANGLE, 0.5, -1, 1.5, kNaN, -40}, kStartObserver, 640, 480},
    {{"InfiniteTilt", OBJECT_PARALLEL_LINE, 0.5, -1, 1.5, 0, kInf}, kStartObserver, 640, 480},
    {{"FarAway", OBJECT_LADDER, 1e300, -1e300, 1e300, 45, -45}, kStartObserver, 640, 480},
    {{"EndOfTheDoubles", OBJECT_LADDER, -DBL_MAX, DBL_MAX, DBL_MAX, 0, 0}, kStartObserver, 64, 48},
    {{"ZeroFocalLength", OBJECT_BOX, 0.5, -1, 1.5, 0, -40, 640, 480, 0.0},
     kStartObserver,
     640,
     480},
    {{"NegativeFocalLength", OBJECT_BOX, 0.5, -1, 1.5, 0, -40, 640, 480, -300.0},
     kStartObserver,
     640,
     480},
    {{"NanFocalLength", OBJECT_BOX, 0.5, -1, 1.5, 0, -40, 640, 480, kNaN},
     kStartObserver,
     640,
     480},
    {{"FoldingLens", OBJECT_PARALLEL_LINE, 0.5, -1, 1.5, 0, -40, 640, 480, 300, 320, 240, -1e6},
     kStartObserver,
     640,
     480},
    {{"PincushionToInfinity", OBJECT_BOX, 0.5, -1, 1.5, 0, -40, 640, 480, 300, 320, 240, 1e300},
     kStartObserver,
     640,
     480},
    {{"ObjectTypeTooLarge", 7, 0.5, -1, 1.5, 0, -40}, kStartObserver, 640, 480},
    {{"ObjectTypeNegative", -1, 0.5, -1, 1.5, 0, -40}, kStartObserver, 640, 480},
    {kStartPose, {kNaN, 30, 6}, 640, 480},
    {kStartPose, {-50, kInf, 6}, 640, 480},
    {kStartPose, {-50, 30, 0}, 640, 480},  // the observer stands on the target
    {kStartPose, {-50, 30, 1e300}, 640, 480},
    {kStartPose, {-50, 90, 6}, 640, 480},  // straight down, beyond the limit
    {kStartPose, {1e300, -1e300, -6}, 640, 480},
    {kStartPose, kStartObserver, 1, 1},
    {kStartPose, kStartObserver, 3, 2000},
};

// The colours the overview draws with; LINE_8 drawing and text mix none.
bool InPalette(const cv::Vec3b& v) {
  for (const OverviewColour& c :
       {kBackgroundColour, kGridColour, kAxisXColour, kAxisYColour, kAxisZColour, kObjectColour,
        kCameraColour, kPyramidColour, kShownRayColour, kClippedRayColour, kOverviewTextColour}) {
    if (v == ToVec(c)) return true;
  }
  return false;
}

TEST(Hostile, GivesAPictureOfTheRequestedSizeInTheOverviewColours) {
  for (const HostileCase& c : kHostile) {
    const ViewerState state = Started(c.pose);
    const cv::Mat image = Overview(state, c.observer, c.width, c.height);
    ASSERT_EQ(image.type(), CV_8UC3) << c.pose.name;
    ASSERT_EQ(image.cols, c.width) << c.pose.name;
    ASSERT_EQ(image.rows, c.height) << c.pose.name;
    int foreign = 0;
    for (int r = 0; r < image.rows; ++r) {
      for (int col = 0; col < image.cols; ++col)
        foreign += InPalette(image.at<cv::Vec3b>(r, col)) ? 0 : 1;
    }
    EXPECT_EQ(foreign, 0) << c.pose.name;
    EXPECT_GE(PyramidDepth(state), kMinPyramidDepth) << c.pose.name;
    EXPECT_LE(PyramidDepth(state), kMaxPyramidDepth) << c.pose.name;
  }
}

TEST(Hostile, AnImageOfAnotherTypeOrNoneIsLeftAlone) {
  const ViewerState state = Started(kStartPose);
  cv::Mat empty;
  DrawOverview(state, kStartObserver, empty);
  EXPECT_TRUE(empty.empty());
  cv::Mat grey(48, 64, CV_8UC1, cv::Scalar(7));
  DrawOverview(state, kStartObserver, grey);
  EXPECT_EQ(cv::countNonZero(grey != 7), 0);
  EXPECT_EQ(grey.type(), CV_8UC1);
}

}  // namespace
