// The rays of pixels (geometry/pixel_ray.h), the one way back through the lens for the overview,
// the lens field and the distortion table, against independent oracles:
//  * a pixel's ray goes back through cv::projectPoints to that pixel within the tolerance asked
//    for, a tenth of a pixel for drawing and 1e-9 px for the table, for radial lenses (the exact
//    one-dimensional search) and tangential ones (Newton's method on Distort), including the
//    corner (640, 0) of an off-centre lens that the clip rectangle's corner misses by 45 px, and a
//    strong pincushion where Undistort's fixed-point iteration diverges;
//  * starting from a neighbour's ray, from the principal point or from beyond the fold gives a ray
//    that passes the same check;
//  * under the strong barrel k1 = -0.25 at fx = 300 (640 x 480) the corners and the middles of the
//    border have no ray on the first branch, while the pixels nearer the centre do, and with
//    p1 = p2 = 0 a pixel has a ray exactly when the fold statement counts one before the fold;
//  * unusable intrinsics give no ray and leave the output alone.
#include "geometry/pixel_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "geometry_fixtures.h"

namespace {

CameraModel Camera(double cx, double cy, double k1, double k2, double p1 = 0.0, double p2 = 0.0) {
  qvtest::CameraCase c{"c", 300, 300, cx, cy, {k1, k2, p1, p2}, qvtest::kDefaultPose};
  return c.Build();
}

cv::Point2d Reprojected(const CameraModel& c, double x, double y) {
  const cv::Mat K = (cv::Mat_<double>(3, 3) << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1);
  const cv::Mat dist = (cv::Mat_<double>(1, 4) << c.k1, c.k2, c.p1, c.p2);
  std::vector<cv::Point2d> out;
  cv::projectPoints(std::vector<cv::Point3d>{{x, y, 1.0}}, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0),
                    K, dist, out);
  return out[0];
}

struct RayLens {
  const char* label;
  CameraModel camera;
};

const RayLens kLenses[] = {
    {"off centre, k1 = -0.3 k2 = 0.1", Camera(200, 150, -0.3, 0.1)},
    {"barrel k1 = -0.05", Camera(320, 240, -0.05, 0)},
    {"pincushion k1 = 0.1", Camera(320, 240, 0.1, 0)},
    {"strong pincushion (Undistort diverges)", Camera(320, 240, 0.6, 0.2)},
    {"tangential", Camera(331.2, 251.9, -0.2, 0.05, 0.01, -0.02)},
    {"tangential, off centre", Camera(200, 150, -0.3, 0.1, 0.002, 0.001)},
};

const cv::Point2d kPixels[] = {{0, 0},   {640, 0},  {640, 480}, {0, 480},
                               {320, 0}, {17, 300}, {320, 240}, {331.2, 251.9}};

// OpenCV groups the model's sums its own way: a few ulps of the positions, far below 1e-9 px.
constexpr double kOpenCvRounding = 1e-12;

// The ray (x, y) goes back to the pixel under cv::projectPoints within tolerance and lies on the
// first branch.
void ExpectGoesBack(const CameraModel& camera, const RadialFold& fold, const cv::Point2d& pixel,
                    double tolerance, double x, double y) {
  const cv::Point2d back = Reprojected(camera, x, y);
  EXPECT_LE(std::fabs(back.x - pixel.x), tolerance + kOpenCvRounding) << pixel;
  EXPECT_LE(std::fabs(back.y - pixel.y), tolerance + kOpenCvRounding) << pixel;
  if (fold.folds) {
    EXPECT_LE(std::hypot(x, y), fold.foldRadius) << pixel;
  }
}

TEST(PixelRay, GoesBackToItsPixelWithinTheToleranceAskedFor) {
  const CameraModel& offCentre = kLenses[0].camera;
  // The clip rectangle's corner (xMax, yMin) lands far from the pixel (640, 0).
  const cv::Point2d rectangleCorner = Reprojected(offCentre, offCentre.xMax, offCentre.yMin);
  EXPECT_GT(std::hypot(rectangleCorner.x - 640.0, rectangleCorner.y), 40.0);
  for (const RayLens& lens : kLenses) {
    SCOPED_TRACE(lens.label);
    const CameraModel& camera = lens.camera;
    const RadialFold fold = AnalyseRadialMap(camera.k1, camera.k2);
    for (const double tolerance : {kDrawingRayPixels, kRayResidualPixels}) {
      SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
      for (const cv::Point2d& pixel : kPixels) {
        double x = 0.0, y = 0.0;
        ASSERT_TRUE(PixelRay(camera, fold, pixel.x, pixel.y, tolerance, x, y)) << pixel;
        ExpectGoesBack(camera, fold, pixel, tolerance, x, y);
      }
    }
  }
}

