#pragma once
// COLMAP's camera lists: cameras.txt (one camera a line: CAMERA_ID MODEL WIDTH HEIGHT PARAMS...,
// '#' starts a comment) and cameras.bin (little-endian: uint64 count, then per camera uint32
// id, int32 model id, uint64 width, uint64 height and the model's parameters as doubles), as
// COLMAP's reconstruction I/O writes them (src/colmap/scene/reconstruction_io and the "Output
// format" page of its documentation).
//
// Pixels: COLMAP puts the top-left corner of the image at (0, 0) and so the centre of the
// top-left pixel at (0.5, 0.5) (the comment over the camera models in src/colmap/camera/models.h);
// the program has that centre at (0, 0). cx and cy are read as cx - 0.5 and cy - 0.5 and written
// as cx + 0.5 and cy + 0.5 (exact where the sum is, as for any cx a multiple of 2^-40 below 4096).
//
// Models (COLMAP's name, id and parameters; f is both focal lengths):
//   SIMPLE_PINHOLE 0 (f cx cy), PINHOLE 1 (fx fy cx cy), SIMPLE_RADIAL 2 (f cx cy k),
//   RADIAL 3 (f cx cy k1 k2), OPENCV 4 (fx fy cx cy k1 k2 p1 p2): brown4;
//   FULL_OPENCV 6 (fx fy cx cy k1 k2 p1 p2 k3 k4 k5 k6): opencv, trailing zeros dropped;
//   OPENCV_FISHEYE 5 (fx fy cx cy k1 k2 k3 k4), SIMPLE_RADIAL_FISHEYE 8 (f cx cy k),
//   RADIAL_FISHEYE 9 (f cx cy k1 k2): fisheye (the missing terms 0);
//   FOV 7 (fx fy cx cy omega): fov;
//   THIN_PRISM_FISHEYE 10 and any other: refused, naming the model.
#include <string>
#include <vector>

#include "camera_files/file_camera.h"

// cameras.txt: not this format unless its first line of data starts with a whole number, a name
// in capitals, and two whole numbers (or the text is COLMAP's header comment with no camera).
FileVerdict ReadColmapTextCameras(const std::string& text, std::vector<FileCamera>& cameras,
                                  std::string& reason);

// cameras.bin: not this format unless the bytes start with a count of at least one camera that
// they have room for and a model id COLMAP knows.
FileVerdict ReadColmapBinaryCameras(const std::string& bytes, std::vector<FileCamera>& cameras,
                                    std::string& reason);

// Whether cameras.txt holds the model: brown4, opencv with up to 8 terms, fisheye, fov.
bool ColmapHoldsModel(LensModelId model, int count);

// cameras.txt of one camera (a model ColmapHoldsModel takes), CAMERA_ID 1 unless camera.id is a
// whole number: brown4 as OPENCV, opencv as FULL_OPENCV, fisheye as OPENCV_FISHEYE, fov as FOV.
std::string FormatColmapCameras(const FileCamera& camera);
