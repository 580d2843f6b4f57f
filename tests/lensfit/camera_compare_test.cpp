// Comparing two calibrations (camera_compare.h): a camera against itself is zero everywhere; a
// copy whose frame is turned by half a degree shows the turn (a few pixels), and the rotation fit
// finds 0.5 degrees and leaves nothing. The grid holds the last row and column.
// Tolerances: the rotation fit's residual 1e-6 px and its angle 1e-9 degrees (an exact fit,
// stopped by the solver's tolerances of 1e-16).
#include <ceres/rotation.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/lens_projection.h"
#include "lensfit/camera_compare.h"

namespace {

CameraModel Camera(LensModelId id, const std::vector<double>& params) {
  CameraModel camera;
  camera.fx = 300;
  camera.fy = 300;
  camera.cx = 320;
  camera.cy = 240;
  SetLensModel(camera, id, static_cast<int>(params.size()), params.data());
  return camera;
}

TEST(GridPixels, StepsAndTheLastPixel) {
  EXPECT_EQ(GridPixels(17, 8), (std::vector<int>{0, 8, 16}));
  EXPECT_EQ(GridPixels(18, 8), (std::vector<int>{0, 8, 16, 17}));
  EXPECT_EQ(GridPixels(1, 8), (std::vector<int>{0}));
  EXPECT_TRUE(GridPixels(0, 8).empty());
  EXPECT_TRUE(GridPixels(5, 0).empty());
}

struct CompareCase {
  const char* name;
  LensModelId id;
  std::vector<double> params;
};

// clang-format off
const std::vector<CompareCase> kCases = {
    {"brown4", LensModelId::kBrown4, {-0.2, 0.05, 0.001, 0.0}},
    {"fisheye", LensModelId::kFisheye, {0.01, -0.02, 0.0, 0.0}},
    {"ds", LensModelId::kDoubleSphere, {-0.2, 0.59}},
};
// clang-format on

TEST(CompareCameras, ACameraAgainstItselfIsZeroEverywhere) {
  for (const CompareCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const CameraModel camera = Camera(c.id, c.params);
    CameraComparison comparison;
    ASSERT_TRUE(CompareCameras(camera, camera, 640, 480, 640, 480, false, 8, comparison));
    EXPECT_TRUE(comparison.sameSize);
    EXPECT_EQ(comparison.map.columns, 81);
    EXPECT_EQ(comparison.map.rows, 61);
    EXPECT_EQ(comparison.samples + comparison.misses, 81 * 61);
    EXPECT_EQ(comparison.misses, 0);
    // A ray and its pixel agree to kRayResidualPixels (1e-9 px) along each axis.
    for (double d : comparison.map.distance) EXPECT_LE(d, 2e-9);
    EXPECT_LE(comparison.rms, 2e-9);
    EXPECT_LE(comparison.max, 2e-9);
    EXPECT_LE(comparison.cornerMax, 2e-9);
  }
}

TEST(CompareCameras, HalfADegreeTurnIsFoundByTheRotationFit) {
  for (const CompareCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const CameraModel a = Camera(c.id, c.params);
    // b: a copy of a whose frame is turned by 0.5 degrees about an oblique axis.
    CameraModel b = a;
    const double angle = 0.5 * kPi / 180.0;
    const double axis[3] = {0.6, -0.48, 0.64};  // unit length
    const double turn[3] = {angle * axis[0], angle * axis[1], angle * axis[2]};
    double R[9];
    ceres::AngleAxisToRotationMatrix(turn, R);  // column-major
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) b.R[i][j] = R[i + 3 * j];
    }
    CameraComparison plain, fitted;
    ASSERT_TRUE(CompareCameras(a, b, 640, 480, 640, 480, false, 8, plain));
    ASSERT_TRUE(CompareCameras(a, b, 640, 480, 640, 480, true, 8, fitted));
    // Half a degree at 300 px focal length is at least 2.6 px at the centre.
    EXPECT_GT(plain.rms, 2.0);
    EXPECT_EQ(plain.rotationDeg, 0.0);
    EXPECT_NEAR(fitted.rotationDeg, 0.5, 1e-9);
    EXPECT_LE(fitted.rms, 1e-6);
    EXPECT_LE(fitted.max, 1e-6);
    EXPECT_LE(fitted.cornerMax, 1e-6);
    // The fitted turn undoes b's: the opposite axis.
    const double norm = fitted.rotationDeg * kPi / 180.0;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fitted.rotation[k] / norm, -axis[k], 1e-6);
  }
}

TEST(CompareCameras, DifferentSizesAreReported) {
  const CameraModel a = Camera(LensModelId::kBrown4, {0, 0, 0, 0});
  CameraComparison comparison;
  ASSERT_TRUE(CompareCameras(a, a, 640, 480, 800, 600, false, 8, comparison));
  EXPECT_FALSE(comparison.sameSize);
  EXPECT_FALSE(CompareCameras(a, a, 0, 480, 640, 480, false, 8, comparison));
}

}  // namespace
