#pragma once
// Basalt's calibration.json: the cereal JSON archive of basalt::Calibration.
//
// Layout (basalt-headers include/basalt/serialization/headers_serialization.h, the cereal
// save/load of Calibration and of each camera, with the type names of the getName() of
// include/basalt/camera/*.hpp; Basalt's sample data/euroc_ds_calib.json):
//   { "value0": { "T_imu_cam": [...], "intrinsics": [ { "camera_type": TYPE,
//       "intrinsics": { NAME: number, ... } }, ... ], "resolution": [ [w, h], ... ], ... } }
// The camera types and their fields, and the program's model of each:
//   pinhole          fx fy cx cy                                  brown4 with zeros
//   kb4              fx fy cx cy k1 k2 k3 k4                      fisheye
//   ds               fx fy cx cy xi alpha                         ds
//   eucm             fx fy cx cy alpha beta                       eucm
//   ucm              fx fy cx cy alpha                            eucm (alpha, beta = 1)
//   fov              fx fy cx cy w                                fov
//   pinhole-radtan8  fx fy cx cy k1 k2 p1 p2 k3 k4 k5 k6 rpmax    opencv with 8 terms
// ucm is eucm with beta = 1 (the same d = |P|). pinhole-radtan8 orders its terms as OpenCV's
// rational model does; its rpmax (the largest distorted radius Basalt accepts, -1 to have it
// estimated) is not kept: the program finds the domain of the lens itself. Any other type
// (bal, ...) is refused naming it. Pixels: Basalt uses OpenCV's convention. Each camera's id is
// its index ("0", "1", ...); resolution, when present, has one [w, h] per camera.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera_files/file_camera.h"

// Reads every camera of a Basalt calibration parsed by nlohmann::json. kNotThisFormat unless the
// document is an object whose value0 is an object with intrinsics. cameras is set only on kRead;
// never throws.
FileVerdict ReadBasaltCameras(const nlohmann::json& root, std::vector<FileCamera>& cameras,
                              std::string& reason);
