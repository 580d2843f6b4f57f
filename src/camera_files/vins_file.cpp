/*
 * Reads a camodocal camera file, as parsed by FileStorage, into one FileCamera. ReadVinsCameras
 * turns exceptions into a refusal; Read recognises the format, picks the lens model from
 * model_type and describes that model's fields in a table. ReadFields walks the table and has
 * Required fetch each number from its group straight into the camera. The image size and
 * CheckFileCamera come last, and the caller's list is replaced only once they have passed.
 */
#include "camera_files/vins_file.h"

#include <cctype>
#include <exception>

#include "camera_files/camera_check.h"
#include "camera_files/file_node_fields.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

// Lets model names match in any letter case. The cast to unsigned char is needed because toupper
// is undefined for negative values other than EOF, which a plain char may hold.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The number at group.field (group a map of the top level). Empty on success, else the reason.
std::string Required(const cv::FileNode& root, const char* group, const char* field,
                     double& value) {
  const std::string name = std::string(group) + "." + field;
  const cv::FileNode map = NodeAt(root, group);
  // Three faults are told apart: the group is missing, the group is not a map, or the field inside
  // it is missing or no number. The last kind is reported with its full name, such as
  // 'projection_parameters.fx'.
  if (map.empty() || map.isNone()) return std::string("the field '") + group + "' is missing";
  if (!map.isMap()) return std::string("the field '") + group + "' is not a map of values";
  switch (NodeNumber(map, field, value)) {
    case NodeField::kAbsent:
      return "the field '" + name + "' is missing";
    case NodeField::kWrong:
      return "the field '" + name + "' is not a number";
    case NodeField::kFound:
      break;
  }
  return "";
}

// One row of a model's table: where the number stands in the file and where it goes. target points
// into the camera being built, which must outlive the table.
struct Field {
  const char* group;
  const char* name;
  double* target;
};

// Stops at the first problem, so the table's order decides which fault is reported. Targets before
// it are already written, which does no harm because Read drops its camera on failure. count must
// equal the number of rows in the table.
std::string ReadFields(const cv::FileNode& root, const Field* fields, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string problem = Required(root, fields[i].group, fields[i].name, *fields[i].target);
    if (!problem.empty()) return problem;
  }
  return "";
}

