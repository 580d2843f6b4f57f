/*
 * Turns a parsed transforms.json into the program's cameras, either one from the top-level fields
 * or one for each distinct lens found among the frames. Fields are first gathered into a plain
 * record of present values, which is then resolved into focal lengths, centre, lens model and
 * terms. Frames are walked twice: the first pass checks their fields and learns whether they hold
 * camera data, the second lays each frame's fields over the top level's and drops repeats.
 * Problems travel upward as text, empty meaning success, and become a refusal with a reason. The
 * caller's list is replaced only after everything has passed.
 */
#include "camera_files/ngp_file.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

#include "camera_files/camera_check.h"
#include "camera_files/json_fields.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The numeric fields, in the order of Values::number.
// clang-format off
enum NumberKey { kFlX, kFlY, kFovX, kFovY, kAngleX, kAngleY, kCx, kCy, kW, kH,
                 kK1, kK2, kK3, kK4, kP1, kP2, kNumberKeys };
// Must stay in step with NumberKey, since an enumerator is the index of its field's name here and
// of its value in Values. A new field goes before kNumberKeys, which sizes the arrays.
const char* const kNumberNames[kNumberKeys] = {
    "fl_x", "fl_y", "x_fov", "y_fov", "camera_angle_x", "camera_angle_y", "cx", "cy", "w", "h",
    "k1", "k2", "k3", "k4", "p1", "p2"};
// clang-format on

// The intrinsic fields of one object, each present or not.
struct Values {
  // An absent field keeps the number 0, which Resolve relies on for lens terms. Where absent and 0
  // must differ, as for focal lengths, centre and size, has is asked instead.
  bool has[kNumberKeys] = {};
  double number[kNumberKeys] = {};
  bool hasModel = false;
  std::string model;
  bool hasFisheye = false;
  bool fisheye = false;
};

// Collects object's fields over values. True when it holds any; false with problem set when one
// is of the wrong kind.
bool Collect(const nlohmann::json& object, Values& values, bool& any, std::string& problem) {
  // any is separate from the return value: an object with none of these fields is well formed, so
  // it gives true with any false. Fields that are absent leave values alone, which lets a frame be
  // collected over a copy of the top level.
  any = false;
  for (int k = 0; k < kNumberKeys; ++k) {
    double value = 0.0;
    switch (JsonNumber(object, kNumberNames[k], value)) {
      case JsonField::kAbsent:
        break;
      case JsonField::kWrong:
        problem = std::string("its ") + kNumberNames[k] + " is not a number";
        return false;
      case JsonField::kFound:
        values.has[k] = true;
        values.number[k] = value;
        any = true;
        break;
    }
  }
  switch (JsonString(object, "camera_model", values.model)) {
    case JsonField::kAbsent:
      break;
    case JsonField::kWrong:
      problem = "its camera_model is not a name";
      return false;
    case JsonField::kFound:
      values.hasModel = true;
      any = true;
      break;
  }
  if (JsonHas(object, "is_fisheye")) {
    const nlohmann::json& flag = object.at("is_fisheye");
    if (flag.is_boolean()) {
      values.fisheye = flag.get<bool>();
    } else if (flag.is_number()) {
      // A numeric flag counts as true unless it is 0, so 1 and true mean the same.
      values.fisheye = flag.get<double>() != 0.0;
    } else {
      problem = "its is_fisheye is not true or false";
      return false;
    }
    values.hasFisheye = true;
    any = true;
  }
  return true;
}

// The focal length along one axis (x: kFovX, kFlX, kAngleX with kW), or 0 when the file gives
// none. Empty on success, else the reason.
std::string Focal(const Values& v, int fov, int fl, int angle, int side, double& focal) {
  focal = 0.0;
  // The order is field of view, then focal length, then angle. The angle is looked at only when
  // there is no focal length, so a file giving both fl_x and camera_angle_x uses fl_x and needs no
  // width for it.
  if (v.has[fov] || (!v.has[fl] && v.has[angle])) {
    const int used = v.has[fov] ? fov : angle;
    if (!v.has[side]) {
      return std::string("its ") + kNumberNames[used] +
             " gives the focal length only with the image size " + kNumberNames[side] +
             ", which it does not give";
    }
    // Only the fov fields are in degrees. With x_fov 90 and w 1920 the half angle is 45 degrees,
    // its tangent 1, and the focal length 960 pixels.
    const double radians = used == fov ? v.number[fov] * kPi / 180.0 : v.number[angle];
    focal = 0.5 * v.number[side] / std::tan(0.5 * radians);
  } else if (v.has[fl]) {
    focal = v.number[fl];
  }
  return "";
}

const char* const kPerspectiveModels[] = {"OPENCV", "PINHOLE", "SIMPLE_PINHOLE", "SIMPLE_RADIAL",
                                          "RADIAL"};

