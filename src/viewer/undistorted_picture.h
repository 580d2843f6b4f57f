#pragma once
// The undistorted picture: the scene as the ideal pinhole that undistortion keeps
// (lensfit/undistorted_camera.h) sees it, with the border of the camera's image outlined in grey.
// The command line's --undistorted writes it; the window "undistorted" shows it.
#include <opencv2/core.hpp>
#include <string>

#include "state/viewer_state.h"

enum class UndistortedResult {
  kOk,
  kViewRefused,     // balance or fov scale out of range, or no pixel has a ray
  kPictureRefused,  // the picture itself cannot be drawn (image size)
};

// Draws the picture of state's camera for balance and fovScale into picture. On failure, message
// holds one line and picture is untouched.
UndistortedResult DrawUndistortedPicture(const ViewerState& state, double balance, double fovScale,
                                         cv::Mat& picture, std::string& message);
