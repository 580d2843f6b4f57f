/*
 * Reads the camN entries of a Kalibr YAML map into FileCamera values and writes one camera back in
 * that form. Read collects the entries, sorts them by number and hands each to ReadCamera, which
 * finds the projection, the distortion and then the pair of both in three tables; the pair decides
 * the lens model. The public reader wraps this in a catch, so an exception from the YAML library
 * becomes a refusal. The caller's vector is replaced only once every camera has been read.
 */
#include "camera_files/kalibr_file.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "camera_files/camera_check.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

// One of Kalibr's camera models: the number of intrinsics and where fu sits among them.
struct KalibrProjection {
  const char* name;
  int count;
  int focalAt;  // index of fu; the model's own parameters come before it
  // The intrinsics as a message lists them; it does not steer the reading.
  const char* order;
};

// clang-format off
constexpr KalibrProjection kProjections[] = {
    {"pinhole", 4, 0, "fu, fv, pu, pv"},
    {"omni",    5, 1, "xi, fu, fv, pu, pv"},
    {"ds",      6, 2, "xi, alpha, fu, fv, pu, pv"},
    {"eucm",    6, 2, "alpha, beta, fu, fv, pu, pv"},
};

// A distortion model and the exact number of coefficients it takes; order is used in messages.
struct KalibrDistortion {
  const char* name;
  int count;
  const char* order;
};

constexpr KalibrDistortion kDistortions[] = {
    {"radtan",      4, "k1, k2, r1, r2"},
    {"equidistant", 4, "k1, k2, k3, k4"},
    {"fov",         1, "w"},
    {"none",        0, ""},
};

// The pairs Kalibr has, and the program's model of each.
struct KalibrPair {
  // Compared as text with the names in the two tables above, so the spellings must agree.
  const char* projection;
  const char* distortion;
  LensModelId model;
};

// A pair with none can share its model with a radtan pair: the terms it does not give stay 0 in
// params.
constexpr KalibrPair kPairs[] = {
    {"pinhole", "radtan",      LensModelId::kBrown4},
    {"pinhole", "equidistant", LensModelId::kFisheye},
    {"pinhole", "fov",         LensModelId::kFov},
    {"pinhole", "none",        LensModelId::kBrown4},
    {"omni",    "radtan",      LensModelId::kOmni},
    {"omni",    "none",        LensModelId::kOmni},
    {"ds",      "none",        LensModelId::kDoubleSphere},
    {"eucm",    "none",        LensModelId::kEucm},
};
// clang-format on

constexpr std::size_t kMaxListValues = 64;

