/*
 * Reads a camera_info tree into one FileCamera and writes such a camera back as YAML text. On the
 * way in, ReadRosCameras recognises the format and ReadCamera checks size, camera matrix, model
 * name and coefficients in that order, stopping at the first problem. Each matrix is read in two
 * steps: RosMatrixHeader must succeed, and the shape be accepted, before RosMatrixData fetches the
 * numbers. Helpers return an empty string for success and otherwise the reason shown to the user.
 * On the way out, FormatRosCamera chooses the model name and coefficient count, and Row lays out
 * each matrix.
 */
#include "camera_files/ros_file.h"

#include "camera_files/file_values.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

// Wording for the error messages: field is the YAML key, name the phrase used in sentences, and
// plural chooses between "is" and "are", "has" and "have", "holds" and "hold".
struct MatrixLabel {
  const char* field;
  const char* name;
  bool plural;
};

const MatrixLabel kCameraMatrix = {"camera_matrix", "the camera matrix", false};
const MatrixLabel kDistortion = {"distortion_coefficients", "the distortion coefficients", true};

// Whether node is there and of the given type. yaml-cpp answers a look-up of a missing key with a
// node that throws on every question but IsDefined, so that one is asked first.
bool IsScalar(const YAML::Node& node) { return node.IsDefined() && node.IsScalar(); }
bool IsSequence(const YAML::Node& node) { return node.IsDefined() && node.IsSequence(); }
bool IsMap(const YAML::Node& node) { return node.IsDefined() && node.IsMap(); }

std::string YamlWholeNumber(const YAML::Node& node, const char* field, int& out) {
  if (!node.IsDefined()) return MissingField(field);
  double value = 0.0;
  if (!IsScalar(node)) return std::string("the field '") + field + "' is not a number";
  // YAML scalars are text, so a scalar can still fail to be a number; its text is then quoted in
  // the message. A map or a list has no such text and gets the shorter message above.
  if (!ScalarNumber(node.Scalar(), value)) {
    return std::string("the field '") + field + "' is not a number (" + QuotedPiece(node.Scalar()) +
           ")";
  }
  return WholeNumberField(field, value, out);
}

// A ROS matrix: {rows, cols, data: [...]}. Reads rows and cols; the data after the caller has
// checked the shape.
std::string RosMatrixHeader(const YAML::Node& node, const MatrixLabel& label, int& rows,
                            int& cols) {
  if (!node.IsDefined()) return MissingField(label.field);
  const std::string notMatrix = std::string(label.name) + (label.plural ? " are" : " is") +
                                " not a ROS matrix (a map with rows, cols and data)";
  if (!IsMap(node)) return notMatrix;
  const YAML::Node rowsNode = node["rows"];
  const YAML::Node colsNode = node["cols"];
  double r = 0.0;
  double c = 0.0;
  // The order matters: the scalar tests come first, so Scalar() is asked only of nodes known to be
  // scalars. data is only tested for being a list here.
  if (!IsScalar(rowsNode) || !IsScalar(colsNode) || !IsSequence(node["data"]) ||
      !ScalarNumber(rowsNode.Scalar(), r) || !ScalarNumber(colsNode.Scalar(), c)) {
    return notMatrix;
  }
  // The precise reason from WholeNumberField is dropped on purpose of a single message: rows or
  // cols that are not acceptable whole numbers make the node no ROS matrix.
  if (!WholeNumberField("rows", r, rows).empty() || !WholeNumberField("cols", c, cols).empty()) {
    return notMatrix;
  }
  return {};
}

// Needs a node that RosMatrixHeader accepted, since it takes data to be a list. count is rows x
// cols as the caller worked it out; a 3x3 matrix with 8 entries gives "the camera matrix has 8
// values in data, not rows x cols = 9".
std::string RosMatrixData(const YAML::Node& node, const MatrixLabel& label, long long count,
                          std::vector<double>& values) {
  const YAML::Node data = node["data"];
  if (static_cast<long long>(data.size()) != count) {
    return std::string(label.name) + (label.plural ? " have " : " has ") +
           std::to_string(data.size()) +
           " values in data, not rows x cols = " + std::to_string(count);
  }
  const std::string holds = std::string(label.name) + (label.plural ? " hold " : " holds ");
  values.clear();
  for (std::size_t i = 0; i < data.size(); ++i) {
    const YAML::Node e = data[i];
    double v = 0.0;
    if (!IsScalar(e)) return holds + "a value that is not a number";
    if (!ScalarNumber(e.Scalar(), v)) {
      return holds + "a value that is not a number (" + QuotedPiece(e.Scalar()) + ")";
    }
    values.push_back(v);
  }
  return {};
}

