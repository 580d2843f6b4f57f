/*
 * Turns the settings tree that FileStorage parsed into one or two FileCamera values, or says why
 * it cannot. ReadOrbSlam3Cameras guards Read against exceptions; Read decides whether the tree
 * belongs to this format, settles the type, the field prefixes and the shared image size, then
 * calls ReadCamera once for each prefix. Problems travel upward as text, where an empty string
 * means success. The caller's list is replaced only after each camera has been read and has passed
 * CheckFileCamera.
 */
#include "camera_files/orbslam3_file.h"

#include <exception>
#include <utility>

#include "camera_files/camera_check.h"
#include "camera_files/file_node_fields.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

// The number of field, required. Empty on success, else the reason.
std::string Required(const cv::FileNode& root, const std::string& field, double& value) {
  switch (NodeNumber(root, field, value)) {
    case NodeField::kAbsent:
      return "the field '" + field + "' is missing";
    case NodeField::kWrong:
      return "the field '" + field + "' is not a number";
    case NodeField::kFound:
      break;
  }
  return "";
}

// The prefix carries its dot, so "Camera1." and "fx" look up "Camera1.fx". Values gather in out
// and reach camera only on success. A Rectified type matches neither branch below, so it keeps the
// model and terms a new FileCamera starts with.
std::string ReadCamera(const cv::FileNode& root, const std::string& prefix, const std::string& type,
                       FileCamera& camera) {
  FileCamera out;
  std::string problem;
  const char* names[4] = {"fx", "fy", "cx", "cy"};
  double* targets[4] = {&out.fx, &out.fy, &out.cx, &out.cy};
  for (int i = 0; i < 4; ++i) {
    problem = Required(root, prefix + names[i], *targets[i]);
    if (!problem.empty()) return problem;
  }
  out.fileModel = type;
  if (type == "KannalaBrandt8") {
    out.model = LensModelId::kFisheye;
    const char* terms[4] = {"k1", "k2", "k3", "k4"};
    for (int i = 0; i < 4; ++i) {
      problem = Required(root, prefix + terms[i], out.params[i]);
      if (!problem.empty()) return problem;
    }
  } else if (type == "PinHole") {
    double k1 = 0.0;
    // Only the presence of k1 switches distortion on: without it, k2, p1 and p2 are not looked at.
    // A k1 of the wrong kind also enters here, so that Required can report it.
    if (NodeNumber(root, prefix + "k1", k1) != NodeField::kAbsent) {
      const char* terms[5] = {"k1", "k2", "p1", "p2", "k3"};
      for (int i = 0; i < 4; ++i) {
        problem = Required(root, prefix + terms[i], out.params[i]);
        if (!problem.empty()) return problem;
      }
      double k3 = 0.0;
      // A k3 that is there but not a number must refuse the file, hence the second look-up through
      // Required. With k3 = 0.01 the camera becomes kOpenCV with five terms and params[4] = 0.01;
      // with k3 = 0 the model stays as it was.
      if (NodeNumber(root, prefix + "k3", k3) != NodeField::kAbsent) {
        problem = Required(root, prefix + "k3", k3);
        if (!problem.empty()) return problem;
        if (k3 != 0.0) {
          out.model = LensModelId::kOpenCV;
          out.count = 5;
          out.params[4] = k3;
        }
      }
    }
  }
  camera = out;
  return "";
}

