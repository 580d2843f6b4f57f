#pragma once
// The camera files of VINS-Mono and VINS-Fusion: camodocal's camera YAML (OpenCV FileStorage,
// "%YAML:1.0"), alone or inside a VINS-Mono settings file.
//
// Fields (camodocal, in VINS-Mono camera_model/src/camera_models/{CameraFactory, PinholeCamera,
// EquidistantCamera, CataCamera}.cc, readFromYamlFile):
//   model_type       PINHOLE, KANNALA_BRANDT or MEI (compared without case, as camodocal does)
//   camera_name      the camera's name, its id here
//   image_width, image_height
//   PINHOLE:         distortion_parameters {k1 k2 p1 p2}, projection_parameters {fx fy cx cy}
//   KANNALA_BRANDT:  projection_parameters {k2 k3 k4 k5 mu mv u0 v0}
//   MEI:             mirror_parameters {xi}, distortion_parameters {k1 k2 p1 p2},
//                    projection_parameters {gamma1 gamma2 u0 v0}
// PINHOLE becomes brown4; KANNALA_BRANDT fisheye, camodocal's k2..k5 being the fisheye's k1..k4
// (camodocal counts the theta term as k1 = 1) and mu, mv, u0, v0 its fx, fy, cx, cy; MEI omni
// (xi k1 k2 p1 p2) with gamma1, gamma2 as fx, fy. SCARAMUZZA and any other model are refused
// naming it. A file without model_type is read as MEI, as camodocal's CameraFactory reads it
// (modelAssumed). Pixels: OpenCV's convention.
#include <string>
#include <vector>

#include <opencv2/core/persistence.hpp>

#include "camera_files/file_camera.h"

// Reads the camera of a camodocal YAML parsed by cv::FileStorage. kNotThisFormat unless the
// top-level map has a projection_parameters map, or a model_type naming one of camodocal's models
// (PINHOLE, KANNALA_BRANDT, MEI, SCARAMUZZA). cameras is set only on kRead
// (one camera); never throws.
FileVerdict ReadVinsCameras(const cv::FileNode& root, std::vector<FileCamera>& cameras,
                            std::string& reason);
