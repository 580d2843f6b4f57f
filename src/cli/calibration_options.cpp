/*
 * Stores the camera-file options during the parse and carries them out near the start and the end
 * of a run. The Take functions check one value each and keep it as text in CommandLine;
 * CalibrationFiles then judges them together and reports which files are read and written.
 * LoadCameraFile puts the file's intrinsics into the state before the fit and the pictures.
 * RunCalibrationOutputs saves what the state holds by then, so after --fit-lens the saved camera
 * is the fitted one.
 */
#include "cli/calibration_options.h"

#include "calibration/calibration_file.h"
#include "geometry/lens_model.h"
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

bool TakeCameraId(const std::string& value, CommandLine& command, std::string& error) {
  if (value.empty()) {
    error = "--camera-id needs the id of a camera of the file";
    return false;
  }
  command.cameraId = value;
  return true;
}

// The lens model names, "brown4, opencv, ..." for messages.
std::string ModelNames() {
  // The separator is chosen by looking ahead: the last name is preceded by " or ", the middle ones
  // by a comma, so three names read "a, b or c". The cast relies on the model ids running from 0
  // to kLensModelCount - 1 without gaps.
  std::string names;
  for (int i = 0; i < kLensModelCount; ++i) {
    if (i > 0) names += i + 1 == kLensModelCount ? " or " : ", ";
    names += LensModelInfoOf(static_cast<LensModelId>(i)).name;
  }
  return names;
}

bool TakeCameraModel(const std::string& value, CommandLine& command, std::string& error) {
  LensModelId id = LensModelId::kBrown4;
  // The id found here is dropped and only the name is kept. LoadCameraFile passes the text on in
  // CameraChoice, where an empty string stands for an option that was not given.
  if (!LensModelByName(value, id)) {
    error = "--camera-model needs " + ModelNames() + ", not '" + PrintableText(value) + "'";
    return false;
  }
  command.cameraModel = value;
  return true;
}

bool TakeCameraFormat(const std::string& value, CommandLine& command, std::string& error) {
  CameraFormat format = CameraFormat::kOpenCv;
  if (!CameraFormatByName(value, format)) {
    error =
        "--camera-format needs opencv, ros, colmap or kalibr, not '" + PrintableText(value) + "'";
    return false;
  }
  command.cameraFormat = value;
  return true;
}

bool TakeSaveCamera(const std::string& value, CommandLine& command, std::string& error) {
  if (value.empty()) {
    error = "--save-camera needs a file name";
    return false;
  }
  command.saveCameraPath = value;
  return true;
}

bool CalibrationFiles(const CommandLine& command, std::vector<FileUse>& files, std::string& error) {
  CameraFormat format = CameraFormat::kOpenCv;
  // Without --camera-format the file name alone must settle the format. Refusing an unknown ending
  // during the parse is what lets RunCalibrationOutputs call CameraFormatOfPath without testing
  // its result.
  if (!command.saveCameraPath.empty() && command.cameraFormat.empty() &&
      !CameraFormatOfPath(command.saveCameraPath, format)) {
    error =
        "--save-camera needs a file name ending in .yml or .yaml (OpenCV) or .txt (COLMAP), "
        "or --camera-format, not '" +
        PrintableText(command.saveCameraPath) + "'";
    return false;
  }
  // The false marks a file that is only read, so ParseCommandLine can refuse a line whose
  // --save-camera would overwrite the --camera file.
  if (!command.cameraPath.empty()) files.push_back({"--camera", command.cameraPath, false});
  if (!command.saveCameraPath.empty()) files.push_back({"--save-camera", command.saveCameraPath});
  return true;
}

}  // namespace

void AddCalibrationOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--save-camera", "FILE", OptionRole::kOutput, TakeSaveCamera,
      "write the camera in use (intrinsics, lens model, image size):\n"
      "FILE.yml or .yaml an OpenCV calibration file, FILE.txt\n"
      "COLMAP's cameras.txt; any name with --camera-format"});
  table.options.push_back({"--camera-format", "FORMAT", OptionRole::kSetting, TakeCameraFormat,
      "the format --save-camera writes: opencv, ros (camera_info),\n"
      "colmap (cameras.txt) or kalibr", "--save-camera"});
  table.options.push_back({"--camera", "FILE", OptionRole::kSetting, TakeCamera,
      "take the intrinsics, lens model and image size from a camera\n"
      "file (OpenCV YAML, XML or JSON, ROS camera_info, COLMAP\n"
      "cameras.txt or cameras.bin); the pose stays"});
  table.options.push_back({"--camera-id", "ID", OptionRole::kSetting, TakeCameraId,
      "which camera of a --camera file that holds several"});
  table.options.push_back({"--camera-model", "NAME", OptionRole::kSetting, TakeCameraModel,
      "read the --camera file's lens numbers as that lens model\n"
      "(brown4 keeps k1 k2 p1 p2 and says what it leaves out)"});
  // clang-format on
  table.checks.push_back(CalibrationFiles);
}

int LoadCameraFile(const CommandLine& command, ViewerState& state, std::FILE* err) {
  if (command.cameraPath.empty()) {
    // They choose within a file: without one they would do nothing.
    if (!command.cameraId.empty() || !command.cameraModel.empty()) {
      // When both options are given without --camera, the message names --camera-id.
      std::fprintf(err, "quorvista: %s needs --camera FILE\n",
                   command.cameraId.empty() ? "--camera-model" : "--camera-id");
      return kExitUsage;
    }
    return kExitOk;
  }
  CameraIntrinsics intrinsics;
  std::string message;
  CameraChoice choice;
  choice.id = command.cameraId;
  choice.model = command.cameraModel;
  choice.widthInUse = state.m_imageWidth;
  choice.heightInUse = state.m_imageHeight;
  // The state is still untouched if this fails: the intrinsics are read into a local and reach the
  // state only through ApplyCalibration below.
  if (!ReadCalibrationFile(command.cameraPath, choice, intrinsics, message)) {
    std::fprintf(err, "quorvista: %s\n", message.c_str());
    return kExitFileError;
  }
  // What the lens model leaves out, or what was assumed, is said, and the run goes on.
  if (!message.empty()) std::fprintf(err, "quorvista: %s\n", message.c_str());
  ApplyCalibration(state, intrinsics);
  return kExitOk;
}

int RunCalibrationOutputs(const ViewerState& state, const CommandLine& command, std::FILE* err) {
  if (command.saveCameraPath.empty()) return kExitOk;
  CameraFormat format = CameraFormat::kOpenCv;
  // An explicit format wins over the ending of the name: "cam.yml" with --camera-format colmap is
  // written as COLMAP. Either lookup succeeds here because TakeCameraFormat or CalibrationFiles
  // has already accepted the same text.
  if (command.cameraFormat.empty()) {
    CameraFormatOfPath(command.saveCameraPath, format);
  } else {
    CameraFormatByName(command.cameraFormat, format);
  }
  std::string message;
  if (!WriteCameraFile(command.saveCameraPath, format, CurrentIntrinsics(state), message)) {
    std::fprintf(err, "quorvista: %s\n", message.c_str());
    return kExitFileError;
  }
  return kExitOk;
}
