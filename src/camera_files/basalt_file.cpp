/*
 * Turns a parsed calibration tree into camera records, handing over the full list or nothing. The
 * public function runs Read inside a catch. Read first decides whether the document belongs to
 * this format, then checks the list as a whole, then gives each entry to ReadCamera, which finds
 * its type in kTypes and picks the numbers out by name. The first problem met ends the read and
 * goes back through reason.
 */
#include "camera_files/basalt_file.h"

#include <exception>
#include <utility>

#include "camera_files/camera_check.h"
#include "camera_files/json_fields.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

// A name's position in fields is its index in params: for ds, xi goes to params[0] and alpha to
// params[1]. Reordering a row therefore moves values to other parameters.
struct BasaltType {
  const char* name;
  LensModelId model;
  const char* fields[9];  // the fields after fx fy cx cy, in the model's parameter order
  // Must match the names listed, because the unused entries of fields are null and ReadCamera
  // would use one as a key.
  int count;              // of fields
};

// clang-format off
const BasaltType kTypes[] = {
    {"pinhole",         LensModelId::kBrown4,       {},                                  0},
    {"kb4",             LensModelId::kFisheye,      {"k1", "k2", "k3", "k4"},            4},
    {"ds",              LensModelId::kDoubleSphere, {"xi", "alpha"},                     2},
    {"eucm",            LensModelId::kEucm,         {"alpha", "beta"},                   2},
    {"ucm",             LensModelId::kEucm,         {"alpha"},                           1},
    {"fov",             LensModelId::kFov,          {"w"},                               1},
    {"pinhole-radtan8", LensModelId::kOpenCV,
     {"k1", "k2", "p1", "p2", "k3", "k4", "k5", "k6"}, 8},
};
// clang-format on

std::string ReadCamera(const nlohmann::json& entry, FileCamera& camera) {
  if (!entry.is_object()) return "it is not an object with camera_type and intrinsics";
  std::string type;
  switch (JsonString(entry, "camera_type", type)) {
    case JsonField::kAbsent:
      return "it has no camera_type";
    case JsonField::kWrong:
      return "its camera_type is not a name";
    case JsonField::kFound:
      break;
  }
  const BasaltType* found = nullptr;
  for (const BasaltType& t : kTypes) {
    if (type == t.name) found = &t;
  }
  if (found == nullptr) {
    return "its camera_type " + QuotedPiece(type) +
           " is not one the program has (pinhole, kb4, ds, eucm, ucm, fov or pinhole-radtan8)";
  }
  if (!JsonHas(entry, "intrinsics")) return "it has no intrinsics";
  const nlohmann::json& values = entry.at("intrinsics");
  if (!values.is_object()) return "its intrinsics are not an object of named values";
  // Filled apart from camera, so a field missing halfway leaves the caller's record as it was.
  FileCamera out;
  double* targets[4] = {&out.fx, &out.fy, &out.cx, &out.cy};
  const char* names[4] = {"fx", "fy", "cx", "cy"};
  // For kb4 this runs 8 times: i = 3 reads cy, i = 4 puts k1 in params[0], i = 7 puts k4 in
  // params[3]. Names outside the row, such as rpmax, are not looked up and cause no refusal.
  for (int i = 0; i < 4 + found->count; ++i) {
    const char* name = i < 4 ? names[i] : found->fields[i - 4];
    double value = 0.0;
    switch (JsonNumber(values, name, value)) {
      case JsonField::kAbsent:
        return std::string("its intrinsics have no ") + name + " (" + type + ")";
      case JsonField::kWrong:
        return std::string("its intrinsic ") + name + " is not a number";
      case JsonField::kFound:
        break;
    }
    if (i < 4) {
      *targets[i] = value;
    } else {
      out.params[i - 4] = value;
    }
  }
  out.model = found->model;
  // The model's count, not the number of fields read: pinhole reads none and ucm reads one.
  out.count = found->model == LensModelId::kOpenCV ? 8 : LensModelInfoOf(found->model).counts[0];
  // The ucm row fills only params[0]; beta sits at index 1, as in the eucm row.
  if (type == "ucm") out.params[1] = 1.0;
  out.fileModel = type;
  // Overwrites the whole record, so Read must set the size and the id after this call.
  camera = out;
  return "";
}

