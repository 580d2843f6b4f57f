// Fitting one lens model to another (lens_fit.h):
//  - a camera fitted to its own model gives back its own intrinsics and parameters and no error
//    (a wrong derivative, start or bound would leave it elsewhere);
//  - brown4 fitted as opencv with five terms has nothing for k3 to explain: k3 stays 0;
//  - an equidistant fisheye fitted as opencv with eight terms fits a 60 degree cone far better
//    than the whole image, and its error grows towards the corners; rays beyond 90 degrees are
//    misses, not zero errors;
//  - requests the model does not take are refused with a message.
// Tolerances: parameters to 1e-9 (the solver stops at a gradient of 1e-16; the residual of an
// exact fit is rounding, about 1e-12 px) and errors to 1e-9 px.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/lens_projection.h"
#include "lensfit/camera_compare.h"
#include "lensfit/lens_fit.h"

namespace {

CameraModel Camera(double fx, double fy, double cx, double cy, LensModelId id,
                   const std::vector<double>& params) {
  CameraModel camera;
  camera.fx = fx;
  camera.fy = fy;
  camera.cx = cx;
  camera.cy = cy;
  SetLensModel(camera, id, static_cast<int>(params.size()), params.data());
  return camera;
}

struct SelfCase {
  const char* name;
  LensModelId id;
  std::vector<double> params;
};

// clang-format off
const std::vector<SelfCase> kSelfCases = {
    {"brown4", LensModelId::kBrown4, {-0.12, 0.03, 0.001, -0.0005}},
    {"opencv 5", LensModelId::kOpenCV, {-0.05, 0.01, 0.0005, 0.0003, -0.001}},
    {"fisheye", LensModelId::kFisheye, {-0.013, 0.021, -0.012, 0.002}},
    {"omni", LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.002}},
    {"ds", LensModelId::kDoubleSphere, {-0.2, 0.59}},
    {"eucm", LensModelId::kEucm, {0.63, 1.04}},
    {"fov", LensModelId::kFov, {0.92}},
};
// clang-format on

TEST(FitLensModel, ModelFittedToItselfGivesItsOwnParameters) {
  for (const SelfCase& c : kSelfCases) {
    SCOPED_TRACE(c.name);
    const CameraModel source = Camera(300, 305, 322, 238, c.id, c.params);
    FitRequest request;
    request.model = c.id;
    request.count = static_cast<int>(c.params.size());
    LensFit fit;
    std::string message;
    ASSERT_TRUE(FitLensModel(source, 640, 480, request, fit, message)) << message;
    EXPECT_NEAR(fit.camera.fx, 300.0, 1e-9);
    EXPECT_NEAR(fit.camera.fy, 305.0, 1e-9);
    EXPECT_NEAR(fit.camera.cx, 322.0, 1e-9);
    EXPECT_NEAR(fit.camera.cy, 238.0, 1e-9);
    double params[kMaxLensParameters];
    ASSERT_EQ(LensParameters(fit.camera, params), request.count);
    EXPECT_EQ(fit.camera.lens.id, c.id);
    for (int i = 0; i < request.count; ++i) EXPECT_NEAR(params[i], c.params[i], 1e-9) << i;
    EXPECT_LE(fit.rms, 1e-9);
    EXPECT_LE(fit.max, 1e-9);
    EXPECT_EQ(fit.misses, 0);
    EXPECT_EQ(fit.within01, 1.0);
    EXPECT_EQ(fit.within1, 1.0);
    // 81 x 61 grid pixels at step 8 over 640 x 480, the last row and column included.
    EXPECT_EQ(fit.gridPoints, 81 * 61);
  }
}

TEST(FitLensModel, Brown4AsOpenCVFiveLeavesK3AtZero) {
  const CameraModel source =
      Camera(420, 415, 318, 243, LensModelId::kBrown4, {-0.25, 0.08, 0.0007, -0.0004});
  FitRequest request;
  request.model = LensModelId::kOpenCV;
  request.count = 5;
  LensFit fit;
  std::string message;
  ASSERT_TRUE(FitLensModel(source, 640, 480, request, fit, message)) << message;
  ASSERT_EQ(fit.camera.lens.count, 5);
  // Tolerance 1e-9: the fit is exact, so k3 is 0 up to the solver's rounding.
  EXPECT_NEAR(fit.camera.lens.params[4], 0.0, 1e-9);
  EXPECT_NEAR(fit.camera.lens.params[0], -0.25, 1e-9);
  EXPECT_NEAR(fit.camera.lens.params[1], 0.08, 1e-9);
  EXPECT_LE(fit.max, 1e-9);
}