// The conversion throws for text that is not a number; the catch turns that into false and leaves
// value as it was.
bool IsNumber(const YAML::Node& node, double& value) {
  if (!node.IsScalar()) return false;
  try {
    value = node.as<double>();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The number N of a key "camN" (N of one to nine digits); false for any other key.
bool CameraNumber(const std::string& key, long& number) {
  // "cam" and one to nine digits make 4 to 12 characters. The limit keeps the number at 999999999
  // or less, which fits even a 32-bit long.
  if (key.size() < 4 || key.size() > 12 || key.compare(0, 3, "cam") != 0) return false;
  number = 0;
  for (std::size_t i = 3; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    number = number * 10 + (key[i] - '0');
  }
  return true;
}

// One of these fields is enough to mark a camera. The map test comes first because looking up a
// key in a scalar makes yaml-cpp throw.
bool HasCameraFields(const YAML::Node& node) {
  return node.IsMap() && (node["camera_model"] || node["intrinsics"] || node["distortion_model"] ||
                          node["distortion_coeffs"]);
}

// The list field of camera, into values. Empty on success, else the reason.
std::string NumberList(const YAML::Node& camera, const char* field, std::vector<double>& values) {
  const YAML::Node list = camera[field];
  if (!list.IsSequence()) return std::string("its ") + field + " is not a list of numbers";
  // Tested before any value is converted, so an enormous list costs no work.
  if (list.size() > kMaxListValues) {
    return std::string("its ") + field + " holds " + std::to_string(list.size()) +
           " values, far more than any model takes";
  }
  values.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    double value = 0.0;
    if (!IsNumber(list[i], value)) {
      const std::string text = list[i].IsScalar() ? " (" + QuotedPiece(list[i].Scalar()) + ")" : "";
      return std::string("its ") + field + " holds a value that is not a number" + text;
    }
    values.push_back(value);
  }
  return "";
}

// The name in field (a scalar), or fallback when the field is absent. Empty on success.
std::string NameField(const YAML::Node& camera, const char* field, std::string& name) {
  const YAML::Node node = camera[field];
  // Absence is not a problem here: name keeps what the caller put there, such as "pinhole".
  if (!node) return "";
  if (!node.IsScalar()) return std::string("its ") + field + " is not a name";
  name = node.Scalar();
  return "";
}

// Reads one camera, returning an empty string on success or a reason. The result is built in out
// and copied to camera at the very end, so a failure leaves camera untouched.
std::string ReadCamera(const std::string& key, const YAML::Node& node, FileCamera& camera) {
  if (!node.IsMap()) return "it is not a map of fields";
  std::string projectionName = "pinhole";
  std::string distortionName;
  bool assumed = !node["camera_model"];
  std::string problem = NameField(node, "camera_model", projectionName);
  if (!problem.empty()) return problem;
  const KalibrProjection* projection = nullptr;
  for (const KalibrProjection& p : kProjections) {
    if (projectionName == p.name) projection = &p;
  }
  if (projection == nullptr) {
    return "its camera_model " + QuotedPiece(projectionName) +
           " is not one the program has (pinhole, omni, ds or eucm)";
  }

  std::vector<double> coeffs;
  const bool hasCoeffs = static_cast<bool>(node["distortion_coeffs"]);
  if (hasCoeffs) {
    problem = NumberList(node, "distortion_coeffs", coeffs);
    if (!problem.empty()) return problem;
  }
  if (node["distortion_model"]) {
    problem = NameField(node, "distortion_model", distortionName);
    if (!problem.empty()) return problem;
  } else {
    // Without a model name the coefficients decide: some mean radtan, none or an empty list means
    // none. Either way the model is marked as assumed.
    distortionName = coeffs.empty() ? "none" : "radtan";
    assumed = true;
  }
  const KalibrDistortion* distortion = nullptr;
  for (const KalibrDistortion& d : kDistortions) {
    if (distortionName == d.name) distortion = &d;
  }
  if (distortion == nullptr) {
    return "its distortion_model " + QuotedPiece(distortionName) +
           " is not one the program has (radtan, equidistant, fov or none)";
  }
  // Two names that are each known can still have no pair, such as ds with radtan.
  const KalibrPair* pair = nullptr;
  for (const KalibrPair& p : kPairs) {
    if (projectionName == p.projection && distortionName == p.distortion) pair = &p;
  }
  if (pair == nullptr) {
    return "its model " + projectionName + "-" + distortionName +
           " is not one of Kalibr's that the program has (pinhole-radtan, pinhole-equi, "
           "pinhole-fov, pinhole-none, omni-radtan, omni-none, ds-none, eucm-none)";
  }

  if (!node["intrinsics"]) return "it has no intrinsics";
  std::vector<double> intrinsics;
  problem = NumberList(node, "intrinsics", intrinsics);
  if (!problem.empty()) return problem;
  // This exact count makes the indexes f to f + 3 below valid: for ds, focalAt 2 plus four values
  // is 6.
  if (static_cast<int>(intrinsics.size()) != projection->count) {
    return "its intrinsics hold " + std::to_string(intrinsics.size()) + " values, not " +
           std::to_string(projection->count) + " (" + projection->name + ": " + projection->order +
           ")";
  }
  // A fifth radtan coefficient of 0 adds nothing; anything else is a term Kalibr does not have.
  if (distortion->count == 4 && std::string(distortion->name) == "radtan" && coeffs.size() == 5 &&
      coeffs[4] == 0.0) {
    coeffs.pop_back();
  }
  // True for an empty list as well, so none is accepted without coefficients.
  const bool allZero = std::all_of(coeffs.begin(), coeffs.end(), [](double v) { return v == 0.0; });
  // For none any number of zeros passes and a single nonzero value is refused; other models need
  // their exact count.
  if (distortion->count == 0 ? !allZero : static_cast<int>(coeffs.size()) != distortion->count) {
    // A missing field gets its own message; an empty list that is present falls through to the one
    // about the count.
    if (distortion->count > 0 && !hasCoeffs) return "it has no distortion_coeffs";
    return "its distortion_coeffs hold " + std::to_string(coeffs.size()) + " values, not " +
           std::to_string(distortion->count) + " (" + distortion->name +
           (distortion->count > 0 ? std::string(": ") + distortion->order : std::string()) + ")";
  }

  FileCamera out;
  out.id = key;
  // The model's own parameters come first, then fu, fv, pu, pv. For ds, f is 2: xi and alpha go to
  // params[0] and params[1], and fx is intrinsics[2].
  const int f = projection->focalAt;
  out.fx = intrinsics[f];
  out.fy = intrinsics[f + 1];
  out.cx = intrinsics[f + 2];
  out.cy = intrinsics[f + 3];
  out.model = pair->model;
  // Comes from the program's model table, not from the number of values copied below: omni with
  // none copies just xi, and its other terms keep their 0.
  out.count = LensModelInfoOf(pair->model).counts[0];
  int next = 0;
  for (int i = 0; i < f; ++i) out.params[next++] = intrinsics[i];
  // The test of count keeps zeros that were given with none from being copied in after the model's
  // own parameters.
  for (std::size_t i = 0; i < coeffs.size() && distortion->count > 0; ++i) {
    out.params[next++] = coeffs[i];
  }
  out.fileModel = projectionName + "-" + distortionName;
  out.modelAssumed = assumed;

  // Optional; without it width and height stay 0, which means the file gives no size.
  if (node["resolution"]) {
    std::vector<double> size;
    problem = NumberList(node, "resolution", size);
    if (!problem.empty()) return problem;
    if (size.size() != 2) {
      return "its resolution holds " + std::to_string(size.size()) +
             " values, not 2 (width, height)";
    }
    if (!ImageSideOf(size[0], out.width) || !ImageSideOf(size[1], out.height)) {
      return "its resolution [" + FormatDouble15(size[0]) + ", " + FormatDouble15(size[1]) +
             "] is not an image size in whole pixels";
    }
  }
  problem = CheckFileCamera(out);
  if (!problem.empty()) return problem;
  camera = out;
  return "";
}

FileVerdict Read(const YAML::Node& root, std::vector<FileCamera>& cameras, std::string& reason) {
  if (!root.IsMap()) return FileVerdict::kNotThisFormat;
  std::vector<std::pair<long, std::string>> keys;
  std::vector<YAML::Node> nodes;
  bool marked = false;
  for (YAML::const_iterator it = root.begin(); it != root.end(); ++it) {
    if (!it->first.IsScalar()) continue;
    long number = 0;
    if (!CameraNumber(it->first.Scalar(), number)) continue;
    // Noted before the limit below, so that an entry past the limit can still show that this is a
    // camera chain.
    if (HasCameraFields(it->second)) marked = true;
    // Lets in one key more than the limit, which is enough for the test after the loop to see that
    // there are too many.
    if (keys.size() > static_cast<std::size_t>(kMaxFileCameras)) continue;
    keys.emplace_back(number, it->first.Scalar());
    nodes.push_back(it->second);
  }
  // Keys named like cameras are not enough: at least one of them must hold a camera field.
  if (!marked) return FileVerdict::kNotThisFormat;
  if (keys.size() > static_cast<std::size_t>(kMaxFileCameras)) {
    reason = "it describes more than " + std::to_string(kMaxFileCameras) + " cameras";
    return FileVerdict::kRefused;
  }
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indexes so that keys and nodes stay in step. Numbers are compared before text, so cam2
  // comes before cam10, and cam01 and cam1, equal in number, are ordered by their text.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<FileCamera> read;
  for (std::size_t i : order) {
    FileCamera camera;
    const std::string problem = ReadCamera(keys[i].second, nodes[i], camera);
    if (!problem.empty()) {
      reason = CameraNamed(keys[i].second) + ": " + problem;
      return FileVerdict::kRefused;
    }
    read.push_back(camera);
  }
  cameras = std::move(read);
  return FileVerdict::kRead;
}

// %.17g with a decimal point always present, so that PyYAML reads a float.
std::string YamlDouble(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  std::string text = FormatDouble17(value);
  if (text.find('.') == std::string::npos) {
    // The point goes before the exponent: "1e+20" becomes "1.0e+20" and "3" becomes "3.0".
    const std::size_t e = text.find('e');
    text.insert(e == std::string::npos ? text.size() : e, ".0");
  }
  return text;
}

// A count of 0 gives "[]", which NumberList reads back as an empty list.
std::string YamlList(const double* values, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + YamlDouble(values[i]);
  return text + "]";
}

}  // namespace

