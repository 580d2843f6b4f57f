// Loaded calibrations against OpenCV's own lens model.
//
// 1. cv::projectPoints, given the file's K and coefficients as cv::FileStorage reads them (not as
//    the reader does) and the pose as rvec/tvec, must agree with ProjectPoint on a CameraModel
//    filled from what ReadCalibrationFile loaded, to 1e-9 px, over a grid of points across the
//    whole image at several depths and poses. That holds only if every value came through
//    unchanged and the program's lens model is OpenCV's. The largest difference is printed.
// 2. The distance quoted when terms beyond p2 are left out, against figures computed without the
//    library: for k3 alone a closed form and cv::projectPoints of an image corner with and
//    without k3; with k1, k2 as well, the corner's ray from OpenCV's own undistortion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "calibration/calibration_file.h"
#include "calibration_test_support.h"
#include "geometry/camera_model.h"
#include "geometry/projection.h"
#include "support/test_support.h"

namespace {

using qvtest::CameraMatrix;
using qvtest::Coefficients;
using qvtest::FileStorageText;
using qvtest::TempWorkDir;
using qvtest::WriteCalibration;
using qvtest::WriteFile;

struct Pose {
  double x, y, z, pan, tilt;
};

TEST(ProjectionOracle, OpenCvProjectsLoadedFilesWhereTheProgramDoes) {
  struct Case {
    const char* ext;
    cv::Mat K;
    std::vector<double> dist;  // no term beyond p2 is non-zero
    bool column;
    int width;
    int height;
  };
  const Case cases[] = {
      {".yml",
       CameraMatrix(612.34567890123457, 611.98765432109876, 319.50000000000006, 239.89999999999998),
       {-0.28340811217029355, 0.073959073892901329, 0.00012345678901234568, -0.00045},
       false,
       640,
       480},
      {".xml",
       CameraMatrix(1000.0 / 3.0, 350.25, 401.7, 299.3),
       {0.1, -0.02, 0.0, 0.0, 0.0},
       true,
       800,
       600},
      {".json",
       CameraMatrix(1450.5, 1452.25, 962.1, 538.7),
       {-0.12, 0.03, -0.0015, 0.0008, 0.0},
       false,
       1920,
       1080},
      {".yaml", CameraMatrix(300.0, 300.0, 320.0, 240.0), {0.0, 0.0, 0.0, 0.0}, true, 640, 480},
  };
  const Pose poses[] = {
      {0.5, -1.0, 1.5, 0.0, -40.0},
      {3.0, 2.0, 1.0, 135.0, -10.0},
      {-2.0, 5.0, 0.3, -70.0, 15.0},
      {0.25, 0.5, 10.0, 30.0, -89.0},
  };
  TempWorkDir dir;
  double largest = 0.0;
  std::size_t compared = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string path = dir.path() + "/camera" + c.ext;
    WriteFile(path, FileStorageText(c.ext, [&](cv::FileStorage& fs) {
                WriteCalibration(fs, c.K, Coefficients(c.dist, c.column), c.width, c.height);
              }));
    CameraIntrinsics loaded;
    std::string message;
    ASSERT_TRUE(ReadCalibrationFile(path, loaded, message)) << message;

    // OpenCV's side: the file as cv::FileStorage reads it.
    cv::FileStorage fs(path, cv::FileStorage::READ);
    cv::Mat fileK;
    cv::Mat fileDist;
    fs["camera_matrix"] >> fileK;
    fs["distortion_coefficients"] >> fileDist;

    for (const Pose& pose : poses) {
      CameraModel camera = CameraModelOf(loaded);
      SetPose(camera, pose.x, pose.y, pose.z, pose.pan, pose.tilt);
      SetImageBounds(camera, loaded.width, loaded.height);

      // Points on a grid over the image's normalized rectangle, at three depths.
      const cv::Matx33d R(camera.R[0][0], camera.R[0][1], camera.R[0][2], camera.R[1][0],
                          camera.R[1][1], camera.R[1][2], camera.R[2][0], camera.R[2][1],
                          camera.R[2][2]);
      const cv::Vec3d C(camera.center.x, camera.center.y, camera.center.z);
      std::vector<cv::Point3d> world;
      std::vector<Point3D> ours;
      for (const double depth : {0.5, 3.0, 20.0}) {
        for (int i = 0; i <= 12; ++i) {
          for (int j = 0; j <= 9; ++j) {
            const double x = camera.xMin + (camera.xMax - camera.xMin) * i / 12.0;
            const double y = camera.yMin + (camera.yMax - camera.yMin) * j / 9.0;
            const cv::Vec3d p = C + R.t() * cv::Vec3d(x * depth, y * depth, depth);
            world.emplace_back(p[0], p[1], p[2]);
            ours.push_back({p[0], p[1], p[2]});
          }
        }
      }
      cv::Vec3d rvec;
      cv::Rodrigues(cv::Mat(R), rvec);
      const cv::Vec3d tvec = -(R * C);
      std::vector<cv::Point2d> expected;
      cv::projectPoints(world, rvec, tvec, fileK, fileDist, expected);
      ASSERT_EQ(expected.size(), ours.size());
      for (std::size_t k = 0; k < ours.size(); ++k) {
        const ImagePoint p = ProjectPoint(camera, ours[k]);
        const double d = std::hypot(p.x - expected[k].x, p.y - expected[k].y);
        // Fails on NaN as well.
        ASSERT_LE(d, 1e-9) << "point " << k << ": (" << p.x << ", " << p.y << ") vs ("
                           << expected[k].x << ", " << expected[k].y << ")";
        largest = std::max(largest, d);
        ++compared;
      }
    }
  }
  std::cout << "[ figure   ] largest difference between cv::projectPoints and ProjectPoint: "
            << largest << " px over " << compared << " points\n";
  RecordProperty("largest_projection_difference_px", std::to_string(largest));
}

