// The templated projection that the fits differentiate, against the program's own
// PixelOfCameraPoint, for every model and parameter count, over rays across each camera's image
// (taken from RayOfPixel, so within the domain): the fits must solve the same projection the
// program draws with. Tolerance 1e-9 px: the formulas are written term for term as the program
// computes them, and differ at most by the rounding of an atan2 or a hypot (about 1e-13 px here).
// Also with ceres::Jet, whose value part must be the same projection.
#include <ceres/jet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/lens_projection.h"
#include "lensfit/camera_compare.h"
#include "lensfit/lens_formulas.h"

namespace {

struct FormulaCase {
  const char* name;
  LensModelId id;
  std::vector<double> params;
  double fx, fy, cx, cy;
};

// clang-format off
const std::vector<FormulaCase> kCases = {
    {"brown4", LensModelId::kBrown4, {-0.1, 0.02, 0.001, -0.002}, 300, 310, 320, 240},
    {"opencv 4", LensModelId::kOpenCV, {-0.1, 0.02, 0.001, -0.002}, 300, 310, 320, 240},
    {"opencv 5", LensModelId::kOpenCV, {-0.28, 0.07, 0.0005, 0.0003, -0.008}, 500, 500, 330, 250},
    {"opencv 8", LensModelId::kOpenCV, {0.3, -0.1, 0.001, 0.002, 0.01, 0.6, -0.05, 0.02}, 400, 400, 300, 260},
    {"opencv 12", LensModelId::kOpenCV, {-0.2, 0.05, 0.001, 0.002, 0.0, 0.1, 0.0, 0.0, 0.002, -0.001, 0.001, 0.0005}, 450, 440, 320, 240},
    {"opencv 14", LensModelId::kOpenCV, {-0.2, 0.05, 0.001, 0.002, 0.0, 0.1, 0.0, 0.0, 0.002, -0.001, 0.001, 0.0005, 0.01, -0.02}, 450, 440, 320, 240},
    {"fisheye", LensModelId::kFisheye, {-0.013, 0.021, -0.012, 0.002}, 280, 282, 330, 236},
    {"fisheye equidistant", LensModelId::kFisheye, {0, 0, 0, 0}, 150, 150, 320, 240},
    {"omni", LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.002}, 500, 500, 320, 240},
    {"omni xi above 1", LensModelId::kOmni, {1.6, 0.0, 0.0, 0.0, 0.0}, 600, 600, 320, 240},
    {"ds", LensModelId::kDoubleSphere, {-0.2, 0.59}, 160, 160, 320, 240},
    {"ds wide", LensModelId::kDoubleSphere, {0.6, 0.6}, 160, 160, 320, 240},
    {"eucm", LensModelId::kEucm, {0.63, 1.04}, 250, 250, 320, 240},
    {"fov", LensModelId::kFov, {0.92}, 280, 280, 320, 240},
    {"fov pinhole", LensModelId::kFov, {0.0}, 280, 280, 320, 240},
};
// clang-format on

CameraModel CameraOf(const FormulaCase& c) {
  CameraModel camera;
  camera.fx = c.fx;
  camera.fy = c.fy;
  camera.cx = c.cx;
  camera.cy = c.cy;
  SetLensModel(camera, c.id, static_cast<int>(c.params.size()), c.params.data());
  return camera;
}

TEST(LensFormulas, AgreeWithTheProgramsProjection) {
  using Jet = ceres::Jet<double, 2>;
  for (const FormulaCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const CameraModel camera = CameraOf(c);
    const double intrinsics[4] = {c.fx, c.fy, c.cx, c.cy};
    std::vector<double> params = c.params;
    params.resize(kMaxLensParameters, 0.0);
    Jet jetIntrinsics[4];
    Jet jetParams[kMaxLensParameters];
    for (int i = 0; i < 4; ++i) jetIntrinsics[i] = Jet(intrinsics[i], 0);
    for (int i = 0; i < kMaxLensParameters; ++i) jetParams[i] = Jet(params[i], 1);
    int checked = 0;
    for (int v : GridPixels(480, 23)) {
      for (int u : GridPixels(640, 23)) {
        Point3D ray;
        if (!RayOfPixel(camera, u, v, ray)) continue;
        ImagePoint expected;
        ASSERT_TRUE(PixelOfCameraPoint(camera, ray.x, ray.y, ray.z, expected));
        const double r[3] = {ray.x, ray.y, ray.z};
        double pixel[2] = {NAN, NAN};
        ASSERT_TRUE(lens_formulas::LensPixel(c.id, static_cast<int>(c.params.size()), intrinsics,
                                             params.data(), r, pixel))
            << u << "," << v;
        EXPECT_LE(std::fabs(pixel[0] - expected.x), 1e-9) << u << "," << v;
        EXPECT_LE(std::fabs(pixel[1] - expected.y), 1e-9) << u << "," << v;
        const Jet jr[3] = {Jet(ray.x), Jet(ray.y), Jet(ray.z)};
        Jet jp[2];
        ASSERT_TRUE(lens_formulas::LensPixel(c.id, static_cast<int>(c.params.size()), jetIntrinsics,
                                             jetParams, jr, jp));
        EXPECT_LE(std::fabs(jp[0].a - expected.x), 1e-9) << u << "," << v;
        EXPECT_LE(std::fabs(jp[1].a - expected.y), 1e-9) << u << "," << v;
        ++checked;
      }
    }
    EXPECT_GT(checked, 500);
  }
}

}  // namespace