FileVerdict ReadKalibrCameras(const YAML::Node& root, std::vector<FileCamera>& cameras,
                              std::string& reason) {
  // A node can throw while it is being read; cameras is assigned in the last step of Read, so it
  // is still unchanged here.
  try {
    return Read(root, cameras, reason);
  } catch (const std::exception& e) {
    reason = "it cannot be read as a Kalibr camera chain (" + QuotedPiece(e.what()) + ")";
    return FileVerdict::kRefused;
  }
}

// opencv is accepted with four terms, which are then the same as radtan's. omni's 5 are xi and
// four radtan terms; the 2 of ds and eucm are their own parameters.
bool KalibrCanHold(LensModelId model, int count) {
  switch (model) {
    case LensModelId::kBrown4:
    case LensModelId::kOpenCV:
    case LensModelId::kFisheye:
      return count == 4;
    case LensModelId::kOmni:
      return count == 5;
    case LensModelId::kDoubleSphere:
    case LensModelId::kEucm:
      return count == 2;
    case LensModelId::kFov:
      return count == 1;
  }
  return false;
}

// Returns an empty string for a camera that KalibrCanHold turns down, so the switch below can rely
// on count. The camera is written as cam0 whatever its id.
std::string FormatKalibrCamchain(const FileCamera& camera) {
  if (!KalibrCanHold(camera.model, camera.count)) return "";
  const char* projection = "pinhole";
  const char* distortion = "none";
  // Room for the longest list, two parameters of the model and the four of the pinhole part.
  double intrinsics[6] = {};
  int intrinsicCount = 0;
  const double* coeffs = camera.params;
  int coeffCount = 0;
  switch (camera.model) {
    case LensModelId::kBrown4:
    case LensModelId::kOpenCV:
      distortion = "radtan";
      coeffCount = 4;
      break;
    case LensModelId::kFisheye:
      distortion = "equidistant";
      coeffCount = 4;
      break;
    case LensModelId::kFov:
      distortion = "fov";
      coeffCount = 1;
      break;
    case LensModelId::kOmni:
      projection = "omni";
      distortion = "radtan";
      intrinsics[intrinsicCount++] = camera.params[0];
      // params[0] is xi, which belongs to the intrinsics, so the distortion terms start at
      // params[1]. They are written as radtan even when all are 0.
      coeffs = camera.params + 1;
      coeffCount = 4;
      break;
    case LensModelId::kDoubleSphere:
    case LensModelId::kEucm:
      projection = camera.model == LensModelId::kDoubleSphere ? "ds" : "eucm";
      // Both models keep distortion none and no coefficients, and ReadCamera accepts the empty
      // list that results.
      intrinsics[intrinsicCount++] = camera.params[0];
      intrinsics[intrinsicCount++] = camera.params[1];
      break;
  }
  // Must follow the switch, because the reader expects the model's own parameters before the focal
  // lengths.
  intrinsics[intrinsicCount++] = camera.fx;
  intrinsics[intrinsicCount++] = camera.fy;
  intrinsics[intrinsicCount++] = camera.cx;
  intrinsics[intrinsicCount++] = camera.cy;
  std::string text = "cam0:\n";
  text += std::string("  camera_model: ") + projection + "\n";
  text += "  intrinsics: " + YamlList(intrinsics, intrinsicCount) + "\n";
  text += std::string("  distortion_model: ") + distortion + "\n";
  text += "  distortion_coeffs: " + YamlList(coeffs, coeffCount) + "\n";
  // Left out unless both sides are known, since a 0 means that no size was given.
  if (camera.width > 0 && camera.height > 0) {
    text += "  resolution: [" + std::to_string(camera.width) + ", " +
            std::to_string(camera.height) + "]\n";
  }
  return text;
}