FileVerdict Read(const nlohmann::json& root, std::vector<FileCamera>& cameras,
                 std::string& reason) {
  // kNotThisFormat lets AskReaders try the next reader. Once value0 has intrinsics the document is
  // claimed, and every later problem is a refusal with a reason.
  if (!root.is_object() || !JsonHas(root, "value0")) return FileVerdict::kNotThisFormat;
  const nlohmann::json& calibration = root.at("value0");
  if (!calibration.is_object() || !JsonHas(calibration, "intrinsics")) {
    return FileVerdict::kNotThisFormat;
  }
  const nlohmann::json& intrinsics = calibration.at("intrinsics");
  if (!intrinsics.is_array()) {
    reason = "its intrinsics are not a list of cameras";
    return FileVerdict::kRefused;
  }
  if (intrinsics.empty()) {
    reason = "its list of cameras (intrinsics) is empty";
    return FileVerdict::kRefused;
  }
  if (intrinsics.size() > static_cast<std::size_t>(kMaxFileCameras)) {
    reason = "it describes " + std::to_string(intrinsics.size()) + " cameras, more than " +
             std::to_string(kMaxFileCameras);
    return FileVerdict::kRefused;
  }
  // Stays null when the file has no resolution; the size checks are then skipped.
  const nlohmann::json* sizes = nullptr;
  if (JsonHas(calibration, "resolution")) {
    sizes = &calibration.at("resolution");
    // Equal lengths keep (*sizes)[i] in range below, since nlohmann's const operator[] does not
    // check the index.
    if (!sizes->is_array() || sizes->size() != intrinsics.size()) {
      reason = "its resolution is not a list of one [width, height] per camera (" +
               std::to_string(intrinsics.size()) + " cameras)";
      return FileVerdict::kRefused;
    }
  }
  std::vector<FileCamera> read;
  for (std::size_t i = 0; i < intrinsics.size(); ++i) {
    const std::string id = std::to_string(i);
    FileCamera camera;
    std::string problem = ReadCamera(intrinsics[i], camera);
    if (problem.empty() && sizes != nullptr) {
      const nlohmann::json& size = (*sizes)[i];
      if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number()) {
        problem = "its resolution is not [width, height]";
      } else if (!ImageSideOf(size[0].get<double>(), camera.width) ||
                 !ImageSideOf(size[1].get<double>(), camera.height)) {
        problem = "its resolution [" + FormatDouble15(size[0].get<double>()) + ", " +
                  FormatDouble15(size[1].get<double>()) + "] is not an image size in whole pixels";
      }
    }
    // Runs with or without a resolution, but not over an earlier problem, whose message is kept.
    if (problem.empty()) problem = CheckFileCamera(camera);
    if (!problem.empty()) {
      reason = CameraNamed(id) + ": " + problem;
      return FileVerdict::kRefused;
    }
    camera.id = id;
    read.push_back(camera);
  }
  // The caller's list changes only here, after the last camera has passed.
  cameras = std::move(read);
  return FileVerdict::kRead;
}

}  // namespace

FileVerdict ReadBasaltCameras(const nlohmann::json& root, std::vector<FileCamera>& cameras,
                              std::string& reason) {
  // Exceptions from the JSON access become a refusal, with cameras still unchanged.
  try {
    return Read(root, cameras, reason);
  } catch (const std::exception& e) {
    reason = "it cannot be read as a Basalt calibration (" + QuotedPiece(e.what()) + ")";
    return FileVerdict::kRefused;
  }
}
