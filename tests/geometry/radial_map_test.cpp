// The first branch of the radial map and the rays of pixels, against independent oracles:
//  * RadialFirstBranchLimit agrees with a dense scan for sign changes of 1 + 3 k1 r^2 + 5 k2 r^4
//    over a table of (k1, k2) signs, and with the closed form -1 / (3 k1) for k2 = 0;
//  * a pixel's ray from RayOfPixel goes back through cv::projectPoints to that pixel within
//    0.1 px (Undistort's own stopping tolerance), including the corner (640, 0) of an off-centre
//    lens that the clip rectangle's corner misses by 45 px;
//  * under the strong barrel k1 = -0.25 at fx = 300 (640 x 480) the corners and the middles of the
//    border have no ray on the first branch, while the pixels nearer the centre do.
#include "geometry/radial_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "geometry_fixtures.h"

namespace {

// Smallest positive r (scanned to 10) where the derivative changes sign, or -1.
double ScanFirstSignChange(double k1, double k2) {
  auto d = [&](double r) { return 1.0 + 3.0 * k1 * r * r + 5.0 * k2 * r * r * r * r; };
  double previous = d(0.0);
  for (int i = 1; i <= 1000000; ++i) {
    const double r = 10.0 * i / 1000000;
    const double now = d(r);
    if ((previous > 0.0) != (now > 0.0)) return r;
    previous = now;
  }
  return -1.0;
}

TEST(RadialFirstBranchLimit, AgreesWithAScanOverTheSigns) {
  struct Case {
    double k1, k2;
  };
  const Case cases[] = {{-0.25, 0},   {-0.05, 0},   {0.1, 0},    {0, 0},       {0, -0.04},
                        {0, 0.05},    {-0.2, 0.05}, {-0.3, 0.1}, {0.2, -0.05}, {0.2, 0.05},
                        {-0.6, 0.15}, {-1, 0.3},    {-1, 0.2}};
  for (const Case& c : cases) {
    double radius = -7.0;
    const bool folds = RadialFirstBranchLimit(c.k1, c.k2, radius);
    const double scanned = ScanFirstSignChange(c.k1, c.k2);
    EXPECT_EQ(folds, scanned > 0.0) << c.k1 << ", " << c.k2;
    if (folds) {
      EXPECT_NEAR(radius, scanned, 1e-5) << c.k1 << ", " << c.k2;  // the scan's step
    } else {
      EXPECT_EQ(radius, -7.0) << "left unchanged";
    }
  }
  double radius = 0.0;
  ASSERT_TRUE(RadialFirstBranchLimit(-0.25, 0.0, radius));
  EXPECT_EQ(radius, std::sqrt(-1.0 / (3.0 * -0.25)));
  EXPECT_FALSE(RadialFirstBranchLimit(qvtest::kNaN, 0.0, radius));
  EXPECT_FALSE(RadialFirstBranchLimit(-0.1, qvtest::kInf, radius));
}

CameraModel Camera(double cx, double cy, double k1, double k2) {
  qvtest::CameraCase c{"c", 300, 300, cx, cy, {k1, k2, 0, 0}, qvtest::kDefaultPose};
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

TEST(RayOfPixel, GoesBackToItsPixel) {
  const CameraModel offCentre = Camera(200, 150, -0.3, 0.1);
  // The clip rectangle's corner (xMax, yMin) lands far from the pixel (640, 0).
  const cv::Point2d rectangleCorner = Reprojected(offCentre, offCentre.xMax, offCentre.yMin);
  EXPECT_GT(std::hypot(rectangleCorner.x - 640.0, rectangleCorner.y), 40.0);
  for (const CameraModel& camera :
       {offCentre, Camera(320, 240, -0.05, 0), Camera(320, 240, 0.1, 0)}) {
    for (const cv::Point2d pixel :
         {cv::Point2d(0, 0), cv::Point2d(640, 0), cv::Point2d(640, 480), cv::Point2d(0, 480),
          cv::Point2d(320, 0), cv::Point2d(17, 300)}) {
      double x = 0.0, y = 0.0;
      ASSERT_TRUE(RayOfPixel(camera, pixel.x, pixel.y, x, y)) << pixel;
      const cv::Point2d back = Reprojected(camera, x, y);
      EXPECT_LE(std::fabs(back.x - pixel.x), 0.1) << pixel;
      EXPECT_LE(std::fabs(back.y - pixel.y), 0.1) << pixel;
    }
  }
}

TEST(RayOfPixel, NoneBeyondTheFoldOfAStrongBarrel) {
  const CameraModel camera = Camera(320, 240, -0.25, 0);
  // The largest radius the lens reaches: r_f (1 - 0.25 r_f^2) with r_f^2 = 4 / 3, 231 px at fx 300.
  for (const cv::Point2d pixel : {cv::Point2d(0, 0), cv::Point2d(640, 480), cv::Point2d(320, 0),
                                  cv::Point2d(0, 240), cv::Point2d(320, 8)}) {
    double x = 5.0, y = 5.0;
    EXPECT_FALSE(RayOfPixel(camera, pixel.x, pixel.y, x, y)) << pixel;
    EXPECT_EQ(x, 5.0);
  }
  for (const cv::Point2d pixel :
       {cv::Point2d(320, 240), cv::Point2d(320, 40), cv::Point2d(120, 240)}) {
    double x = 0.0, y = 0.0;
    EXPECT_TRUE(RayOfPixel(camera, pixel.x, pixel.y, x, y)) << pixel;
  }
}

}  // namespace
