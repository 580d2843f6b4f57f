#pragma once
// A camera as a camera file describes it: what every format's reader fills.
//
// Conventions, the same for every format once read:
//   - pixels: the centre of the top-left pixel is at (0, 0), as in OpenCV and in the program (a
//     reader of a format with another convention, such as COLMAP's (0.5, 0.5), converts);
//   - the lens is one of the program's models (geometry/lens_model.h) with its parameters in the
//     order the table gives; a file's four Brown-Conrady terms (k1 k2 p1 p2) are brown4, so that
//     the camera draws exactly as one typed into the dialog;
//   - width and height are 0 when the file gives no image size (the caller takes the size in use
//     and says so).
#include <string>
#include <vector>

#include "geometry/lens_model.h"

struct FileCamera {
  // How the file names the camera: COLMAP's CAMERA_ID, Kalibr's "cam0", ORB-SLAM3's "Camera1",
  // Basalt's index, instant-ngp's frame file path; empty when the file's format names no camera
  // (OpenCV, ROS camera_info).
  std::string id;
  double fx = 0.0;  // pixels
  double fy = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  LensModelId model = LensModelId::kBrown4;
  int count = 4;  // parameters used in params (the model's count)
  double params[kMaxLensParameters] = {};
  int width = 0;  // pixels; 0: the file gives none
  int height = 0;
  // The model as the file names it ("OPENCV_FISHEYE", "pinhole-equi", "kb4"), for messages.
  std::string fileModel;
  // True when the file does not name its model and the reader took its format's default.
  bool modelAssumed = false;
  // With modelAssumed, what the note of the loaded file says of it, as a clause after the file's
  // name ("has no distortion_model and was read as plumb_bob, as ROS reads it"); empty where
  // taking the default is the format's normal reading and goes without saying.
  std::string assumption;
  // A file of OpenCV's coefficients (OpenCV, ROS plumb_bob and rational_polynomial): all of them
  // in OpenCV's order, as the file gives them (4, 5, 8, 12 or 14, trailing zeros included); empty
  // for every other model.
  std::vector<double> fileCoefficients;
};

// What a format's reader says of a parsed document.
enum class FileVerdict {
  kNotThisFormat,  // the document is not this format's: the next reader is asked
  kRead,           // cameras holds one or more cameras
  kRefused,        // it is this format's, but cannot be read: reason says why in one line
};
