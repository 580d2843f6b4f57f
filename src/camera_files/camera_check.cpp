/*
 * Judges a camera record and words what is wrong with it. CheckFileCamera tests the four pinhole
 * values, then the lens parameters, and returns the first problem; the other two functions stand
 * alone and serve the readers.
 */
#include "camera_files/camera_check.h"

#include <cmath>

#include "geometry/lens_model.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

std::string Number(double value) { return std::isnan(value) ? "nan" : FormatDouble15(value); }

}  // namespace

std::string CheckFileCamera(const FileCamera& camera) {
  // A negative focal length passes.
  if (!std::isfinite(camera.fx) || camera.fx == 0.0) {
    return "its focal length fx is " + Number(camera.fx) + ", not a finite number other than 0";
  }
  if (!std::isfinite(camera.fy) || camera.fy == 0.0) {
    return "its focal length fy is " + Number(camera.fy) + ", not a finite number other than 0";
  }
  if (!std::isfinite(camera.cx)) {
    return "its principal point cx is " + Number(camera.cx) + ", not a finite number";
  }
  if (!std::isfinite(camera.cy)) {
    return "its principal point cy is " + Number(camera.cy) + ", not a finite number";
  }
  std::string message;
  if (!CheckLensParameters(camera.model, camera.count, camera.params, message)) {
    return "its lens is not one the program can show (" + message + ")";
  }
  return "";
}

std::string CameraNamed(const std::string& id) {
  return id.empty() ? std::string("the camera") : "camera '" + PrintableText(id) + "'";
}

bool ImageSideOf(double value, int& side) {
  // Written as a negated range so that NaN fails too, and tested before the cast so the value fits
  // an int. 640.0 gives 640; 640.5 fails and leaves side alone.
  if (!(value >= 1.0 && value <= static_cast<double>(1 << 30)) || std::floor(value) != value) {
    return false;
  }
  side = static_cast<int>(value);
  return true;
}
