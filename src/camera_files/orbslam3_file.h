#pragma once
// ORB-SLAM3's settings files (OpenCV FileStorage YAML, "%YAML:1.0"), both layouts.
//
// Fields (ORB-SLAM3 v1.0 src/Settings.cc, readCamera1, readCamera2 and readImageInfo, and the
// files of its Examples/):
//   Camera.type      "PinHole", "Rectified" or "KannalaBrandt8"
//   Camera1.fx fy cx cy                       (File.version "1.0" layout), or
//   Camera.fx fy cx cy                        (the older layout, and ORB-SLAM2's)
//   PinHole: k1 k2 p1 p2 [k3] after the same prefix, all optional together (no k1: no
//            distortion); KannalaBrandt8: k1 k2 k3 k4; Rectified: none
//   Camera2.fx ... with the same fields for the second camera of a stereo pair
//   Camera.width, Camera.height               the image size (of both cameras)
// PinHole becomes brown4 (k1 k2 p1 p2), or opencv with 5 terms when k3 is there and not 0;
// Rectified brown4 with zeros; KannalaBrandt8 fisheye (ORB-SLAM3 measures theta with atan2 as
// the program does). Any other type is refused naming it. A file without Camera.type is read as
// PinHole, as ORB-SLAM2 reads its files (modelAssumed). Camera.newWidth / newHeight, the size
// ORB-SLAM3 resizes the images to before use, are not applied: the camera is the file's, for
// images of Camera.width x Camera.height. ORB-SLAM3 v1.0 takes the KannalaBrandt8 terms of the
// second camera from Camera1.k1..k4; this reader takes Camera2's own. A stereo file gives two
// cameras, "Camera1" and "Camera2"; a monocular one a camera without id. Pixels: OpenCV's
// convention. ORB-SLAM3 reads every value as a float; the reader keeps the file's doubles.
#include <string>
#include <vector>

#include <opencv2/core/persistence.hpp>

#include "camera_files/file_camera.h"

// Reads the cameras of an ORB-SLAM3 settings file parsed by cv::FileStorage. kNotThisFormat
// unless the top-level map has Camera.type, Camera1.fx or Camera.fx. cameras is set only on
// kRead; never throws.
FileVerdict ReadOrbSlam3Cameras(const cv::FileNode& root, std::vector<FileCamera>& cameras,
                                std::string& reason);
