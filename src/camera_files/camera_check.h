#pragma once
// What every reader of a camera file checks once it has a camera, and how its messages name one.
#include <string>

#include "camera_files/file_camera.h"

// Empty when camera can be shown: fx and fy finite and not 0, cx and cy finite, the lens
// parameters a lens of its model (CheckLensParameters). Otherwise what is wrong, in one line
// starting in lower case ("its focal length fx is 0, not a finite number other than 0").
std::string CheckFileCamera(const FileCamera& camera);

// How a reason names the camera of that id: "camera 'cam1'" (control characters shown as '?'),
// or "the camera" for a file of one camera without a name.
std::string CameraNamed(const std::string& id);

// value as an image side: true, with side set, when it is a whole number from 1 to 1 << 30.
bool ImageSideOf(double value, int& side);

// Largest number of cameras one file may describe; a rig has a handful.
constexpr int kMaxFileCameras = 64;