// Fills camera as it goes, so after a failure it may hold a size and nothing else. The caller must
// discard it unless the returned reason is empty.
std::string ReadCamera(const YAML::Node& root, FileCamera& camera) {
  std::string reason = YamlWholeNumber(root["image_width"], "image_width", camera.width);
  if (reason.empty()) reason = YamlWholeNumber(root["image_height"], "image_height", camera.height);
  if (!reason.empty()) return reason;

  const YAML::Node k = root["camera_matrix"];
  int rows = 0;
  int cols = 0;
  reason = RosMatrixHeader(k, kCameraMatrix, rows, cols);
  if (!reason.empty()) return reason;
  // The shape is settled before the data is read: the fixed count of 9 and the loop that fills K
  // both depend on it.
  if (rows != 3 || cols != 3) return "the camera matrix is " + ShapeText(rows, cols) + ", not 3x3";
  std::vector<double> numbers;
  reason = RosMatrixData(k, kCameraMatrix, 9, numbers);
  if (!reason.empty()) return reason;
  double K[3][3];
  // The data is in row order: entry 5 goes to K[1][2], which becomes cy below.
  for (int i = 0; i < 9; ++i) K[i / 3][i % 3] = numbers[static_cast<std::size_t>(i)];

  // ROS's own parser reads a file without distortion_model as plumb_bob. Its calibrator wrote
  // plumb_bob with 4 coefficients (k1 k2 p1 p2) as well as with 5.
  const YAML::Node model = root["distortion_model"];
  std::string modelName = "plumb_bob";
  if (model.IsDefined()) {
    if (!IsScalar(model)) return "the field 'distortion_model' is not a name";
    modelName = model.Scalar();
  }
  // The range of coefficient counts the named model allows, both ends included. Only plumb_bob has
  // two different ends, which gives "4 or 5" in the message further down.
  long long fewest = 0;
  long long most = 0;
  if (modelName == "plumb_bob") {
    fewest = 4;
    most = 5;
  } else if (modelName == "rational_polynomial") {
    fewest = 8;
    most = 8;
  } else if (modelName == "equidistant") {
    fewest = 4;
    most = 4;
  } else {
    return "the distortion model " + QuotedPiece(modelName) +
           " is not one the program can show (plumb_bob, rational_polynomial or equidistant)";
  }

  const YAML::Node d = root["distortion_coefficients"];
  reason = RosMatrixHeader(d, kDistortion, rows, cols);
  if (!reason.empty()) return reason;
  // A 1x5 row and a 5x1 column are both taken and give the same five values; a 2x4 matrix is
  // refused although it would hold eight.
  if (rows < 1 || cols < 1 || (rows != 1 && cols != 1)) {
    return "the distortion coefficients form a " + ShapeText(rows, cols) +
           " matrix, not a row or a column";
  }
  // rows is widened before the multiplication, so the product is formed in long long and not in
  // int.
  const long long count = static_cast<long long>(rows) * cols;
  std::vector<double> dist;
  reason = RosMatrixData(d, kDistortion, count, dist);
  if (!reason.empty()) return reason;
  if (count < fewest || count > most) {
    const std::string counts = fewest == most
                                   ? std::to_string(most)
                                   : std::to_string(fewest) + " or " + std::to_string(most);
    // When the file names no model, the message says where plumb_bob came from, as the user will
    // not find that name in the file.
    const std::string which = model.IsDefined() ? "the distortion model " + QuotedPiece(modelName)
                                                : "plumb_bob (the file has no distortion_model)";
    return which + " has " + counts + " coefficients, not " + std::to_string(count);
  }
  // Only four entries of K are kept, so the form of the whole matrix is checked before the rest is
  // dropped.
  reason = CheckMatrixForm(K);
  if (!reason.empty()) return reason;

  camera.fx = K[0][0];
  camera.fy = K[1][1];
  camera.cx = K[0][2];
  camera.cy = K[1][2];
  camera.fileModel = modelName;
  // The count check above has made sure that dist holds exactly four values here.
  if (modelName == "equidistant") {
    camera.model = LensModelId::kFisheye;
    camera.count = 4;
    for (int i = 0; i < 4; ++i) camera.params[i] = dist[static_cast<std::size_t>(i)];
  } else {
    SetOpenCvLens(camera, dist);
  }
  if (!model.IsDefined()) {
    camera.modelAssumed = true;
    camera.assumption = "has no distortion_model and was read as plumb_bob, as ROS reads it";
  }
  return {};
}

