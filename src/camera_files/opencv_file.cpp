#include "camera_files/opencv_file.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "camera_files/file_values.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

// A matrix as the messages name it.
struct MatrixLabel {
  const char* field;  // the key in the file
  const char* name;   // "the camera matrix"
  bool plural;        // "the distortion coefficients hold"
};

const MatrixLabel kCameraMatrix = {"camera_matrix", "the camera matrix", false};
const MatrixLabel kDistortion = {"distortion_coefficients", "the distortion coefficients", true};

// The fields that may name the model.
const char* const kModelFields[] = {"distortion_model", "model", "camera_model"};

// The names the two matrices go by: the calibration sample's first (the one a message names when
// none is there), then those of OpenCV's other samples and of code that calls cv::FileStorage
// with the names of calibrateCamera's and cv::fisheye's arguments.
const char* const kCameraMatrixFields[] = {"camera_matrix", "cameraMatrix", "K"};
const char* const kDistortionFields[] = {"distortion_coefficients", "dist_coeffs", "distCoeffs",
                                         "D"};

template <std::size_t N>
cv::FileNode FirstField(const cv::FileNode& root, const char* const (&fields)[N]) {
  for (const char* field : fields) {
    const cv::FileNode node = root[field];
    if (!node.isNone()) return node;
  }
  return root[fields[0]];
}

// An int field: an int, or a real that is a whole number.
std::string CvWholeNumber(const cv::FileNode& node, const char* field, int& out) {
  if (node.isNone()) return MissingField(field);
  if (node.isInt()) {
    out = static_cast<int>(node);
    return {};
  }
  if (node.isReal()) return WholeNumberField(field, node.real(), out);
  if (node.isString()) {
    return std::string("the field '") + field + "' is not a number (" + QuotedPiece(node.string()) +
           ")";
  }
  return std::string("the field '") + field + "' is not a number";
}

// The header of an OpenCV matrix (a map with rows, cols, dt and data). Element types d, f and i
// are read (what calibration code writes); others are refused.
std::string CvMatrixHeader(const cv::FileNode& node, const MatrixLabel& label, int& rows, int& cols,
                           char& type) {
  if (node.isNone()) return MissingField(label.field);
  const std::string notMatrix = std::string(label.name) + (label.plural ? " are" : " is") +
                                " not an OpenCV matrix (a map with rows, cols, dt and data)";
  if (!node.isMap()) return notMatrix;
  const cv::FileNode rowsNode = node["rows"];
  const cv::FileNode colsNode = node["cols"];
  const cv::FileNode dtNode = node["dt"];
  if (!rowsNode.isInt() || !colsNode.isInt() || !dtNode.isString() || node["data"].isNone()) {
    return notMatrix;
  }
  const std::string dt = dtNode.string();
  if (dt != "d" && dt != "f" && dt != "i") {
    return std::string(label.name) + (label.plural ? " have" : " has") + " the element type " +
           QuotedPiece(dt) + ", not d, f or i";
  }
  rows = static_cast<int>(rowsNode);
  cols = static_cast<int>(colsNode);
  type = dt[0];
  return {};
}

// The rows x cols values of an OpenCV matrix, row by row, as its element type holds them: doubles
// as written, floats rounded to float, ints as ints.
std::string CvMatrixData(const cv::FileNode& node, const MatrixLabel& label, int rows, int cols,
                         char type, std::vector<double>& values) {
  const cv::FileNode data = node["data"];
  const std::string holds = std::string(label.name) + (label.plural ? " hold " : " holds ");
  // XML keeps a single value as a scalar, not as a sequence of one.
  const bool single = !data.isSeq() && (data.isInt() || data.isReal() || data.isString());
  const std::size_t found = data.isSeq() ? data.size() : (single ? 1 : 0);
  const long long count = static_cast<long long>(rows) * cols;
  if (static_cast<long long>(found) != count) {
    return holds + std::to_string(found) + " values, not " + std::to_string(rows) + " x " +
           std::to_string(cols) + " = " + std::to_string(count);
  }
  values.clear();
  for (std::size_t i = 0; i < found; ++i) {
    const cv::FileNode e = single ? data : data[static_cast<int>(i)];
    double v = 0.0;
    if (e.isInt()) {
      v = static_cast<double>(static_cast<int>(e));
    } else if (e.isReal()) {
      v = e.real();
      if (type == 'i') {
        return holds + NumberText(v) + " where its element type 'i' needs a whole number";
      }
    } else if (e.isString()) {
      return holds + "a value that is not a number (" + QuotedPiece(e.string()) + ")";
    } else {
      return holds + "a value that is not a number";
    }
    if (type == 'f') {
      if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        v = std::copysign(std::numeric_limits<double>::infinity(), v);
      } else {
        v = static_cast<double>(static_cast<float>(v));
      }
    }
    values.push_back(v);
  }
  return {};
}

// The model a field names: empty when none does; fileModel gets the name.
std::string ModelOf(const cv::FileNode& root, std::string& fileModel, bool& named) {
  named = false;
  for (const char* field : kModelFields) {
    const cv::FileNode node = root[field];
    if (node.isNone()) continue;
    if (!node.isString()) return std::string("the field '") + field + "' is not a name";
    fileModel = node.string();
    named = true;
    return {};
  }
  return {};
}

