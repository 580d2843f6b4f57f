#pragma once
// What undistortion keeps: the ideal pinhole (no distortion) that an undistorted picture of a
// camera is drawn with, as OpenCV chooses it.
//
//  - brown4 and opencv: cv::getOptimalNewCameraMatrix(K, dist, size, alpha = balance, size);
//  - fisheye: cv::fisheye::estimateNewCameraMatrixForUndistortRectify(K, D, size, I, newK,
//    balance, size, fovScale);
//  - omni, ds, eucm and fov (OpenCV has no choice of its own for them): the border pixels' rays,
//    each turned in to at most 89 degrees off the axis, on the pinhole's normalized plane; the
//    inner rectangle of that outline (only pixels of the camera, balance 0) and its bounding box
//    (every border pixel, balance 1) blended by balance, then one focal length for both axes that
//    fits the blend into the image, divided by fovScale, with the blend's centre at the image's.
// balance in [0, 1]; fovScale > 0 (above 1 a wider view). brown4 and opencv ignore fovScale.
#include <string>

#include "geometry/camera_model.h"

struct UndistortedView {
  double K[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  double balance = 0.0;
  double fovScale = 1.0;
};

// The new camera matrix of camera over width x height. False with a one-line message (view
// untouched) when balance or fovScale is out of range, or nothing of the image has a ray.
bool UndistortedCamera(const CameraModel& camera, int width, int height, double balance,
                       double fovScale, UndistortedView& view, std::string& message);

// The ideal pinhole of view: camera's pose, fx fy cx cy from K, brown4 with no distortion.
CameraModel PinholeOf(const CameraModel& camera, const UndistortedView& view);
