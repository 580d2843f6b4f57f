// The overview's true field of view: the pyramid's edges run through the rays of the image's own
// corner pixels (found by an independent Newton inversion here and checked with cv::projectPoints),
// not through the clip rectangle's corners, which an off-centre lens moves by tens of pixels; the
// outline at depth 1 runs through the rays of the border pixels, so a barrel lens's outline passes
// through the ray of the top border's middle pixel, off the straight line of the old rectangle;
// where the lens folds inside the image the overview says so in its third text line, and a lens
// that does not fold has none.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "geometry/projection.h"
#include "render/overview.h"
#include "render/pixel.h"
#include "viewer/viewer.h"

namespace {

ViewerState Started(double cx, double cy, double k1, double k2) {
  ViewerState state;
  state.m_objectType = -1;  // no object: no rays over the pyramid
  state.m_cx = cx;
  state.m_cy = cy;
  state.m_k1 = k1;
  state.m_k2 = k2;
  ConfigureViewer(state);
  return state;
}

// The normalized point whose image is pixel (u, v): Newton with a central-difference Jacobian on
// the model's formula written out here, checked by cv::projectPoints to 1e-6 px.
cv::Point2d RayByNewton(const CameraModel& c, double u, double v) {
  const double xd = (u - c.cx) / c.fx, yd = (v - c.cy) / c.fy;
  auto f = [&](double x, double y) {
    const double r2 = x * x + y * y, radial = 1 + c.k1 * r2 + c.k2 * r2 * r2;
    return cv::Point2d(x * radial, y * radial);
  };
  double x = xd, y = yd;
  for (int i = 0; i < 100; ++i) {
    const cv::Point2d r = f(x, y) - cv::Point2d(xd, yd);
    const double h = 1e-7;
    const cv::Point2d fx = (f(x + h, y) - f(x - h, y)) / (2 * h);
    const cv::Point2d fy = (f(x, y + h) - f(x, y - h)) / (2 * h);
    const double det = fx.x * fy.y - fy.x * fx.y;
    x -= (fy.y * r.x - fy.x * r.y) / det;
    y -= (fx.x * r.y - fx.y * r.x) / det;
  }
  const cv::Mat K = (cv::Mat_<double>(3, 3) << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1);
  const cv::Mat dist = (cv::Mat_<double>(1, 4) << c.k1, c.k2, 0, 0);
  std::vector<cv::Point2d> back;
  cv::projectPoints(std::vector<cv::Point3d>{{x, y, 1}}, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K,
                    dist, back);
  EXPECT_NEAR(back[0].x, u, 1e-6);
  EXPECT_NEAR(back[0].y, v, 1e-6);
  return {x, y};
}

Point3D OnRay(const CameraModel& c, const cv::Point2d& ray, double depth) {
  Point3D p = c.center;
  for (int k = 0; k < 3; ++k) {
    const double d = ray.x * c.R[0][k] + ray.y * c.R[1][k] + c.R[2][k];
    (k == 0 ? p.x : k == 1 ? p.y : p.z) += depth * d;
  }
  return p;
}

// Whether a pixel within one of where the observer sees p has the colour.
bool ColourNear(const cv::Mat& image, const CameraModel& eye, const Point3D& p,
                const OverviewColour& colour) {
  cv::Point at;
  EXPECT_TRUE(ToPixel(ProjectPoint(eye, p), at));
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

int FoldTextPixels(const cv::Mat& image) {
  cv::Mat mask;
  cv::inRange(image(cv::Rect(0, kCameraLineTop + 6, image.cols, 20)), ToScalar(kFoldTextColour),
              ToScalar(kFoldTextColour), mask);
  return cv::countNonZero(mask);
}

const Observer kNear{-50.0, 35.0, 3.0};

TEST(OverviewLens, PyramidRunsThroughTheRaysOfTheCornerPixels) {
  const ViewerState state = Started(200, 150, -0.3, 0.1);  // does not fold, off centre
  const CameraModel& camera = state.m_camera;
  cv::Mat image(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, image);
  const CameraModel eye = ObserverCamera(kStartObserver, 640, 480);
  const double depth = PyramidDepth(state);
  const cv::Point2d corners[4] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
  for (const cv::Point2d& corner : corners) {
    const cv::Point2d ray = RayByNewton(camera, corner.x, corner.y);
    // Half way out along the edge, where nothing else is drawn.
    EXPECT_TRUE(ColourNear(image, eye, OnRay(camera, ray, 0.5 * depth), kPyramidColour)) << corner;
    EXPECT_TRUE(ColourNear(image, eye, OnRay(camera, ray, 1.0), kCameraColour)) << corner;
  }
  EXPECT_EQ(FoldTextPixels(image), 0);
}

TEST(OverviewLens, BarrelOutlinePassesThroughTheBorderRays) {
  for (const double k1 : {-0.05, 0.1}) {
    const ViewerState state = Started(320, 240, k1, 0.0);
    cv::Mat image(480, 640, CV_8UC3);
    DrawOverview(state, kNear, image);
    const CameraModel eye = ObserverCamera(kNear, 640, 480);
    for (const cv::Point2d middle : {cv::Point2d(320, 0), cv::Point2d(640, 240)}) {
      const cv::Point2d ray = RayByNewton(state.m_camera, middle.x, middle.y);
      EXPECT_TRUE(ColourNear(image, eye, OnRay(state.m_camera, ray, 1.0), kCameraColour))
          << k1 << " at " << middle;
    }
    EXPECT_EQ(FoldTextPixels(image), 0) << k1;
  }
}

TEST(OverviewLens, AFoldingLensIsNamed) {
  const ViewerState state = Started(320, 240, -0.25, 0.0);
  cv::Mat image(480, 640, CV_8UC3);
  DrawOverview(state, kStartObserver, image);
  EXPECT_GT(FoldTextPixels(image), 50);
  // The fold circle bounds the field of view: its ray at depth 1 straight below the axis.
  const double foldRadius = std::sqrt(4.0 / 3.0);
  const CameraModel eye = ObserverCamera(kStartObserver, 640, 480);
  EXPECT_TRUE(ColourNear(image, eye, OnRay(state.m_camera, {0.0, foldRadius}, 1.0), kCameraColour));
}

}  // namespace