// Writes a whole matrix as a block with rows, cols and data, not a single row. values must hold
// rows x cols numbers in row order, or RosMatrixData would refuse the text when it is read back.
std::string Row(const char* name, int rows, int cols, const std::vector<double>& values) {
  std::string text = std::string(name) + ":\n  rows: " + FormatInt(rows) +
                     "\n  cols: " + FormatInt(cols) + "\n  data: [";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ", ") + FileNumber(values[i]);
  }
  return text + "]\n";
}

}  // namespace

FileVerdict ReadRosCameras(const YAML::Node& root, std::vector<FileCamera>& cameras,
                           std::string& reason) {
  if (!IsMap(root)) return FileVerdict::kNotThisFormat;
  // One known field is enough to claim the file, so a calibration lacking the others is refused
  // with a named missing field instead of being passed over as another format.
  if (!root["image_width"].IsDefined() && !root["image_height"].IsDefined() &&
      !root["camera_matrix"].IsDefined() && !root["distortion_model"].IsDefined() &&
      !root["distortion_coefficients"].IsDefined()) {
    return FileVerdict::kNotThisFormat;
  }
  FileCamera camera;
  // reason is overwritten even on success, when it ends up empty. cameras changes only after that,
  // and then holds exactly one camera.
  reason = ReadCamera(root, camera);
  if (!reason.empty()) return FileVerdict::kRefused;
  cameras.assign(1, camera);
  return FileVerdict::kRead;
}

// count matters for kOpenCV only. The limit of 8 is the longest list FormatRosCamera writes, so a
// lens with 12 terms does not fit.
bool RosHoldsModel(LensModelId model, int count) {
  return model == LensModelId::kBrown4 || model == LensModelId::kFisheye ||
         (model == LensModelId::kOpenCV && count <= 8);
}

// The number of coefficients follows the model name, not count: an opencv lens with 6 terms is
// written with eight values. The entries of params after count must therefore be zero for the text
// to describe the same lens.
std::string FormatRosCamera(const FileCamera& c) {
  std::vector<double> dist;
  const char* model = "plumb_bob";
  if (c.model == LensModelId::kFisheye) {
    model = "equidistant";
    dist.assign(c.params, c.params + 4);
  } else if (c.model == LensModelId::kOpenCV && c.count > 5) {
    model = "rational_polynomial";
    dist.assign(c.params, c.params + 8);
  } else {
    dist.assign(c.params, c.params + 5);
    // brown4 has no fifth term, so the k3 place is set to zero whatever params[4] holds.
    if (c.model == LensModelId::kBrown4) dist[4] = 0.0;
  }
  std::string text = "image_width: " + FormatInt(c.width) +
                     "\nimage_height: " + FormatInt(c.height) + "\ncamera_name: quorvista\n";
  text += Row("camera_matrix", 3, 3, {c.fx, 0.0, c.cx, 0.0, c.fy, c.cy, 0.0, 0.0, 1.0});
  text += std::string("distortion_model: ") + model + "\n";
  text += Row("distortion_coefficients", 1, static_cast<int>(dist.size()), dist);
  text += Row("rectification_matrix", 3, 3, {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0});
  // Three rows of four: the camera matrix with a fourth column of zeros, which puts fy at entry 5
  // and the final 1 at entry 10.
  text += Row("projection_matrix", 3, 4,
              {c.fx, 0.0, c.cx, 0.0, 0.0, c.fy, c.cy, 0.0, 0.0, 0.0, 1.0, 0.0});
  return text;
}