// With no term beyond p2, the full model is the program's: the quoted distance is rounding only.
TEST(DroppedTermsDistance, IsRoundingOnlyWhenNothingIsLeftOut) {
  CameraIntrinsics c{612.3, 611.9, 319.5, 239.9, -0.28, 0.074, 0.00012, -0.00045, 640, 480};
  const double d = DroppedTermsDistance(c, {c.k1, c.k2, c.p1, c.p2, 0.0});
  std::cout << "[ figure   ] border distance with nothing left out: " << d << " px\n";
  EXPECT_LE(d, 1e-9);
}

TEST(DroppedTermsDistance, IsNaNForASizeTheViewerRefusesOrAnUnknownCoefficientCount) {
  CameraIntrinsics c{300.0, 300.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480};
  EXPECT_TRUE(std::isnan(DroppedTermsDistance(c, {0.0, 0.0, 0.0, 0.0, 0.01, 0.0})));
  c.width = 2147483647;
  EXPECT_TRUE(std::isnan(DroppedTermsDistance(c, {0.0, 0.0, 0.0, 0.0, 0.01})));
}

// The figure's pixel distance at one image corner, from OpenCV alone: the corner's ray by OpenCV's
// undistortion (iterated to convergence) under the program's terms, projected with and without
// the others.
double CornerFigure(const CameraIntrinsics& c, const std::vector<double>& full, double u,
                    double v) {
  const cv::Matx33d K(c.fx, 0.0, c.cx, 0.0, c.fy, c.cy, 0.0, 0.0, 1.0);
  const std::vector<double> own = {c.k1, c.k2, c.p1, c.p2};
  std::vector<cv::Point2d> ray;
  cv::undistortPoints(
      std::vector<cv::Point2d>{{u, v}}, ray, K, own, cv::noArray(), cv::noArray(),
      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 1000, 1e-16));
  std::vector<cv::Point2d> withAll;
  std::vector<cv::Point2d> withOwn;
  const std::vector<cv::Point3d> points = {{ray[0].x, ray[0].y, 1.0}};
  cv::projectPoints(points, cv::Vec3d(), cv::Vec3d(), K, full, withAll);
  cv::projectPoints(points, cv::Vec3d(), cv::Vec3d(), K, own, withOwn);
  return std::hypot(withAll[0].x - withOwn[0].x, withAll[0].y - withOwn[0].y);
}

double LargestCornerFigure(const CameraIntrinsics& c, const std::vector<double>& full) {
  const double w = c.width;
  const double h = c.height;
  return std::max({CornerFigure(c, full, 0, 0), CornerFigure(c, full, w, 0),
                   CornerFigure(c, full, 0, h), CornerFigure(c, full, w, h)});
}

// The figure in a loaded file's note ("... differ by up to D pixels.").
double QuotedFigure(const std::string& message) {
  const std::string before = "differ by up to ";
  const std::size_t at = message.find(before);
  if (at == std::string::npos) return std::nan("");
  return std::stod(message.substr(at + before.size()));
}