// The equidistant fisheye of the measurements: fx = fy = 300 over 640 x 480, all k 0.
CameraModel Equidistant() {
  return Camera(300, 300, 320, 240, LensModelId::kFisheye, {0.0, 0.0, 0.0, 0.0});
}

TEST(FitLensModel, FisheyeAsOpenCVFitsTheCentralConeFarBetter) {
  const CameraModel source = Equidistant();
  FitRequest whole;
  whole.model = LensModelId::kOpenCV;
  whole.count = 8;
  FitRequest cone = whole;
  cone.limitAngle = true;
  cone.maxAngleDeg = 60.0;
  LensFit wholeFit, coneFit;
  std::string message;
  ASSERT_TRUE(FitLensModel(source, 640, 480, whole, wholeFit, message)) << message;
  ASSERT_TRUE(FitLensModel(source, 640, 480, cone, coneFit, message)) << message;
  EXPECT_LT(coneFit.gridPoints, wholeFit.gridPoints);
  EXPECT_LT(coneFit.rms * 10.0, wholeFit.rms);
  EXPECT_LT(coneFit.max * 10.0, wholeFit.max);
  // The corners are 400 px from the centre, 400 / 300 rad = 76 degrees: every ray is in front.
  EXPECT_EQ(wholeFit.misses, 0);
  // The error grows towards the corners: along the diagonal from the centre, the error of the
  // cone's fit at the corner is the largest of the image.
  DistanceMap map;
  ASSERT_TRUE(DistanceMapOf(source, coneFit.camera, 640, 480, 8, nullptr, map));
  const double corner = map.distance[0];
  const double centre = map.distance[(map.rows / 2) * map.columns + map.columns / 2];
  ASSERT_TRUE(std::isfinite(corner));
  EXPECT_GT(corner, 100.0 * std::max(centre, 1e-6));
  double largest = 0.0;
  for (double d : map.distance) {
    if (std::isfinite(d)) largest = std::max(largest, d);
  }
  EXPECT_GE(corner * 1.5, largest);
}

TEST(FitLensModel, RaysBehindThePinholeAreMissesNotZeroErrors) {
  // 100 px focal length: the corners are 400 / 100 rad = 229 degrees off the axis, behind the
  // camera, where no pinhole model images anything.
  const CameraModel source = Camera(100, 100, 320, 240, LensModelId::kFisheye, {0, 0, 0, 0});
  FitRequest request;
  request.model = LensModelId::kOpenCV;
  request.count = 5;
  LensFit fit;
  std::string message;
  ASSERT_TRUE(FitLensModel(source, 640, 480, request, fit, message)) << message;
  EXPECT_GT(fit.misses, 0);
  EXPECT_LT(fit.within1, 1.0 - static_cast<double>(fit.misses) / fit.gridPoints + 1e-12);
}

TEST(FitLensModel, RefusesWhatTheModelDoesNotTake) {
  const CameraModel source = Equidistant();
  struct Refused {
    const char* name;
    FitRequest request;
  };
  FitRequest badCount;
  badCount.model = LensModelId::kOpenCV;
  badCount.count = 6;
  FitRequest badAngle;
  badAngle.limitAngle = true;
  badAngle.maxAngleDeg = NAN;
  FitRequest noAngle;
  noAngle.limitAngle = true;
  noAngle.maxAngleDeg = 0.0;
  FitRequest coarse;
  coarse.gridStep = 9;
  for (const Refused& r : {Refused{"count", badCount}, Refused{"nan angle", badAngle},
                           Refused{"zero angle", noAngle}, Refused{"step", coarse}}) {
    SCOPED_TRACE(r.name);
    LensFit fit;
    fit.rms = -1.0;
    std::string message;
    EXPECT_FALSE(FitLensModel(source, 640, 480, r.request, fit, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(fit.rms, -1.0);
  }
}

}  // namespace