// Builds the result in out and copies it to camera only once every check has passed, so a returned
// reason leaves camera as it was.
std::string Resolve(const Values& v, FileCamera& camera) {
  FileCamera out;
  // Both sides or neither: the size check below tests only for w before it reads h as well.
  if (v.has[kW] != v.has[kH]) {
    return std::string("it gives the image ") +
           (v.has[kW] ? "width w but not its height h" : "height h but not its width w");
  }
  if (v.has[kW] &&
      (!ImageSideOf(v.number[kW], out.width) || !ImageSideOf(v.number[kH], out.height))) {
    return "its image size " + FormatDouble15(v.number[kW]) + " x " + FormatDouble15(v.number[kH]) +
           " (w x h) is not one in whole pixels";
  }
  std::string problem = Focal(v, kFovX, kFlX, kAngleX, kW, out.fx);
  if (problem.empty()) problem = Focal(v, kFovY, kFlY, kAngleY, kH, out.fy);
  if (!problem.empty()) return problem;
  // Presence decides here, not the value of the focal length, so an explicit 0 on one axis is not
  // replaced by the other axis.
  const bool hasX = v.has[kFovX] || v.has[kFlX] || v.has[kAngleX];
  const bool hasY = v.has[kFovY] || v.has[kFlY] || v.has[kAngleY];
  if (!hasX && !hasY) return "it gives no focal length (fl_x, camera_angle_x or x_fov)";
  if (!hasX) out.fx = out.fy;
  if (!hasY) out.fy = out.fx;
  const int centre[2] = {kCx, kCy};
  const int side[2] = {kW, kH};
  double* target[2] = {&out.cx, &out.cy};
  // Both branches shift by half a pixel to the program's origin. With w 1920, a given cx of 960
  // and a missing cx both end as 959.5.
  for (int i = 0; i < 2; ++i) {
    if (v.has[centre[i]]) {
      *target[i] = v.number[centre[i]] - 0.5;
    } else if (v.has[side[i]]) {
      *target[i] = 0.5 * v.number[side[i]] - 0.5;
    } else {
      return std::string("it gives neither ") + kNumberNames[centre[i]] + " nor the image size " +
             kNumberNames[side[i]];
    }
  }

  const double k1 = v.number[kK1], k2 = v.number[kK2], k3 = v.number[kK3], k4 = v.number[kK4];
  const double p1 = v.number[kP1], p2 = v.number[kP2];
  bool fisheye = v.hasFisheye && v.fisheye;
  if (v.hasModel) {
    out.fileModel = v.model;
    // A camera_model overrides is_fisheye entirely: OPENCV together with is_fisheye true is read
    // as a perspective lens.
    fisheye = v.model == "OPENCV_FISHEYE";
    bool perspective = false;
    for (const char* name : kPerspectiveModels) perspective = perspective || v.model == name;
    if (!fisheye && !perspective) {
      return "its camera_model " + QuotedPiece(v.model) +
             " is not one the program has (OPENCV, OPENCV_FISHEYE, PINHOLE, SIMPLE_PINHOLE, "
             "SIMPLE_RADIAL or RADIAL)";
    }
  } else if (fisheye) {
    out.fileModel = "is_fisheye";
  } else {
    // An is_fisheye of false without a camera_model also arrives here, and so is marked as assumed
    // too.
    out.fileModel = "OPENCV";
    out.modelAssumed = true;
  }
  if (fisheye) {
    // Terms the file leaves out are 0, so this refuses only values that would otherwise be
    // silently lost.
    if (p1 != 0.0 || p2 != 0.0) {
      return "its p1, p2 (" + FormatDouble15(p1) + ", " + FormatDouble15(p2) +
             ") are not terms of the fisheye lens (k1 k2 k3 k4)";
    }
    out.model = LensModelId::kFisheye;
    out.count = 4;
    const double terms[4] = {k1, k2, k3, k4};
    for (int i = 0; i < 4; ++i) out.params[i] = terms[i];
  } else {
    if (k4 != 0.0) {
      return "its k4 (" + FormatDouble15(k4) +
             "), an r^8 term of the radial polynomial, is not one the program's models have";
    }
    // k3 comes last so that the first four terms are the same for both models. A k3 of 0 copies
    // only k1 k2 p1 p2 as brown4; any other value copies all five.
    const double terms[5] = {k1, k2, p1, p2, k3};
    out.model = k3 != 0.0 ? LensModelId::kOpenCV : LensModelId::kBrown4;
    out.count = k3 != 0.0 ? 5 : 4;
    for (int i = 0; i < out.count; ++i) out.params[i] = terms[i];
  }
  problem = CheckFileCamera(out);
  if (!problem.empty()) return problem;
  camera = out;
  return "";
}

// Compares exactly, with no tolerance. The id is left out because frames of different pictures are
// meant to merge, while fileModel counts, so PINHOLE and OPENCV with equal numbers stay two
// cameras.
bool SameCamera(const FileCamera& a, const FileCamera& b) {
  if (a.fx != b.fx || a.fy != b.fy || a.cx != b.cx || a.cy != b.cy || a.model != b.model ||
      a.count != b.count || a.width != b.width || a.height != b.height ||
      a.fileModel != b.fileModel) {
    return false;
  }
  for (int i = 0; i < kMaxLensParameters; ++i) {
    if (a.params[i] != b.params[i]) return false;
  }
  return true;
}

