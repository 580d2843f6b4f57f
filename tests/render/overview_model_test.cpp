// The scene overview under lens models other than brown4, against the equidistant fisheye's own
// formulas written out here (theta_d = theta: a pixel r from the principal point sees the
// direction r / f off the axis), so that a wrong overview cannot pass:
//  * the outline is made of the border pixels' rays on the unit sphere: every vertex is a unit
//    ray whose pixel lies on its side of the border, the runs end at the corners, the sphere's
//    curve between two vertices stays within kOutlineTolerance of their chord, and a lens of more
//    than 180 degrees puts part of it behind the camera plane, where an observer behind the camera
//    sees it drawn, with the pyramid's edges pointing backwards;
//  * a lens whose domain ends inside the image stops the outline at the last rays and says so;
//  * the field of view is computed again when only the lens model changes (its cache key);
//  * the rays to the object's points are bright exactly where the main picture lights the point,
//    also for points behind the camera plane, and a point behind it that the model does not image
//    has no ray.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "geometry/lens_projection.h"
#include "geometry/projection.h"
#include "render/overview.h"
#include "render/pixel.h"
#include "support/image_support.h"
#include "viewer/viewer.h"

namespace {

constexpr double kF = 200.0;

// The start camera with fx = fy = 200 on width x height (principal point at the centre), the
// object, and the lens model applied as the dialog applies it.
ViewerState WithLens(LensModelId id, std::vector<double> params, int object = -1, int width = 640,
                     int height = 480) {
  ViewerState state;
  state.m_objectType = object;
  state.m_fx = state.m_fy = kF;
  state.m_imageWidth = width;
  state.m_imageHeight = height;
  state.m_cx = width / 2.0;
  state.m_cy = height / 2.0;
  ConfigureViewer(state);
  ApplyLensModel(state, id, static_cast<int>(params.size()), params.data());
  return state;
}

ViewerState Equidistant(int object = -1, int width = 640, int height = 480) {
  return WithLens(LensModelId::kFisheye, {0, 0, 0, 0}, object, width, height);
}

// The equidistant fisheye by its formulas: the pixel of a direction, and the unit ray of a pixel.
ImagePoint EquidistantPixel(const CameraModel& c, double X, double Y, double Z) {
  const double rho = std::hypot(X, Y);
  const double theta = std::atan2(rho, Z);
  return {c.cx + c.fx * theta * X / rho, c.cy + c.fy * theta * Y / rho};
}

Point3D EquidistantRay(const CameraModel& c, double u, double v) {
  const double dx = (u - c.cx) / c.fx;
  const double dy = (v - c.cy) / c.fy;
  const double theta = std::hypot(dx, dy);
  return {std::sin(theta) * dx / theta, std::sin(theta) * dy / theta, std::cos(theta)};
}

// The world point C + R^T ray.
Point3D World(const CameraModel& c, const Point3D& ray, double length) {
  Point3D p = c.center;
  p.x += length * (ray.x * c.R[0][0] + ray.y * c.R[1][0] + ray.z * c.R[2][0]);
  p.y += length * (ray.x * c.R[0][1] + ray.y * c.R[1][1] + ray.z * c.R[2][1]);
  p.z += length * (ray.x * c.R[0][2] + ray.y * c.R[1][2] + ray.z * c.R[2][2]);
  return p;
}

double Norm(const Point3D& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

double DistanceToChord(const Point3D& a, const Point3D& b, const Point3D& p) {
  const Point3D ab{b.x - a.x, b.y - a.y, b.z - a.z};
  const Point3D ap{p.x - a.x, p.y - a.y, p.z - a.z};
  double t = (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / (ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
  t = std::min(1.0, std::max(0.0, t));
  return Norm({ap.x - t * ab.x, ap.y - t * ab.y, ap.z - t * ab.z});
}

// Whether a pixel within one of where the observer sees p has the colour.
bool ColourNear(const cv::Mat& image, const CameraModel& eye, const Point3D& p,
                const OverviewColour& colour) {
  cv::Point at;
  if (!ToPixel(ProjectPoint(eye, p), at)) return false;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const cv::Point q(at.x + dx, at.y + dy);
      if (q.inside({0, 0, image.cols, image.rows}) &&
          image.at<cv::Vec3b>(q) == cv::Vec3b(colour.b, colour.g, colour.r)) {
        return true;
      }
    }
  }
  return false;
}

// Whether the observer sees p inside its picture, below the text lines and away from the border.
bool InPlainView(const CameraModel& eye, const Point3D& p, int width, int height) {
  if (!(CameraFromWorld(eye, p).Z > 0.1)) return false;
  const ImagePoint q = ProjectPoint(eye, p);
  return q.x >= 2 && q.x <= width - 3 && q.y >= 100 && q.y <= height - 3;
}

// Pixel tolerance of the border checks: RayOfPixel promises its ray back to within 1e-9 px; the
// formulas here add a few units in the last place of numbers near 600.
constexpr double kPixelTolerance = 1e-6;

// --- The outline on the unit sphere -------------------------------------------------------------

TEST(ModelOutline, BorderRaysOnTheUnitSphereReachingBehindTheCamera) {
  const ViewerState state = Equidistant();
  const CameraModel& camera = state.m_camera;
  OverviewScratch scratch;
  cv::Mat image(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, image, scratch);
  const FieldOfView& fov = scratch.fieldOfView;

  // Every border pixel has a ray: one run per side, from corner to corner.
  ASSERT_EQ(fov.runCount, 4u);
  const ImagePoint corners[4] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
  int behind = 0;
  std::size_t vertices = 0;
  for (int side = 0; side < 4; ++side) {
    ASSERT_EQ(fov.sideEnd[side], static_cast<std::size_t>(side + 1));
    const std::vector<Point3D>& run = fov.runs[side];
    ASSERT_GE(run.size(), 2u);
    vertices += run.size();
    const ImagePoint& from = corners[side];
    const ImagePoint& to = corners[(side + 1) % 4];
    for (std::size_t i = 0; i < run.size(); ++i) {
      const Point3D& ray = run[i];
      EXPECT_NEAR(Norm(ray), 1.0, 1e-12) << "side " << side << ", vertex " << i;
      const ImagePoint p = EquidistantPixel(camera, ray.x, ray.y, ray.z);
      // On the side's line, between its corners (a NaN fails every comparison).
      const bool horizontal = from.y == to.y;
      EXPECT_NEAR(horizontal ? p.y : p.x, horizontal ? from.y : from.x, kPixelTolerance);
      const double along = horizontal ? p.x : p.y;
      const double lo = std::min(horizontal ? from.x : from.y, horizontal ? to.x : to.y);
      const double hi = std::max(horizontal ? from.x : from.y, horizontal ? to.x : to.y);
      EXPECT_TRUE(along >= lo - kPixelTolerance && along <= hi + kPixelTolerance)
          << "side " << side << ", vertex " << i << " at " << along;
      if (ray.z < 0.0) ++behind;
      if (i + 1 < run.size()) {
        // The sphere's curve between two vertices: the ray of the pixel half way between theirs.
        const ImagePoint q = EquidistantPixel(camera, run[i + 1].x, run[i + 1].y, run[i + 1].z);
        const Point3D middle = EquidistantRay(camera, 0.5 * (p.x + q.x), 0.5 * (p.y + q.y));
        EXPECT_LE(DistanceToChord(ray, run[i + 1], middle), kOutlineTolerance * (1.0 + 1e-6))
            << "side " << side << ", vertex " << i;
      }
    }
    // The run starts on its corner's ray and ends on the next corner's.
    const ImagePoint first = EquidistantPixel(camera, run.front().x, run.front().y, run.front().z);
    const ImagePoint last = EquidistantPixel(camera, run.back().x, run.back().y, run.back().z);
    EXPECT_NEAR(first.x, from.x, kPixelTolerance);
    EXPECT_NEAR(first.y, from.y, kPixelTolerance);
    EXPECT_NEAR(last.x, to.x, kPixelTolerance);
    EXPECT_NEAR(last.y, to.y, kPixelTolerance);
    // The corner's own ray, for the pyramid: 400 px from the centre, 2 radians off the axis.
    ASSERT_TRUE(fov.cornerHasRay[side]);
    const Point3D expected = EquidistantRay(camera, from.x, from.y);
    EXPECT_NEAR(fov.cornerRay[side].x, expected.x, 1e-9);
    EXPECT_NEAR(fov.cornerRay[side].y, expected.y, 1e-9);
    EXPECT_NEAR(fov.cornerRay[side].z, std::cos(2.0), 1e-9);
  }
  // The corners see 114.6 degrees off the axis: near them the outline runs behind the camera.
  EXPECT_GT(behind, 4);
  // Adaptive, not dense: a few hundred vertices, not thousands.
  EXPECT_LT(vertices, 2000u);
  // The text line names the model and its diagonal field of view, 2 * 2 radians; nothing stops.
  EXPECT_EQ(fov.lensLine, "lens fisheye, diagonal field of view 229.2 degrees");
  EXPECT_EQ(fov.foldLine, "");
}

TEST(ModelOutline, AnObserverBehindTheCameraSeesTheOutlineAndThePyramidThere) {
  const ViewerState state = Equidistant();
  const CameraModel& camera = state.m_camera;
  // Looking along +Y from behind the start camera, which looks along +Y and down.
  const Observer observer{0.0, 20.0, 6.0};
  const CameraModel eye = ObserverCamera(observer, 640, 480);
  ASSERT_LT(CameraFromWorld(camera, eye.center).Z, -1.0) << "fixture: observer behind the camera";
  OverviewScratch scratch;
  cv::Mat image(480, 640, CV_8UC3);
  DrawOverview(state, observer, image, scratch);
  const FieldOfView& fov = scratch.fieldOfView;

  // The outline's vertices behind the camera plane, where the observer sees them.
  int seen = 0;
  int drawn = 0;
  for (std::size_t r = 0; r < fov.runCount; ++r) {
    for (const Point3D& ray : fov.runs[r]) {
      if (!(ray.z < -0.1)) continue;
      const Point3D p = World(camera, ray, 1.0);
      if (!InPlainView(eye, p, 640, 480)) continue;
      ++seen;
      drawn += ColourNear(image, eye, p, kCameraColour) ? 1 : 0;
    }
  }
  EXPECT_GT(seen, 20) << "fixture: too little of the outline behind the camera in view";
  // Later layers (the pyramid, the camera's axes) may cover a few of them.
  EXPECT_GE(drawn, seen * 9 / 10) << drawn << " of " << seen;

  // Each pyramid edge runs backwards along its corner's ray: its middle is behind the camera plane.
  const double depth = PyramidDepth(state);
  for (int i = 0; i < 4; ++i) {
    const Point3D ray = EquidistantRay(camera, i == 1 || i == 2 ? 640 : 0, i >= 2 ? 480 : 0);
    const Point3D middle = World(camera, ray, 0.5 * depth);
    ASSERT_LT(CameraFromWorld(camera, middle).Z, 0.0);
    if (!InPlainView(eye, middle, 640, 480)) continue;
    EXPECT_TRUE(ColourNear(image, eye, middle, kPyramidColour)) << "corner " << i;
  }
}

TEST(ModelOutline, StopsWhereTheDomainEndsInsideTheImage) {
  // theta_d = theta (1 - 0.1 theta^2) stops growing at theta = sqrt(10 / 3), 104.6 degrees, where
  // it reaches 1.2172 (243.4 px): the corners and most of the border have no ray.
  const ViewerState state = WithLens(LensModelId::kFisheye, {-0.1, 0, 0, 0});
  const CameraModel& camera = state.m_camera;
  const double maxTheta = std::sqrt(10.0 / 3.0);
  const double maxRadius = kF * maxTheta * (1.0 - 0.1 * maxTheta * maxTheta);
  OverviewScratch scratch;
  cv::Mat image(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, image, scratch);
  const FieldOfView& fov = scratch.fieldOfView;
  EXPECT_EQ(fov.lensLine, "lens fisheye, no diagonal field of view: a corner pixel has no ray");
  EXPECT_EQ(fov.foldLine, "domain ends inside the image (104.6 deg off axis): outline stops");
  for (bool has : fov.cornerHasRay) EXPECT_FALSE(has);
  // Only the top and bottom sides keep a short run each, 2 sqrt(243.4^2 - 240^2) px long, which
  // ends where the rays stop: on the image of the domain's edge.
  EXPECT_EQ(fov.sideEnd[0], 1u);
  EXPECT_EQ(fov.sideEnd[1], 1u);
  EXPECT_EQ(fov.sideEnd[2], 2u);
  EXPECT_EQ(fov.sideEnd[3], 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    const std::vector<Point3D>& run = fov.runs[r];
    ASSERT_GE(run.size(), 2u);
    for (const Point3D* end : {&run.front(), &run.back()}) {
      ImagePoint p;
      ASSERT_TRUE(PixelOfCameraPoint(camera, end->x, end->y, end->z, p));
      // To the halving's resolution along the side, and the slope of the border there.
      EXPECT_NEAR(std::hypot(p.x - 320, p.y - 240), maxRadius, 1e-3) << "run " << r;
      EXPECT_NEAR(std::fabs(p.y - 240), 240, kPixelTolerance);
    }
  }
  // The domain's edge closes the outline: directions 104.6 degrees off the axis, on the sphere.
  ASSERT_GT(fov.runCount, 2u);
  for (std::size_t r = 2; r < fov.runCount; ++r) {
    for (const Point3D& ray : fov.runs[r]) {
      EXPECT_NEAR(Norm(ray), 1.0, 1e-12);
      EXPECT_NEAR(AngleOffAxis(ray.x, ray.y, ray.z), maxTheta, 1e-9);
    }
  }
  // The note is drawn in its colour on the fourth line, below the model's line.
  cv::Mat note;
  const cv::Rect fourth(0, kThirdLineTop + 6, 640, kTextLineSpacing);
  cv::inRange(image(fourth), ToScalar(kFoldTextColour), ToScalar(kFoldTextColour), note);
  EXPECT_GT(cv::countNonZero(note), 50);
}

// --- The cache of the field of view -------------------------------------------------------------

TEST(ModelOutline, AChangeOfTheLensAloneDrawsTheFieldOfViewAgain) {
  // fx..p2 and the size stay as they are; only the lens model and its parameters change.
  struct Lens {
    LensModelId id;
    std::vector<double> params;
  };
  const Lens lenses[] = {
      {LensModelId::kFisheye, {0, 0, 0, 0}},
      {LensModelId::kFisheye, {0.05, 0, 0, 0}},
      {LensModelId::kEucm, {0.6, 1.0}},
      {LensModelId::kDoubleSphere, {-0.2, 0.6}},
      {LensModelId::kFov, {1.0}},
      {LensModelId::kOpenCV, {0, 0, 0, 0}},
      {LensModelId::kBrown4, {0, 0, 0, 0}},
      {LensModelId::kOmni, {1.0, 0, 0, 0, 0}},
      {LensModelId::kFisheye, {-0.1, 0, 0, 0}},
  };
  ViewerState state = Equidistant(OBJECT_BOX);
  OverviewScratch scratch;
  cv::Mat reused(480, 640, CV_8UC3);
  cv::Mat previous;
  for (const Lens& lens : lenses) {
    ApplyLensModel(state, lens.id, static_cast<int>(lens.params.size()), lens.params.data());
    const std::string name = LensModelInfoOf(lens.id).name;
    DrawOverview(state, kStartObserver, reused, scratch);
    cv::Mat fresh(480, 640, CV_8UC3);
    DrawOverview(state, kStartObserver, fresh);
    EXPECT_TRUE(qvtest::SameImage(reused, fresh)) << name;
    if (!previous.empty()) {
      // Below the text lines: the outline itself differs.
      const cv::Rect below(0, 100, 640, 380);
      EXPECT_GT(cv::countNonZero(cv::Mat(reused(below) != previous(below)).reshape(1, 0)), 0)
          << name;
    }
    previous = reused.clone();
  }
}

// --- The rays to the object's points ------------------------------------------------------------

struct RayPose {
  const char* name;
  int object;
  double x, y, z, pan, tilt;
  int width, height;
};

// An 800 x 800 image at f = 200 sees 114.6 degrees off the axis across its diagonal.
const RayPose kRayPoses[] = {
    {"InsideTheBoxNearItsFront", OBJECT_BOX, 0.5, 0.3, 0.5, 0.0, 0.0, 800, 800},
    {"InsideTheBoxTurned", OBJECT_BOX, 0.4, 0.3, 0.6, 60.0, 10.0, 800, 800},
    {"BesideTheLadder", OBJECT_LADDER, 0.8, 1.5, 0.4, 0.0, 0.0, 800, 800},
    {"StartPose", OBJECT_BOX, 0.5, -1.0, 1.5, 0.0, -40.0, 640, 480},
};

// The main picture lights the pixel of an object point exactly when it is shown (every edge solid,
// each point ends an edge). The ray to it ends on its pixel in the overview, bright when the main
// picture lights it and faint when not; points behind the camera plane are among both.
TEST(ModelRays, EndBrightOnThePointsTheMainPictureLightsBehindTheCameraPlaneToo) {
  int brightBehind = 0;
  int faint = 0;
  for (const RayPose& pose : kRayPoses) {
    ViewerState state = Equidistant(pose.object, pose.width, pose.height);
    state.m_camX = pose.x;
    state.m_camY = pose.y;
    state.m_camZ = pose.z;
    state.m_pan = pose.pan;
    state.m_tilt = pose.tilt;
    SetPose(state.m_camera, pose.x, pose.y, pose.z, pose.pan, pose.tilt);
    WireObject& object = state.m_objects[pose.object];
    object.faces.clear();
    object.numFaces = 0;
    ASSERT_TRUE(Refresh(state, nullptr, nullptr)) << pose.name;
    const cv::Mat& picture = state.m_image;
    const CameraModel& camera = state.m_camera;
    const cv::Mat overview = [&] {
      cv::Mat image(480, 640, CV_8UC3);
      DrawOverview(state, kStartObserver, image);
      return image;
    }();
    const CameraModel eye = ObserverCamera(kStartObserver, 640, 480);
    for (const Point3D& p : object.points) {
      const CameraPoint c = CameraFromWorld(camera, p);
      const ImagePoint q = EquidistantPixel(camera, c.X, c.Y, c.Z);
      cv::Point mainPixel;
      const bool lit = ToPixel(q, mainPixel) && mainPixel.inside({0, 0, pose.width, pose.height}) &&
                       picture.at<uchar>(mainPixel) != 0;
      cv::Point pixel;
      ASSERT_TRUE(ToPixel(ProjectPoint(eye, p), pixel));
      ASSERT_TRUE(pixel.inside({0, 0, 640, 480})) << "fixture: point out of the overview";
      const cv::Vec3b expected =
          lit ? cv::Vec3b(kShownRayColour.b, kShownRayColour.g, kShownRayColour.r)
              : cv::Vec3b(kClippedRayColour.b, kClippedRayColour.g, kClippedRayColour.r);
      EXPECT_EQ(overview.at<cv::Vec3b>(pixel), expected)
          << pose.name << ", point (" << p.x << ", " << p.y << ", " << p.z << "), depth " << c.Z;
      brightBehind += lit && c.Z < 0.0 ? 1 : 0;
      faint += lit ? 0 : 1;
    }
  }
  EXPECT_GE(brightBehind, 2) << "fixture: too few shown points behind the camera plane";
  EXPECT_GE(faint, 2) << "fixture: too few points out of view";
}

TEST(ModelRays, NoneToPointsBehindTheCameraThatTheModelDoesNotImage) {
  // Looking away from the rectangle, whose points lie 120 degrees and more off the axis: the
  // equidistant fisheye images them (faint rays, outside the picture), the fisheye whose domain
  // ends at 104.6 degrees does not (no rays at all).
  struct Case {
    std::vector<double> params;
    bool rays;
  };
  for (const Case& c : {Case{{0, 0, 0, 0}, true}, Case{{-0.1, 0, 0, 0}, false}}) {
    ViewerState state = WithLens(LensModelId::kFisheye, c.params, OBJECT_RECTANGLE);
    SetPose(state.m_camera, 0.5, -1.0, 1.5, 180.0, 0.0);
    for (const Point3D& p : state.m_objects[OBJECT_RECTANGLE].points) {
      const CameraPoint q = CameraFromWorld(state.m_camera, p);
      ASSERT_GT(AngleOffAxis(q.X, q.Y, q.Z), 110.0 * kPi / 180.0) << "fixture";
    }
    cv::Mat image(480, 640, CV_8UC3);
    DrawOverview(state, kStartObserver, image);
    cv::Mat shown;
    cv::Mat faint;
    cv::inRange(image, ToScalar(kShownRayColour), ToScalar(kShownRayColour), shown);
    cv::inRange(image, ToScalar(kClippedRayColour), ToScalar(kClippedRayColour), faint);
    EXPECT_EQ(cv::countNonZero(shown), 0);
    if (c.rays) {
      EXPECT_GT(cv::countNonZero(faint), 20);
    } else {
      EXPECT_EQ(cv::countNonZero(faint), 0);
    }
  }
}

// --- Hostile intrinsics -------------------------------------------------------------------------

// The colours the overview draws with; LINE_8 drawing and text mix none.
bool InPalette(const cv::Vec3b& v) {
  for (const OverviewColour& c :
       {kBackgroundColour, kGridColour, kAxisXColour, kAxisYColour, kAxisZColour, kObjectColour,
        kCameraColour, kPyramidColour, kShownRayColour, kClippedRayColour, kOverviewTextColour,
        kFoldTextColour}) {
    if (v == cv::Vec3b(c.b, c.g, c.r)) return true;
  }
  return false;
}

TEST(ModelHostile, GivesAPictureInTheOverviewColoursForAnyIntrinsics) {
  struct Intrinsics {
    const char* name;
    double fx, fy, cx, cy;
    int width, height;
  };
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  const Intrinsics intrinsics[] = {
      {"ZeroFocalLength", 0, 0, 320, 240, 640, 480},
      {"NegativeFocalLength", -200, -200, 320, 240, 640, 480},
      {"NanFocalLength", nan, 200, 320, 240, 640, 480},
      {"InfinitePrincipalPoint", 200, 200, inf, -inf, 640, 480},
      {"TinyFocalLength", 1e-300, 1e-300, 320, 240, 640, 480},
      {"HugeFocalLength", 1e300, 1e300, 320, 240, 640, 480},
      {"OnePixel", 200, 200, 0.5, 0.5, 1, 1},
      {"NoPixels", 200, 200, 0, 0, 0, 0},
      {"NegativeSize", 200, 200, 320, 240, -640, -480},
      {"TooLarge", 200, 200, 320, 240, 2000000000, 2000000000},
  };
  struct Lens {
    LensModelId id;
    std::vector<double> params;
  };
  const Lens lenses[] = {
      {LensModelId::kFisheye, {0, 0, 0, 0}},
      {LensModelId::kFisheye, {-0.1, 0, 0, 0}},
      {LensModelId::kOpenCV, {-0.3, 0.1, 0, 0, 0.01}},
      {LensModelId::kOmni, {1.2, -0.1, 0, 0, 0}},
      {LensModelId::kDoubleSphere, {-0.2, 0.6}},
      {LensModelId::kEucm, {0.6, 1.0}},
      {LensModelId::kFov, {2.5}},
  };
  for (const Lens& lens : lenses) {
    for (const Intrinsics& k : intrinsics) {
      ViewerState state;
      state.m_objectType = OBJECT_BOX;
      state.m_fx = k.fx;
      state.m_fy = k.fy;
      state.m_cx = k.cx;
      state.m_cy = k.cy;
      state.m_imageWidth = k.width;
      state.m_imageHeight = k.height;
      ConfigureViewer(state);
      ApplyLensModel(state, lens.id, static_cast<int>(lens.params.size()), lens.params.data());
      cv::Mat image(240, 320, CV_8UC3);
      DrawOverview(state, kStartObserver, image);
      ASSERT_EQ(image.type(), CV_8UC3);
      ASSERT_EQ(image.size(), cv::Size(320, 240));
      int foreign = 0;
      for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c)
          foreign += InPalette(image.at<cv::Vec3b>(r, c)) ? 0 : 1;
      }
      EXPECT_EQ(foreign, 0) << LensModelInfoOf(lens.id).name << ", " << k.name;
    }
  }
}

}  // namespace
