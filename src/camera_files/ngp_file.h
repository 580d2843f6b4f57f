#pragma once
// The transforms.json of instant-ngp and nerfstudio (and of the original NeRF data sets).
//
// Fields (instant-ngp src/nerf_loader.cu, read_focal_length and read_camera_distortion;
// nerfstudio nerfstudio/data/dataparsers/nerfstudio_dataparser.py and
// nerfstudio/cameras/cameras.py; the instant-ngp sample data/nerf/fox/transforms.json), at the
// top level and, where a file gives each frame its own camera, in the frames[i] objects:
//   fl_x, fl_y                   focal lengths in pixels
//   x_fov, y_fov                 the field of view in degrees (instant-ngp)
//   camera_angle_x, _y           the field of view in radians
//   cx, cy                       the principal point
//   w, h                         the image size (written as floats by some tools: 1080.0)
//   k1 k2 k3 k4 p1 p2            the lens terms
//   camera_model                 nerfstudio's "OPENCV", "OPENCV_FISHEYE", ...
//   is_fisheye                   instant-ngp's switch to the fisheye lens
//   frames[i].file_path          the frame's picture
// Focal length, as instant-ngp takes it: x_fov, else fl_x, else camera_angle_x (focal =
// 0.5 w / tan(angle / 2)); y likewise with h; one axis alone gives both. An angle needs the
// image width (height): without it the file is refused, as the focal length is unknown. cx, cy
// default to the image's centre.
//
// Pixels: instant-ngp and nerfstudio cast the ray of pixel (i, j) through (i + 0.5, j + 0.5)
// (instant-ngp's ld_random_pixel_offset is 0.5 for a pixel's centre; nerfstudio's
// Cameras.get_image_coords adds pixel_offset = 0.5), the convention of COLMAP, whose cx, cy
// colmap2nerf copies: the centre of the top-left pixel is (0.5, 0.5). The reader converts to the
// program's (0, 0): cx - 0.5, cy - 0.5 (and the default centre w / 2 - 0.5).
//
// The lens: camera_model OPENCV (and PINHOLE, SIMPLE_PINHOLE, SIMPLE_RADIAL, RADIAL, which
// nerfstudio reads with the same terms) is k1 k2 p1 p2 with k3 as the r^6 term: brown4, or opencv
// with 5 terms when k3 is not 0; a k4 other than 0 (nerfstudio's r^8 term) is refused, no model
// of the program has it. OPENCV_FISHEYE, or no camera_model with is_fisheye true, is the fisheye
// k1 k2 k3 k4 (p1, p2 other than 0 refused). No camera_model and no is_fisheye: OPENCV, as
// instant-ngp reads it (modelAssumed). Any other camera_model is refused naming it.
//
// Cameras: a file whose frames hold none of these fields has one camera, from the top level,
// without id. Where frames hold them, each frame's camera is the top level's with the frame's
// fields over it; frames with equal cameras make one, whose id is the file_path of the first of
// them ("frame N" without one). At most kMaxNgpFrames frames and kMaxFileCameras cameras.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera_files/file_camera.h"

// Largest number of frames read; a capture has tens to a few thousand.
constexpr std::size_t kMaxNgpFrames = 20000;

// Reads the cameras of a transforms.json parsed by nlohmann::json. kNotThisFormat unless the
// document is an object with fl_x, fl_y, camera_angle_x, camera_angle_y, x_fov or y_fov at the
// top level, or with frames whose first is an object with file_path or transform_matrix.
// cameras is set only on kRead; never throws.
FileVerdict ReadNgpCameras(const nlohmann::json& root, std::vector<FileCamera>& cameras,
                           std::string& reason);