std::string ReadCamera(const cv::FileNode& root, FileCamera& camera) {
  // A file without either size field gives no image size (width and height stay 0).
  std::string reason;
  if (!root["image_width"].isNone() || !root["image_height"].isNone()) {
    reason = CvWholeNumber(root["image_width"], "image_width", camera.width);
    if (reason.empty()) reason = CvWholeNumber(root["image_height"], "image_height", camera.height);
    if (!reason.empty()) return reason;
  }

  const cv::FileNode k = FirstField(root, kCameraMatrixFields);
  int rows = 0;
  int cols = 0;
  char type = 'd';
  reason = CvMatrixHeader(k, kCameraMatrix, rows, cols, type);
  if (!reason.empty()) return reason;
  if (rows != 3 || cols != 3) return "the camera matrix is " + ShapeText(rows, cols) + ", not 3x3";
  std::vector<double> numbers;
  reason = CvMatrixData(k, kCameraMatrix, rows, cols, type, numbers);
  if (!reason.empty()) return reason;
  double K[3][3];
  for (int i = 0; i < 9; ++i) K[i / 3][i % 3] = numbers[static_cast<std::size_t>(i)];

  bool named = false;
  reason = ModelOf(root, camera.fileModel, named);
  if (!reason.empty()) return reason;
  const bool fisheye = named && NamesFisheye(camera.fileModel);

  const cv::FileNode d = FirstField(root, kDistortionFields);
  reason = CvMatrixHeader(d, kDistortion, rows, cols, type);
  if (!reason.empty()) return reason;
  if (rows < 1 || cols < 1 || (rows != 1 && cols != 1)) {
    return "the distortion coefficients form a " + ShapeText(rows, cols) +
           " matrix, not a row or a column";
  }
  const long long count = static_cast<long long>(rows) * cols;
  if (fisheye && count != 4) {
    return "the fisheye model " + QuotedPiece(camera.fileModel) + " has 4 coefficients, not " +
           std::to_string(count);
  }
  if (!KnownCoefficientCount(count)) {
    return "there are " + std::to_string(count) + " distortion coefficients, not 4, 5, 8, 12 or 14";
  }
  std::vector<double> dist;
  reason = CvMatrixData(d, kDistortion, rows, cols, type, dist);
  if (!reason.empty()) return reason;
  reason = CheckMatrixForm(K);
  if (!reason.empty()) return reason;

  camera.fx = K[0][0];
  camera.fy = K[1][1];
  camera.cx = K[0][2];
  camera.cy = K[1][2];
  if (fisheye) {
    camera.model = LensModelId::kFisheye;
    camera.count = 4;
    for (int i = 0; i < 4; ++i) camera.params[i] = dist[static_cast<std::size_t>(i)];
  } else {
    SetOpenCvLens(camera, dist);
    camera.modelAssumed = !named;
    if (!named) camera.fileModel = "OpenCV";
  }
  return {};
}

}  // namespace

FileVerdict ReadOpenCvCameras(const cv::FileNode& root, std::vector<FileCamera>& cameras,
                              std::string& reason) {
  if (!root.isMap()) return FileVerdict::kNotThisFormat;
  if (root["image_width"].isNone() && root["image_height"].isNone() &&
      FirstField(root, kCameraMatrixFields).isNone() &&
      FirstField(root, kDistortionFields).isNone()) {
    return FileVerdict::kNotThisFormat;
  }
  // A ROS camera_info file that FileStorage can parse (a "%YAML" line, or JSON).
  const cv::FileNode k = FirstField(root, kCameraMatrixFields);
  if (!root["distortion_model"].isNone() && !(k.isMap() && !k["dt"].isNone())) {
    return FileVerdict::kNotThisFormat;
  }
  FileCamera camera;
  reason = ReadCamera(root, camera);
  if (!reason.empty()) return FileVerdict::kRefused;
  cameras.assign(1, camera);
  return FileVerdict::kRead;
}

bool OpenCvHoldsModel(LensModelId model) {
  return model == LensModelId::kBrown4 || model == LensModelId::kOpenCV ||
         model == LensModelId::kFisheye;
}

std::string FormatOpenCvCamera(const FileCamera& camera) {
  const std::string zero = FileNumber(0.0);
  std::string text = "%YAML:1.0\n---\n";
  text += "image_width: " + FormatInt(camera.width) + "\n";
  text += "image_height: " + FormatInt(camera.height) + "\n";
  text += "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n   data: [ ";
  text += FileNumber(camera.fx) + ", " + zero + ", " + FileNumber(camera.cx) + ", " + zero + ", " +
          FileNumber(camera.fy) + ", " + FileNumber(camera.cy) + ", " + zero + ", " + zero + ", " +
          FileNumber(1.0) + " ]\n";
  if (camera.model == LensModelId::kFisheye) text += "distortion_model: fisheye\n";
  // brown4 as it always was: five coefficients, k3 = 0.
  const int count = camera.model == LensModelId::kBrown4 ? 5 : camera.count;
  text += "distortion_coefficients: !!opencv-matrix\n   rows: 1\n   cols: " + FormatInt(count) +
          "\n   dt: d\n   data: [ ";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += camera.model == LensModelId::kBrown4 && i == 4 ? zero : FileNumber(camera.params[i]);
  }
  text += " ]\n";
  return text;
}
