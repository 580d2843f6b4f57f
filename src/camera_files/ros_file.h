#pragma once
// ROS camera_info YAML files, as camera_calibration_parsers writes them: image_width,
// image_height, camera_name, camera_matrix {rows, cols, data}, distortion_model,
// distortion_coefficients {rows, cols, data}, rectification_matrix, projection_matrix. Read with
// yaml-cpp (they have no FileStorage header, or are JSON).
//
// Pixels: ROS's sensor_msgs/CameraInfo documents the camera matrix as OpenCV's (the centre of the
// top-left pixel at (0, 0)), as the program has it: nothing shifts.
//
// Models: plumb_bob with 4 coefficients (ROS's calibrator wrote k1 k2 p1 p2 only) or 5, and
// rational_polynomial with 8, are OpenCV's pinhole model (trailing zeros dropped, SetOpenCvLens);
// equidistant (ROS's name for the Kannala-Brandt fisheye, k1 k2 k3 k4) is fisheye. A file without
// distortion_model is read as plumb_bob, as ROS's own parser does, and the note says so.
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "camera_files/file_camera.h"

// Not this format: root is not a map, or has none of the camera_info fields.
FileVerdict ReadRosCameras(const YAML::Node& root, std::vector<FileCamera>& cameras,
                           std::string& reason);

// Whether camera_info holds the model: brown4, opencv with 5 or 8 terms (or fewer non-zero),
// fisheye.
bool RosHoldsModel(LensModelId model, int count);

// The camera_info YAML of camera (a model RosHoldsModel takes): plumb_bob with five coefficients
// for brown4 and opencv:5, rational_polynomial with eight for opencv:8, equidistant for fisheye;
// rectification the identity and projection the camera matrix, as for a camera with no stereo
// partner. Doubles with 17 significant digits.
std::string FormatRosCamera(const FileCamera& camera);
