#include "cli/calibration_options.h"

#include "calibration/calibration_file.h"
#include "settings/message_text.h"
#include "viewer/viewer.h"

namespace {

bool TakeCamera(const std::string& value, CommandLine& command, std::string& error) {
  if (value.empty()) {
    error = "--camera needs a file name";
    return false;
  }
  command.cameraPath = value;
  return true;
}

bool TakeSaveCamera(const std::string& value, CommandLine& command, std::string& error) {
  if (!EndsWith(value, ".yml") && !EndsWith(value, ".yaml")) {
    error = "--save-camera needs a file name ending in .yml or .yaml, not '" +
            PrintableText(value) + "'";
    return false;
  }
  command.saveCameraPath = value;
  return true;
}

bool CalibrationFiles(const CommandLine& command, std::vector<FileUse>& files, std::string&) {
  if (!command.cameraPath.empty()) files.push_back({"--camera", command.cameraPath, false});
  if (!command.saveCameraPath.empty()) files.push_back({"--save-camera", command.saveCameraPath});
  return true;
}

}  // namespace

void AddCalibrationOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--save-camera", "FILE.yml", OptionRole::kOutput, TakeSaveCamera,
      "write the camera's intrinsics and image size as an OpenCV\ncalibration file"});
  table.options.push_back({"--camera", "FILE", OptionRole::kSetting, TakeCamera,
      "take the intrinsics, distortion and image size from a\n"
      "calibration file (OpenCV YAML, XML or JSON, or ROS\ncamera_info YAML); the pose stays"});
  // clang-format on
  table.checks.push_back(CalibrationFiles);
}

int LoadCameraFile(const CommandLine& command, ViewerState& state, std::FILE* err) {
  if (command.cameraPath.empty()) return kExitOk;
  CameraIntrinsics intrinsics;
  std::string message;
  if (!ReadCalibrationFile(command.cameraPath, intrinsics, message)) {
    std::fprintf(err, "quorvista: %s\n", message.c_str());
    return kExitFileError;
  }
  // What the lens model leaves out is said, and the run goes on.
  if (!message.empty()) std::fprintf(err, "quorvista: %s\n", message.c_str());
  ApplyCalibration(state, intrinsics);
  return kExitOk;
}

int RunCalibrationOutputs(const ViewerState& state, const CommandLine& command, std::FILE* err) {
  if (command.saveCameraPath.empty()) return kExitOk;
  if (state.m_camera.lens.id != LensModelId::kBrown4) {
    std::fprintf(err,
                 "quorvista: --save-camera writes the four-term lens only, not the lens model %s\n",
                 LensModelInfoOf(state.m_camera.lens.id).name);
    return kExitFileError;
  }
  std::string message;
  if (!WriteCalibrationFile(command.saveCameraPath, CurrentIntrinsics(state), message)) {
    std::fprintf(err, "quorvista: %s\n", message.c_str());
    return kExitFileError;
  }
  return kExitOk;
}