TEST(PixelRayFrom, AnyStartGivesARayThatGoesBack) {
  for (const RayLens& lens : kLenses) {
    SCOPED_TRACE(lens.label);
    const CameraModel& camera = lens.camera;
    const RadialFold fold = AnalyseRadialMap(camera.k1, camera.k2);
    for (const cv::Point2d& pixel : kPixels) {
      // A neighbour's ray five pixels to the left, the principal point, and far beyond any fold.
      double nx = 0.0, ny = 0.0;
      ASSERT_TRUE(PixelRay(camera, fold, pixel.x - 5.0, pixel.y, kRayResidualPixels, nx, ny));
      const cv::Point2d starts[] = {{nx, ny}, {0.0, 0.0}, {3.0, -2.0}};
      for (const cv::Point2d& start : starts) {
        double x = start.x, y = start.y;
        ASSERT_TRUE(PixelRayFrom(camera, fold, pixel.x, pixel.y, kRayResidualPixels, x, y))
            << pixel << " from " << start;
        ExpectGoesBack(camera, fold, pixel, kRayResidualPixels, x, y);
      }
    }
  }
}

TEST(PixelRay, NoneBeyondTheFoldOfAStrongBarrel) {
  const CameraModel camera = Camera(320, 240, -0.25, 0);
  const RadialFold fold = AnalyseRadialMap(camera.k1, camera.k2);
  for (const double tolerance : {kDrawingRayPixels, kRayResidualPixels}) {
    SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
    // The largest radius the lens reaches: r_f (1 - 0.25 r_f^2) with r_f^2 = 4 / 3, 231 px at
    // fx 300.
    for (const cv::Point2d pixel : {cv::Point2d(0, 0), cv::Point2d(640, 480), cv::Point2d(320, 0),
                                    cv::Point2d(0, 240), cv::Point2d(320, 8)}) {
      double x = 5.0, y = 5.0;
      EXPECT_FALSE(PixelRay(camera, fold, pixel.x, pixel.y, tolerance, x, y)) << pixel;
      EXPECT_EQ(x, 5.0);
      EXPECT_EQ(y, 5.0);
      EXPECT_FALSE(PixelRayFrom(camera, fold, pixel.x, pixel.y, tolerance, x, y)) << pixel;
      EXPECT_EQ(x, 5.0);
      EXPECT_EQ(y, 5.0);
    }
    for (const cv::Point2d pixel :
         {cv::Point2d(320, 240), cv::Point2d(320, 40), cv::Point2d(120, 240)}) {
      double x = 0.0, y = 0.0;
      EXPECT_TRUE(PixelRay(camera, fold, pixel.x, pixel.y, tolerance, x, y)) << pixel;
    }
  }
  // Along a row through the fold's image, exactly the pixels the statement gives a ray.
  for (int u = 0; u <= 640; ++u) {
    const double rho = std::hypot((u - camera.cx) / camera.fx, (9.5 - camera.cy) / camera.fy);
    double x = 0.0, y = 0.0;
    EXPECT_EQ(PixelRay(camera, fold, u, 9.5, kRayResidualPixels, x, y),
              CountPreimages(fold, rho).beforeFold == 1)
        << u;
  }
}

TEST(PixelRay, NoRayForUnusableIntrinsics) {
  struct Case {
    const char* label;
    double fx, cx, u;
  };
  const Case cases[] = {
      {"fx = 0", 0.0, 320.0, 100.0},
      {"fx not a number", qvtest::kNaN, 320.0, 100.0},
      {"cx infinite", 300.0, qvtest::kInf, 100.0},
      {"u not a number", 300.0, 320.0, qvtest::kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CameraModel camera = Camera(320, 240, -0.05, 0.0);
    camera.fx = c.fx;
    camera.cx = c.cx;
    const RadialFold fold = AnalyseRadialMap(camera.k1, camera.k2);
    double x = 5.0, y = 5.0;
    EXPECT_FALSE(PixelRay(camera, fold, c.u, 100.0, kRayResidualPixels, x, y));
    EXPECT_FALSE(PixelRayFrom(camera, fold, c.u, 100.0, kRayResidualPixels, x, y));
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 5.0);
  }
}

}  // namespace
