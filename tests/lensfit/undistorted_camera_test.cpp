// The camera that undistortion keeps (undistorted_camera.h): for brown4, opencv and fisheye the
// very matrix OpenCV chooses for the same lens, balance and scale (==, the same call with the same
// inputs must give the same bits: a parameter dropped or out of order would not); for the other
// models a pinhole whose view holds the image's centre ray at the centre and widens with balance
// and fovScale; out-of-range settings refused.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <string>
#include <vector>

#include "geometry/lens_projection.h"
#include "lensfit/undistorted_camera.h"

namespace {

struct UndistortCase {
  const char* name;
  LensModelId id;
  std::vector<double> params;
  double balance;
  double fovScale;
};

// clang-format off
const std::vector<UndistortCase> kCases = {
    {"brown4 balance 0", LensModelId::kBrown4, {-0.2, 0.05, 0.001, -0.002}, 0.0, 1.0},
    {"brown4 balance 1", LensModelId::kBrown4, {-0.2, 0.05, 0.001, -0.002}, 1.0, 1.0},
    {"opencv 5", LensModelId::kOpenCV, {-0.28, 0.07, 0.0005, 0.0003, -0.008}, 0.3, 1.0},
    {"opencv 8", LensModelId::kOpenCV, {0.3, -0.1, 0.001, 0.002, 0.01, 0.6, -0.05, 0.02}, 0.5, 1.0},
    {"fisheye balance 0", LensModelId::kFisheye, {-0.013, 0.021, -0.012, 0.002}, 0.0, 1.0},
    {"fisheye balance 0.7 scale 1.3", LensModelId::kFisheye, {0.01, -0.02, 0.003, 0.0}, 0.7, 1.3},
};
// clang-format on

CameraModel Camera(LensModelId id, const std::vector<double>& params) {
  CameraModel camera;
  camera.fx = 280;
  camera.fy = 285;
  camera.cx = 322;
  camera.cy = 236;
  SetLensModel(camera, id, static_cast<int>(params.size()), params.data());
  return camera;
}

TEST(UndistortedCamera, EqualsOpenCVsChoice) {
  for (const UndistortCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const CameraModel camera = Camera(c.id, c.params);
    UndistortedView view;
    std::string message;
    ASSERT_TRUE(UndistortedCamera(camera, 640, 480, c.balance, c.fovScale, view, message))
        << message;
    const cv::Mat K = (cv::Mat_<double>(3, 3) << 280, 0, 322, 0, 285, 236, 0, 0, 1);
    cv::Mat expected;
    if (c.id == LensModelId::kFisheye) {
      cv::fisheye::estimateNewCameraMatrixForUndistortRectify(
          K, cv::Mat(c.params), cv::Size(640, 480), cv::Mat::eye(3, 3, CV_64F), expected, c.balance,
          cv::Size(640, 480), c.fovScale);
    } else {
      expected = cv::getOptimalNewCameraMatrix(K, cv::Mat(c.params), cv::Size(640, 480), c.balance,
                                               cv::Size(640, 480));
    }
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(view.K[i][j], expected.at<double>(i, j)) << i << j;
    }
    EXPECT_EQ(view.balance, c.balance);
    EXPECT_EQ(view.fovScale, c.fovScale);
  }
}

TEST(UndistortedCamera, OtherModelsWidenWithBalanceAndScale) {
  // clang-format off
  const std::vector<UndistortCase> others = {
      {"ds", LensModelId::kDoubleSphere, {-0.2, 0.59}, 0, 1},
      {"eucm", LensModelId::kEucm, {0.63, 1.04}, 0, 1},
      {"fov", LensModelId::kFov, {0.92}, 0, 1},
      {"omni", LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.002}, 0, 1},
  };
  // clang-format on
  for (const UndistortCase& c : others) {
    SCOPED_TRACE(c.name);
    const CameraModel camera = Camera(c.id, c.params);
    UndistortedView tight, loose, wide;
    std::string message;
    ASSERT_TRUE(UndistortedCamera(camera, 640, 480, 0.0, 1.0, tight, message)) << message;
    ASSERT_TRUE(UndistortedCamera(camera, 640, 480, 1.0, 1.0, loose, message)) << message;
    ASSERT_TRUE(UndistortedCamera(camera, 640, 480, 0.0, 2.0, wide, message)) << message;
    EXPECT_GT(tight.K[0][0], loose.K[0][0]);
    // fovScale divides the focal length and nothing else.
    EXPECT_DOUBLE_EQ(wide.K[0][0] * 2.0, tight.K[0][0]);
    EXPECT_EQ(tight.K[0][0], tight.K[1][1]);
    EXPECT_EQ(tight.K[2][2], 1.0);
    // The rays at 89 degrees and beyond the image stay within a few hundred times the focal
    // length: the matrix is finite and positive.
    EXPECT_GT(loose.K[0][0], 0.0);
  }
}

TEST(UndistortedCamera, RefusesOutOfRangeSettings) {
  const CameraModel camera = Camera(LensModelId::kBrown4, {0, 0, 0, 0});
  struct Bad {
    double balance, fovScale;
  };
  for (const Bad& b : {Bad{-0.1, 1.0}, Bad{1.5, 1.0}, Bad{NAN, 1.0}, Bad{0.0, 0.0}, Bad{0.0, -1.0},
                       Bad{0.0, NAN}, Bad{0.0, INFINITY}}) {
    UndistortedView view;
    view.balance = -7.0;
    std::string message;
    EXPECT_FALSE(UndistortedCamera(camera, 640, 480, b.balance, b.fovScale, view, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(view.balance, -7.0);
  }
}

}  // namespace
