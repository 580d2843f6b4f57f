#pragma once
// The camera and state set-ups the benchmarks share.
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <vector>

#include "geometry/camera_model.h"
#include "viewer/viewer.h"

// The start-up camera with all four distortion coefficients set, for projection work.
inline CameraModel DistortedCamera() {
  CameraModel camera;
  camera.fx = camera.fy = 300;
  camera.cx = 320;
  camera.cy = 240;
  camera.k1 = -0.2;
  camera.k2 = 0.05;
  camera.p1 = 0.01;
  camera.p2 = -0.02;
  SetPose(camera, 0.5, -1, 1.5, 0, -40);
  SetImageBounds(camera, 640, 480);
  return camera;
}

// OpenCV's description of the same camera: rvec, tvec, camera matrix and (k1, k2, p1, p2).
struct CvCamera {
  cv::Mat rvec, tvec, K, dist;
};

inline CvCamera ToOpenCv(const CameraModel& c) {
  CvCamera out;
  cv::Mat R(3, 3, CV_64F);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) R.at<double>(r, k) = c.R[r][k];
  }
  cv::Rodrigues(R, out.rvec);
  const cv::Mat center = (cv::Mat_<double>(3, 1) << c.center.x, c.center.y, c.center.z);
  out.tvec = -R * center;
  out.K = (cv::Mat_<double>(3, 3) << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1);
  out.dist = (cv::Mat_<double>(1, 4) << c.k1, c.k2, c.p1, c.p2);
  return out;
}

// A started viewer state drawing the given object at the given size; the principal point moves to
// the image centre so that the object sits in the middle of every size.
inline ViewerState BenchState(int object, int width, int height, bool pixelLabels) {
  ViewerState state;
  state.m_objectType = object;
  state.m_imageWidth = width;
  state.m_imageHeight = height;
  state.m_cx = width / 2.0;
  state.m_cy = height / 2.0;
  state.m_fx = state.m_fy = 300.0 * height / 480.0;
  state.m_showPixelCoord = pixelLabels ? 1 : 0;
  state.m_tilt = object == 0 ? -30 : -40;
  ConfigureViewer(state);
  return state;
}
