/*
 * Chooses the pinhole matrix onto which a distorted camera's image is undistorted, and builds the
 * camera that matrix describes. OpenCV picks the matrix for the Brown and fisheye lenses; for the
 * other models the image border is traced through the lens and a box of its pinhole points is
 * fitted to the image. The caller's view is written only on success, and PinholeOf then turns such
 * a view into a camera without distortion.
 */
#include "lensfit/undistorted_camera.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "geometry/lens_projection.h"
#include "lensfit/camera_compare.h"

namespace {

// The tangent grows without bound towards 90 degrees; at 89 it is about 57.3, so a wide lens still
// gives a finite box.
constexpr double kMaxRayDeg = 89.0;

// The pinhole image (x, y) of the ray of a border pixel, its angle held to at most 89 degrees.
bool BorderPoint(const CameraModel& camera, int u, int v, double& x, double& y) {
  Point3D ray;
  if (!RayOfPixel(camera, u, v, ray)) return false;
  const double rho = std::hypot(ray.x, ray.y);
  // On the axis there is no direction to scale, and the division by rho below would be 0 / 0.
  if (rho == 0.0) {
    x = y = 0.0;
    return true;
  }
  // atan2 also gives angles above 90 degrees for rays with z at or below 0, which x / z would
  // mirror; the clamp keeps them on their own side.
  const double angle = std::min(std::atan2(rho, ray.z), kMaxRayDeg * kPi / 180.0);
  const double r = std::tan(angle);
  x = ray.x / rho * r;
  y = ray.y / rho * r;
  return true;
}

bool OutlineCamera(const CameraModel& camera, int width, int height, double balance,
                   double fovScale, double K[3][3]) {
  // Outer: the bounding box; inner: the innermost point of each side.
  double outer[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // left top right bottom
  // Each side starts at the infinity its max or min replaces, so a side without any ray stays
  // infinite and is recognised below.
  double inner[4] = {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
  int found = 0;
  const auto take = [&](int u, int v, int side) {
    double x = 0.0, y = 0.0;
    if (!BorderPoint(camera, u, v, x, y)) return;
    ++found;
    outer[0] = std::min(outer[0], x);
    outer[1] = std::min(outer[1], y);
    outer[2] = std::max(outer[2], x);
    outer[3] = std::max(outer[3], y);
    if (side == 0) inner[0] = std::max(inner[0], x);
    if (side == 1) inner[1] = std::max(inner[1], y);
    if (side == 2) inner[2] = std::min(inner[2], x);
    if (side == 3) inner[3] = std::min(inner[3], y);
  };
  for (int v = 0; v < height; ++v) {
    take(0, v, 0);
    take(width - 1, v, 2);
  }
  for (int u = 0; u < width; ++u) {
    take(u, 0, 1);
    take(u, height - 1, 3);
  }
  if (found == 0) return false;
  double box[4];
  for (int i = 0; i < 4; ++i) {
    // A side without rays falls back to the bounding box. Balance 0 takes the inner edge and 1 the
    // outer: in = -1, outer = -1.5 and balance 0.5 give -1.25.
    const double in = std::isfinite(inner[i]) ? inner[i] : outer[i];
    box[i] = in + balance * (outer[i] - in);
  }
  const double spanX = box[2] - box[0], spanY = box[3] - box[1];
  // Inner edges that meet or cross leave no box to fit; the negated tests refuse NaN too.
  if (!(spanX > 0.0) || !(spanY > 0.0)) return false;
  // The smaller ratio makes the whole box fit along both axes; a larger fovScale shrinks it
  // further within the image.
  const double f = std::min((width - 1) / spanX, (height - 1) / spanY) / fovScale;
  if (!std::isfinite(f) || !(f > 0.0)) return false;
  K[0][0] = f;
  K[0][1] = 0.0;
  // Puts the box's middle on the image's middle. Width 641, box -1 to 3 and f = 160 give 320 - 160
  // = 160, so x = -1 lands on 0 and x = 3 on 640.
  K[0][2] = (width - 1) / 2.0 - f * (box[0] + box[2]) / 2.0;
  K[1][0] = 0.0;
  K[1][1] = f;
  K[1][2] = (height - 1) / 2.0 - f * (box[1] + box[3]) / 2.0;
  K[2][0] = 0.0;
  K[2][1] = 0.0;
  K[2][2] = 1.0;
  return true;
}

}  // namespace

bool UndistortedCamera(const CameraModel& camera, int width, int height, double balance,
                       double fovScale, UndistortedView& view, std::string& message) {
  if (!(balance >= 0.0 && balance <= 1.0)) {
    message = "the balance of the undistorted view must lie in [0, 1]";
    return false;
  }
  if (!(fovScale > 0.0) || !std::isfinite(fovScale)) {
    message = "the field-of-view scale of the undistorted view must be above 0";
    return false;
  }
  if (width < 1 || height < 1) {
    message = "the undistorted view needs an image of at least one pixel";
    return false;
  }
  const cv::Matx33d K(camera.fx, 0.0, camera.cx, 0.0, camera.fy, camera.cy, 0.0, 0.0, 1.0);
  const cv::Size size(width, height);
  double params[kMaxLensParameters] = {};
  const int count = LensParameters(camera, params);
  UndistortedView out;
  out.balance = balance;
  out.fovScale = fovScale;
  try {
    cv::Mat newK;
    switch (camera.lens.id) {
      case LensModelId::kBrown4:
      case LensModelId::kOpenCV: {
        const std::vector<double> dist(params, params + count);
        newK = cv::getOptimalNewCameraMatrix(K, dist, size, balance, size);
        break;
      }
      case LensModelId::kFisheye: {
        const cv::Vec4d D(params[0], params[1], params[2], params[3]);
        cv::fisheye::estimateNewCameraMatrixForUndistortRectify(K, D, size, cv::Matx33d::eye(),
                                                                newK, balance, size, fovScale);
        break;
      }
      default:
        if (!OutlineCamera(camera, width, height, balance, fovScale, out.K)) {
          message = "no border pixel of the image has a ray to undistort";
          return false;
        }
        // OutlineCamera has already filled all of K and checked its focal length, so the checks
        // below are not needed.
        view = out;
        return true;
    }
    // The at<double> reads below require 64-bit elements.
    newK.convertTo(newK, CV_64F);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) out.K[i][j] = newK.at<double>(i, j);
    }
  } catch (const cv::Exception& e) {
    message = "OpenCV could not choose the undistorted camera: " + std::string(e.err);
    return false;
  }
  for (const auto& row : out.K) {
    for (double value : row) {
      if (!std::isfinite(value)) {
        message = "the undistorted camera of this lens has no finite matrix";
        return false;
      }
    }
  }
  if (!(out.K[0][0] > 0.0) || !(out.K[1][1] > 0.0)) {
    message = "the undistorted camera of this lens has no positive focal length";
    return false;
  }
  view = out;
  return true;
}

CameraModel PinholeOf(const CameraModel& camera, const UndistortedView& view) {
  CameraModel pinhole = camera;
  pinhole.fx = view.K[0][0];
  pinhole.fy = view.K[1][1];
  pinhole.cx = view.K[0][2];
  pinhole.cy = view.K[1][2];
  const double none[4] = {0.0, 0.0, 0.0, 0.0};
  // Four zero terms leave a radial factor of 1 and no tangential shift, which is the plain
  // pinhole; the pose stays the camera's.
  SetLensModel(pinhole, LensModelId::kBrown4, 4, none);
  return pinhole;
}