FileVerdict Read(const cv::FileNode& root, std::vector<FileCamera>& cameras, std::string& reason) {
  if (!root.isMap()) return FileVerdict::kNotThisFormat;
  // model_type is a common name: it marks a camodocal file only with one of camodocal's models.
  std::string named;
  // SCARAMUZZA is in this list though no branch below reads it: such a file is recognised here and
  // then refused by name, instead of being reported as some other format.
  const bool camodocalModel = NodeString(root, "model_type", named) == NodeField::kFound &&
                              (Upper(named) == "PINHOLE" || Upper(named) == "KANNALA_BRANDT" ||
                               Upper(named) == "MEI" || Upper(named) == "SCARAMUZZA");
  if (!camodocalModel && !NodeAt(root, "projection_parameters").isMap()) {
    return FileVerdict::kNotThisFormat;
  }

  FileCamera camera;
  // MEI stands when the file has projection_parameters but no model_type, and modelAssumed stays
  // true to record that. A model_type that is found clears the flag.
  std::string model = "MEI";
  camera.modelAssumed = true;
  switch (NodeString(root, "model_type", model)) {
    case NodeField::kAbsent:
      break;
    case NodeField::kWrong:
      reason = "the field 'model_type' is not a name";
      return FileVerdict::kRefused;
    case NodeField::kFound:
      camera.modelAssumed = false;
      break;
  }
  camera.fileModel = model;
  std::string name;
  // The name is optional: if it is absent or not a string, the camera keeps its initial id and
  // reading goes on.
  if (NodeString(root, "camera_name", name) == NodeField::kFound) camera.id = name;

  std::string problem;
  const std::string upper = Upper(model);
  if (upper == "PINHOLE") {
    const Field fields[] = {
        {"distortion_parameters", "k1", &camera.params[0]},
        {"distortion_parameters", "k2", &camera.params[1]},
        {"distortion_parameters", "p1", &camera.params[2]},
        {"distortion_parameters", "p2", &camera.params[3]},
        {"projection_parameters", "fx", &camera.fx},
        {"projection_parameters", "fy", &camera.fy},
        {"projection_parameters", "cx", &camera.cx},
        {"projection_parameters", "cy", &camera.cy},
    };
    camera.model = LensModelId::kBrown4;
    problem = ReadFields(root, fields, 8);
  } else if (upper == "KANNALA_BRANDT") {
    // camodocal numbers its terms from k2, because the factor of theta itself is fixed at 1. Its
    // k2 to k5 therefore land in params[0] to params[3], the places of the fisheye's k1 to k4. mu
    // and mv are the focal lengths, u0 and v0 the principal point.
    const Field fields[] = {
        {"projection_parameters", "k2", &camera.params[0]},
        {"projection_parameters", "k3", &camera.params[1]},
        {"projection_parameters", "k4", &camera.params[2]},
        {"projection_parameters", "k5", &camera.params[3]},
        {"projection_parameters", "mu", &camera.fx},
        {"projection_parameters", "mv", &camera.fy},
        {"projection_parameters", "u0", &camera.cx},
        {"projection_parameters", "v0", &camera.cy},
    };
    camera.model = LensModelId::kFisheye;
    problem = ReadFields(root, fields, 8);
  } else if (upper == "MEI") {
    // xi takes the first place and moves the distortion terms up by one, so k1 is params[1] and p2
    // is params[4], five terms in all. gamma1 and gamma2 fill the focal lengths.
    const Field fields[] = {
        {"mirror_parameters", "xi", &camera.params[0]},
        {"distortion_parameters", "k1", &camera.params[1]},
        {"distortion_parameters", "k2", &camera.params[2]},
        {"distortion_parameters", "p1", &camera.params[3]},
        {"distortion_parameters", "p2", &camera.params[4]},
        {"projection_parameters", "gamma1", &camera.fx},
        {"projection_parameters", "gamma2", &camera.fy},
        {"projection_parameters", "u0", &camera.cx},
        {"projection_parameters", "v0", &camera.cy},
    };
    camera.model = LensModelId::kOmni;
    camera.count = 5;
    problem = ReadFields(root, fields, 9);
  } else {
    // Reached by SCARAMUZZA and by any other unknown name in a file that has a
    // projection_parameters map. The message quotes the name in the file's own spelling, not in
    // capitals.
    reason = CameraNamed(camera.id) + ": its model_type " + QuotedPiece(model) +
             " is not one the program has (PINHOLE, KANNALA_BRANDT or MEI)";
    return FileVerdict::kRefused;
  }
  if (!problem.empty()) {
    reason = problem;
    return FileVerdict::kRefused;
  }

  double size[2] = {0.0, 0.0};
  const char* sizeFields[2] = {"image_width", "image_height"};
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
        break;
    }
  }
  // The size may be left out, but not by half: a file with only image_height is refused with
  // image_width named as missing. With neither field the camera keeps the size it started with.
  if (found[0] != found[1]) {
    reason = std::string("the field '") + sizeFields[found[0] ? 1 : 0] + "' is missing";
    return FileVerdict::kRefused;
  }
  if (found[0] && (!ImageSideOf(size[0], camera.width) || !ImageSideOf(size[1], camera.height))) {
    reason = "its image size " + FormatDouble15(size[0]) + " x " + FormatDouble15(size[1]) +
             " (image_width x image_height) is not one in whole pixels";
    return FileVerdict::kRefused;
  }
  // Runs after the size is filled in, so the check sees the finished camera. Its messages do not
  // come from the field look-ups, so the camera's name is put in front.
  problem = CheckFileCamera(camera);
  if (!problem.empty()) {
    reason = CameraNamed(camera.id) + ": " + problem;
    return FileVerdict::kRefused;
  }
  cameras.assign(1, camera);
  return FileVerdict::kRead;
}

}  // namespace

FileVerdict ReadVinsCameras(const cv::FileNode& root, std::vector<FileCamera>& cameras,
                            std::string& reason) {
  // OpenCV reports errors as cv::Exception, which derives from std::exception, so a failure inside
  // its node access becomes a refusal with the quoted text.
  try {
    return Read(root, cameras, reason);
  } catch (const std::exception& e) {
    reason = "it cannot be read as a camodocal camera file (" + QuotedPiece(e.what()) + ")";
    return FileVerdict::kRefused;
  }
}