TEST(DroppedTermsDistance, K3AloneMatchesTheClosedFormAndOpenCv) {
  // fx = fy = 300, principal point at the centre of 640 x 480: every corner's ray has radius
  // 400 / 300 = 4/3 and, with no other distortion, the program maps it back to the corner itself;
  // k3 moves it outwards by 300 |k3| r^7 pixels. Along the border the radius, and so the
  // distance, is largest at the corners.
  TempWorkDir dir;
  for (const double k3 : {0.02, -0.005, 1e-6, 0.3}) {
    SCOPED_TRACE(k3);
    CameraIntrinsics c{300.0, 300.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480};
    const std::vector<double> full = {0.0, 0.0, 0.0, 0.0, k3};
    const double closedForm = 300.0 * std::fabs(k3) * std::pow(4.0 / 3.0, 7);
    const double openCv = LargestCornerFigure(c, full);
    const double figure = DroppedTermsDistance(c, full);
    // Same ray, same formula in a different order of operations: rounding only.
    EXPECT_LE(std::fabs(openCv - closedForm), 1e-12 * closedForm);
    EXPECT_LE(std::fabs(figure - openCv), 1e-12 * openCv);

    // Read as brown4, the note of a file with that k3 quotes it to three significant digits (from
    // 100 px on, whole pixels): at most half a unit of the last digit shown.
    const std::string path = dir.path() + "/k3.yml";
    WriteFile(path, FileStorageText(".yml", [&](cv::FileStorage& fs) {
                WriteCalibration(fs, CameraMatrix(300.0, 300.0, 320.0, 240.0),
                                 Coefficients(full, false), 640, 480);
              }));
    CameraIntrinsics loaded;
    std::string message;
    CameraChoice asBrown4;
    asBrown4.model = "brown4";
    ASSERT_TRUE(ReadCalibrationFile(path, asBrown4, loaded, message)) << message;
    const double quoted = QuotedFigure(message);
    const double halfUnit = openCv >= 99.95 ? 0.5 : 0.005 * openCv;
    EXPECT_LE(std::fabs(quoted - openCv), halfUnit) << message;
    std::cout << "[ figure   ] k3 = " << k3 << ": closed form " << closedForm << " px, OpenCV "
              << openCv << " px, library " << figure << " px; note: " << message << "\n";
  }
}

TEST(DroppedTermsDistance, WithTheProgramsOwnTermsMatchesOpenCvsUndistortion) {
  // The program's rays come from Undistort, which stops once the residual is below a tenth of a
  // pixel; OpenCV's are iterated to convergence. The figure moves with the ray by about
  // 7 |k3| r^6 f times the ray's error (at most 0.1 / f), some 0.01 px here against a figure of
  // several pixels: 1 % is a safe bound.
  struct Case {
    CameraIntrinsics c;
    std::vector<double> higher;
  };
  CameraIntrinsics base{500.0, 480.0, 330.0, 250.0, -0.05, 0.002, 0.0, 0.0, 640, 480};
  CameraIntrinsics tangential = base;
  tangential.p1 = 0.001;
  tangential.p2 = -0.0005;
  CameraIntrinsics wide = base;
  wide.fx = 300.0;
  wide.fy = 300.0;
  wide.cx = 320.0;
  wide.cy = 240.0;
  wide.k1 = -0.2;
  wide.k2 = 0.03;
  const Case cases[] = {
      {base, {0.01}},
      {tangential, {-0.004}},
      {wide, {0.005, 0.0, 0.0, 0.0}},
      {wide, {0.0, 0.01, 0.0, 0.002}},
  };
  for (const Case& cs : cases) {
    std::vector<double> full = {cs.c.k1, cs.c.k2, cs.c.p1, cs.c.p2};
    full.insert(full.end(), cs.higher.begin(), cs.higher.end());
    const double openCv = LargestCornerFigure(cs.c, full);
    const double figure = DroppedTermsDistance(cs.c, full);
    std::cout << "[ figure   ] fx " << cs.c.fx << " k1 " << cs.c.k1 << ", " << full.size()
              << " coefficients: OpenCV corner " << openCv << " px, library " << figure << " px\n";
    EXPECT_GT(openCv, 0.1);
    EXPECT_LE(std::fabs(figure - openCv), 0.01 * openCv);
  }
}

TEST(DroppedTermsDistance, IsAtLeastTheLargestCornerForTheFullModel) {
  // Thin prism and tilt terms are not radial: the largest distance need not be at a corner, but
  // the border includes the corners, so the figure is at least the corners' (less the 1 % by
  // which the rays may differ, as above).
  CameraIntrinsics c{800.0, 805.0, 400.0, 300.0, -0.1, 0.01, 0.0, 0.0, 800, 600};
  const std::vector<double> full = {-0.1,  0.01, 0.0,  0.0,   0.003, 0.001, 0.002,
                                    0.003, 1e-4, 2e-4, -1e-4, 3e-4,  0.002, -0.001};
  const double corners = LargestCornerFigure(c, full);
  const double figure = DroppedTermsDistance(c, full);
  std::cout << "[ figure   ] 14 coefficients: OpenCV corners " << corners << " px, library "
            << figure << " px\n";
  EXPECT_GE(figure, 0.99 * corners);
  EXPECT_LE(figure, 100.0);  // and not absurd: each term is small over a 0.6-radius image
}

}  // namespace