// Looks only for the presence of keys, not their kind, so a file with a malformed fl_x is still
// claimed and then refused with a reason. Without a top-level focal field, only the first frame is
// examined, and an empty frames list is not enough.
bool IsNgp(const nlohmann::json& root) {
  if (!root.is_object()) return false;
  for (const char* key : {"fl_x", "fl_y", "camera_angle_x", "camera_angle_y", "x_fov", "y_fov"}) {
    if (JsonHas(root, key)) return true;
  }
  if (!JsonHas(root, "frames")) return false;
  const nlohmann::json& frames = root.at("frames");
  return frames.is_array() && !frames.empty() && frames[0].is_object() &&
         (JsonHas(frames[0], "file_path") || JsonHas(frames[0], "transform_matrix"));
}

FileVerdict Read(const nlohmann::json& root, std::vector<FileCamera>& cameras,
                 std::string& reason) {
  if (!IsNgp(root)) return FileVerdict::kNotThisFormat;
  Values top;
  bool any = false;
  std::string problem;
  if (!Collect(root, top, any, problem)) {
    reason = problem;
    return FileVerdict::kRefused;
  }
  const nlohmann::json* frames = nullptr;
  if (JsonHas(root, "frames")) {
    frames = &root.at("frames");
    if (!frames->is_array()) {
      reason = "its frames are not a list";
      return FileVerdict::kRefused;
    }
    if (frames->size() > kMaxNgpFrames) {
      reason = "it has " + std::to_string(frames->size()) + " frames, more than " +
               std::to_string(kMaxNgpFrames);
      return FileVerdict::kRefused;
    }
  }
  // A frame's own fields make each frame a camera; otherwise the top level is the one camera.
  bool perFrame = false;
  // This pass covers all frames before any camera is built. A single frame with its own field
  // makes every frame a candidate camera; frames without fields then resolve to the top level's
  // values.
  for (std::size_t i = 0; frames != nullptr && i < frames->size(); ++i) {
    const nlohmann::json& frame = (*frames)[i];
    if (!frame.is_object()) {
      reason = "frame " + std::to_string(i) + " is not an object";
      return FileVerdict::kRefused;
    }
    Values values;
    bool own = false;
    if (!Collect(frame, values, own, problem)) {
      reason = "frame " + std::to_string(i) + ": " + problem;
      return FileVerdict::kRefused;
    }
    perFrame = perFrame || own;
  }
  std::vector<FileCamera> read;
  if (!perFrame) {
    FileCamera camera;
    problem = Resolve(top, camera);
    if (!problem.empty()) {
      reason = problem;
      return FileVerdict::kRefused;
    }
    read.push_back(camera);
  }
  // perFrame can be true only if the loop above ran, so frames is not null here.
  for (std::size_t i = 0; perFrame && i < frames->size(); ++i) {
    const nlohmann::json& frame = (*frames)[i];
    std::string id = "frame " + std::to_string(i);
    std::string path;
    if (JsonString(frame, "file_path", path) == JsonField::kFound) id = path;
    // The merge happens before the order of precedence in Focal applies: a top-level x_fov still
    // wins over a frame's fl_x.
    Values values = top;
    bool own = false;
    // The result needs no check, as the first pass has already accepted the same fields of this
    // frame.
    Collect(frame, values, own, problem);
    FileCamera camera;
    problem = Resolve(values, camera);
    if (!problem.empty()) {
      reason = CameraNamed(id) + ": " + problem;
      return FileVerdict::kRefused;
    }
    bool seen = false;
    for (const FileCamera& other : read) seen = seen || SameCamera(other, camera);
    if (seen) continue;
    // Tested after the search for an equal camera, so thousands of frames sharing a few lenses do
    // not reach the limit; only a further distinct one does.
    if (read.size() == static_cast<std::size_t>(kMaxFileCameras)) {
      reason = "its frames describe more than " + std::to_string(kMaxFileCameras) + " cameras";
      return FileVerdict::kRefused;
    }
    camera.id = id;
    read.push_back(camera);
  }
  cameras = std::move(read);
  return FileVerdict::kRead;
}

}  // namespace

// Exceptions derived from std::exception, such as those of the JSON library, end as a refusal.
// cameras is still untouched then, because Read assigns it in its last step.
FileVerdict ReadNgpCameras(const nlohmann::json& root, std::vector<FileCamera>& cameras,
                           std::string& reason) {
  try {
    return Read(root, cameras, reason);
  } catch (const std::exception& e) {
    reason = "it cannot be read as a transforms.json (" + QuotedPiece(e.what()) + ")";
    return FileVerdict::kRefused;
  }
}
