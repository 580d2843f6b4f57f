#pragma once
// Kalibr's camera chains: camchain.yaml, camchain-imucam.yaml, and OpenVINS's
// kalibr_imucam_chain.yaml, which keeps their layout.
//
// Layout (Kalibr wiki "yaml-formats" and "supported-models"; the model table cameraModels of
// kalibr_common, ethz-asl/kalibr): top-level maps cam0, cam1, ... each with
//   camera_model       pinhole | omni | ds | eucm
//   intrinsics         pinhole [fu, fv, pu, pv]; omni [xi, fu, fv, pu, pv];
//                      ds [xi, alpha, fu, fv, pu, pv]; eucm [alpha, beta, fu, fv, pu, pv]
//   distortion_model   radtan [k1, k2, r1, r2] | equidistant [k1, k2, k3, k4] | fov [w] | none
//   distortion_coeffs  the distortion's values in that order ([] for none)
//   resolution         [width, height]
// and extrinsics (T_cam_imu, T_cn_cnm1, OpenVINS's T_imu_cam), rostopic, timeshift_cam_imu and
// the like, which are not read. Kalibr's models are pinhole-radtan, pinhole-equi, pinhole-fov,
// omni-none, omni-radtan, eucm-none and ds-none; they become brown4 (k1 k2 r1 r2, r being
// Kalibr's name for the tangential p), fisheye, fov, omni (xi 0 0 0 0), omni (xi k1 k2 r1 r2),
// eucm and ds, and pinhole-none brown4 with zeros. Any other pair is refused naming it.
// Pixels: Kalibr projects with OpenCV's convention ((0, 0) the centre of the top-left pixel).
//
// A camera without camera_model is read as pinhole, and one without distortion_model as radtan
// when it has distortion coefficients and none otherwise, as OpenVINS reads them (modelAssumed).
// A radtan camera with a fifth coefficient of exactly 0 (some scripts append a zero k3) is read
// with the first four; a fifth that is not 0 is refused. Cameras are taken in the order of their
// number, at most kMaxFileCameras, each with its key ("cam0") as id.
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "camera_files/file_camera.h"

// Reads every camera of a Kalibr camera chain parsed by yaml-cpp. kNotThisFormat unless the
// document is a map with a key cam<N> whose value is a map holding camera_model, intrinsics,
// distortion_model or distortion_coeffs. cameras is set only on kRead; never throws.
FileVerdict ReadKalibrCameras(const YAML::Node& root, std::vector<FileCamera>& cameras,
                              std::string& reason);

// Whether FormatKalibrCamchain can write a lens of this model with count parameters: brown4,
// opencv with 4 terms (as radtan), fisheye (equidistant), omni (radtan), ds, eucm, fov.
bool KalibrCanHold(LensModelId model, int count);

// camera as a Kalibr camchain of one camera, cam0: camera_model, intrinsics, distortion_model,
// distortion_coeffs and, when the size is known, resolution. Every double with 17 significant
// digits and always with a decimal point ("1.0e-05", "300.0", "-0.0") so that PyYAML, which
// Kalibr and OpenVINS use, reads a float, and a re-read gives the same bits; non-finite values as
// YAML's .nan, .inf and -.inf. Empty when KalibrCanHold says no.
std::string FormatKalibrCamchain(const FileCamera& camera);
