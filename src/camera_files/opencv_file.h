#pragma once
// OpenCV's calibration files (cv::FileStorage: YAML, XML or JSON), as OpenCV's calibration sample
// writes them: camera_matrix (3x3), distortion_coefficients (4, 5, 8, 12 or 14 values, a row or a
// column, element type d, f or i), image_width and image_height.
//
// Pixels: OpenCV puts the centre of the top-left pixel at (0, 0) (the documentation of
// cv::calibrateCamera and of the pinhole model in calib3d), as the program does: nothing shifts.
//
// The model: a field distortion_model, model or camera_model whose value names the fisheye
// (NamesFisheye) makes it fisheye with its four coefficients (cv::fisheye's k1 k2 k3 k4);
// otherwise the coefficients are OpenCV's pinhole model, with trailing zeros dropped
// (SetOpenCvLens), and the model is assumed unless one of those fields names it.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "camera_files/file_camera.h"

// Reads an OpenCV calibration from the tree FileStorage parsed. Not this format: root is not a
// map, or has none of image_width, image_height, camera_matrix and distortion_coefficients, or it
// is a ROS camera_info file (a distortion_model and a camera_matrix that is not an OpenCV matrix).
FileVerdict ReadOpenCvCameras(const cv::FileNode& root, std::vector<FileCamera>& cameras,
                              std::string& reason);

// Whether the OpenCV file holds the model: brown4, opencv and fisheye.
bool OpenCvHoldsModel(LensModelId model);

// The text of an OpenCV YAML file of camera (a model OpenCvHoldsModel takes; any values), in
// FileStorage's layout, each double with 17 significant digits so that it reads back bit for bit
// (-0.0 included, which FileStorage's own writer turns into 0.0). brown4 is written with k3 = 0
// (five coefficients) and no distortion_model; opencv with its own count and distortion_model
// "rational_polynomial" or the like; fisheye with distortion_model "fisheye".
std::string FormatOpenCvCamera(const FileCamera& camera);