FileVerdict Read(const cv::FileNode& root, std::vector<FileCamera>& cameras, std::string& reason) {
  if (!root.isMap()) return FileVerdict::kNotThisFormat;
  const bool hasType = !NodeAt(root, "Camera.type").empty();
  const bool newLayout = !NodeAt(root, "Camera1.fx").empty();
  const bool oldLayout = !NodeAt(root, "Camera.fx").empty();
  // Any one of the three keys claims the file. From here on a problem is a refusal with a reason,
  // no longer kNotThisFormat.
  if (!hasType && !newLayout && !oldLayout) return FileVerdict::kNotThisFormat;

  std::string type = "PinHole";
  bool assumed = true;
  switch (NodeString(root, "Camera.type", type)) {
    case NodeField::kAbsent:
      break;
    case NodeField::kWrong:
      reason = "the field 'Camera.type' is not a name";
      return FileVerdict::kRefused;
    case NodeField::kFound:
      assumed = false;
      break;
  }
  if (type != "PinHole" && type != "Rectified" && type != "KannalaBrandt8") {
    reason = "its Camera.type " + QuotedPiece(type) +
             " is not one the program has (PinHole, Rectified or KannalaBrandt8)";
    return FileVerdict::kRefused;
  }
  // Reached only when Camera.type is there without either fx, so the message names the newer
  // layout's field.
  if (!newLayout && !oldLayout) {
    reason = "the field 'Camera1.fx' is missing";
    return FileVerdict::kRefused;
  }
  // When both layouts are present, Camera1 wins. Each prefix must end in a dot, because the error
  // path below cuts off the last character to get the camera's name.
  std::vector<std::string> prefixes = {newLayout ? "Camera1." : "Camera."};
  if (!NodeAt(root, "Camera2.fx").empty()) prefixes.push_back("Camera2.");

  int width = 0;
  int height = 0;
  double size[2] = {0.0, 0.0};
  const char* sizeFields[2] = {"Camera.width", "Camera.height"};
  int sizes = 0;
  bool found[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    switch (NodeNumber(root, sizeFields[i], size[i])) {
      case NodeField::kAbsent:
        break;
      case NodeField::kWrong:
        reason = std::string("the field '") + sizeFields[i] + "' is not a number";
        return FileVerdict::kRefused;
      case NodeField::kFound:
        found[i] = true;
        ++sizes;
        break;
    }
  }
  // The size is optional, but only as a pair: with neither field, width and height stay 0. If only
  // the width was found, found[0] picks index 1 and the message names Camera.height.
  if (sizes == 1) {
    reason = std::string("the field '") + sizeFields[found[0] ? 1 : 0] + "' is missing";
    return FileVerdict::kRefused;
  }
  if (sizes == 2 && (!ImageSideOf(size[0], width) || !ImageSideOf(size[1], height))) {
    reason = "its image size " + FormatDouble15(size[0]) + " x " + FormatDouble15(size[1]) +
             " (Camera.width x Camera.height) is not one in whole pixels";
    return FileVerdict::kRefused;
  }

  std::vector<FileCamera> read;
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const std::string id = prefixes.size() > 1 ? (i == 0 ? "Camera1" : "Camera2") : "";
    FileCamera camera;
    std::string problem = ReadCamera(root, prefixes[i], type, camera);
    if (problem.empty()) problem = CheckFileCamera(camera);
    if (!problem.empty()) {
      const std::string named = prefixes[i].substr(0, prefixes[i].size() - 1);
      // The ten characters compared are "the field ", the start of messages that already hold the
      // full name, such as 'Camera2.fx'. Other problems get the camera's name in front.
      reason =
          problem.compare(0, 10, "the field ") == 0 ? problem : CameraNamed(named) + ": " + problem;
      return FileVerdict::kRefused;
    }
    camera.id = id;
    camera.width = width;
    camera.height = height;
    camera.modelAssumed = assumed;
    read.push_back(camera);
  }
  // A fault in the second camera refuses the whole file, so a stereo pair is never handed over as
  // its first camera alone.
  cameras = std::move(read);
  return FileVerdict::kRead;
}

}  // namespace

FileVerdict ReadOrbSlam3Cameras(const cv::FileNode& root, std::vector<FileCamera>& cameras,
                                std::string& reason) {
  try {
    return Read(root, cameras, reason);
  } catch (const std::exception& e) {
    reason = "it cannot be read as ORB-SLAM3 settings (" + QuotedPiece(e.what()) + ")";
    return FileVerdict::kRefused;
  }
}
