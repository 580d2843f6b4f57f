#include "calibration/calibration_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/camera_matrices.h"
#include "geometry/camera_model.h"
#include "settings/file_replace.h"
#include "settings/message_text.h"
#include "settings/number_text.h"
#include "settings/regular_file.h"
#include "settings/stack_thread.h"
#include "state/viewer_state.h"

namespace {

// Deepest nesting of collections a calibration file may have (a calibration file nests three
// deep); a deeper one is refused once read.
constexpr int kMaxNesting = 64;

// OpenCV's names of the distortion coefficients, in its order.
constexpr int kMaxCoefficients = 14;
const char* const kCoefficientNames[kMaxCoefficients] = {"k1", "k2", "p1", "p2", "k3", "k4", "k5",
                                                         "k6", "s1", "s2", "s3", "s4", "tx", "ty"};

// The number of coefficients the lens model has (k1 k2 p1 p2).
constexpr int kModelCoefficients = 4;

// What a file says, before its values are checked.
struct FileValues {
  double K[3][3] = {};
  std::vector<double> dist;
  int width = 0;
  int height = 0;
  bool modelAssumed = false;  // a ROS file without distortion_model, read as plumb_bob
};

// --- Text for messages ----------------------------------------------------------------------

// A value in a message: 15 significant digits; any NaN as "nan" (FileStorage reads .Nan with the
// sign bit set, which printf would show as "-nan").
std::string Number(double value) { return std::isnan(value) ? "nan" : FormatDouble15(value); }

// How every message of the reader starts: "the calibration file 'NAME'", lower case, so that it
// reads on after the command line's "quorvista: ".
std::string FileNamed(const std::string& path) {
  return "the calibration file '" + PrintableText(path) + "'";
}

std::string Refused(const std::string& path, const std::string& reason) {
  return FileNamed(path) + " was not loaded: " + reason + ".";
}

// strerror's text, starting in lower case to fit inside a sentence.
std::string ErrorText(int error) {
  char buffer[256];
  std::string text = strerror_r(error, buffer, sizeof buffer);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// A message of CheckImageSize as a clause: lower-case start, no full stop.
std::string AsClause(std::string sentence) {
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z') {
    sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
  }
  return sentence;
}

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += (i + 1 == names.size()) ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// value with the given significant digits, as "%.*g" in the "C" locale; finite values only.
std::string SignificantDigits(double value, int digits) {
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  if (r.ec != std::errc()) return FormatDouble15(value);
  return std::string(buffer, r.ptr);
}

// The largest pixel distance a note quotes as a figure; beyond it, "more than 10^6 pixels".
constexpr double kLargestPixelFigure = 1e6;

// A pixel distance with three significant digits ("0.0123", "4.56", "78.9"), whole pixels from 100
// on ("123", "4567"), for finite values up to kLargestPixelFigure; independent of the process
// locale.
std::string PixelFigure(double value) {
  if (!std::isfinite(value)) return Number(value);
  char buffer[400];
  const bool whole = std::fabs(value) >= 99.95;
  const std::to_chars_result r =
      whole ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 3);
  if (r.ec != std::errc()) return FormatDouble15(value);
  return std::string(buffer, r.ptr);
}

// --- Reading the bytes ----------------------------------------------------------------------

// Reads the regular file at path into content. Empty when it worked, otherwise why not. A folder,
// a device, a pipe or a socket is refused after an open that cannot block.
std::string ReadRegularFile(const std::string& path, std::string& content) {
  const WholeFile read = ReadWholeRegularFile(path, kMaxCalibrationFileBytes, content);
  switch (read.problem) {
    case WholeFile::kRead:
      return {};
    case WholeFile::kCannotOpen:
      return "it cannot be opened (" + ErrorText(read.error) + ")";
    case WholeFile::kFolder:
      return "it is a folder, not a file";
    case WholeFile::kSpecial:
      return "it is not a regular file but a device, a pipe or a socket";
    case WholeFile::kTooLarge:
      return "it is larger than " + std::to_string(kMaxCalibrationFileBytes >> 20) +
             " MiB, far too large for a calibration file";
    case WholeFile::kCannotRead:
      return "it cannot be read (" + ErrorText(read.error) + ")";
  }
  return {};
}

bool StartsWith(const std::string& text, std::size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// Length of a UTF-8 byte order mark at the start of text (FileStorage and yaml-cpp skip it).
std::size_t BomLength(const std::string& text) {
  return StartsWith(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
}

// --- Nesting ----------------------------------------------------------------------------------
//
// OpenCV's parsers recurse once per level and have no limit of their own: 40 000 nested '['
// overflow an 8 MiB stack. They therefore run on a thread whose stack fits the deepest text of the
// size handed to them (RunWithStack): each level takes at least one byte of the text, and a level
// of OpenCV 4.6's parsers takes at most 257 bytes of stack (YAML "["; JSON "[" 161, XML "<a>" 401
// for three bytes, YAML "- " 256 for two), so 512 bytes of stack per byte of text fit any text with
// room to spare. Nothing about the text is predicted. yaml-cpp stops itself (YAML::DeepRecursion)
// well within what its stack allows and runs on such a thread as well.

// Bytes of stack per byte of text given to OpenCV's and yaml-cpp's parsers.
constexpr std::size_t kParserStackPerByte = 512;

// What a thread for a parse could not be had for: one line.
const char kNoParserThread[] =
    "there is not enough memory to read it (no thread with a stack for its parser)";

// The parser cv::FileStorage picks from the first bytes, after a UTF-8 byte order mark.
enum class CvFormat { kNone, kYaml, kJson, kXml };

CvFormat CvFormatOf(const std::string& text) {
  const std::size_t at = BomLength(text);
  if (StartsWith(text, at, "%YAML")) return CvFormat::kYaml;
  if (StartsWith(text, at, "{")) return CvFormat::kJson;
  if (StartsWith(text, at, "<?xml")) return CvFormat::kXml;
  return CvFormat::kNone;
}

const char* FormatName(CvFormat format) {
  switch (format) {
    case CvFormat::kYaml:
      return "YAML";
    case CvFormat::kJson:
      return "JSON";
    case CvFormat::kXml:
      return "XML";
    case CvFormat::kNone:
      break;
  }
  return "";
}

// Whether the tree OpenCV read nests deeper than kMaxNesting levels (the root's collection being
// the first). Walked without recursion, and only as deep as the limit.
bool NestsTooDeep(const cv::FileNode& root) {
  struct Open {
    cv::FileNodeIterator next;
    cv::FileNodeIterator end;
  };
  if (!root.isMap() && !root.isSeq()) return false;
  std::vector<Open> open;
  open.push_back({root.begin(), root.end()});
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.end) {
      open.pop_back();
      continue;
    }
    const cv::FileNode node = *top.next;
    ++top.next;
    if (node.isMap() || node.isSeq()) {
      if (static_cast<int>(open.size()) >= kMaxNesting) return true;
      open.push_back({node.begin(), node.end()});
    }
  }
  return false;
}

// True when XML text ends with an '=' and white space only. OpenCV 4.6's XML parser skips the white
// space after an attribute's '=' and then reads through the null pointer its line reader returns
// at the end of the text: a crash, not an exception. A valid file ends with its closing tag.
bool XmlEndsAfterEquals(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return end > 0 && text[end - 1] == '=';
}

// --- Documents --------------------------------------------------------------------------------
//
// OpenCV's YAML reader loops forever on some text after its first document: it steps three bytes
// past where the document ended (expecting "---" or "...") and then waits for a "---" that never
// comes when it stands on any other '-'. A document ends early when its top level starts right of
// a later line ("---a: 1\ncam-\n"), when a tag moves it right ("!!opencv-matrix - 0\na: -\n"),
// after a top level in flow style ("{a: 1}\nabc-"), or at a "..." or "---" line. The files OpenCV
// writes hold one document whose top level starts at the left margin on the line after "---";
// only text laid out like that is given to it.
bool OneDocumentFromLeftMargin(const std::string& text) {
  bool marker = false;
  bool content = false;
  std::size_t start = BomLength(text);
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const bool atMargin = first == 0;
    const bool documentMark =
        atMargin && (line.substr(0, 3) == "---" || line.substr(0, 3) == "...");
    if (content) {
      if (documentMark) return false;
      continue;
    }
    if (atMargin && line[0] == '%') continue;
    if (documentMark && !marker && line[0] == '-') {
      const std::size_t after = line.find_first_not_of(" \r", 3);
      if (after != std::string_view::npos && line[after] != '#') return false;
      marker = true;
      continue;
    }
    if (!atMargin || documentMark || line[0] == '{' || line[0] == '[' || line[0] == '!') {
      return false;
    }
    content = true;
  }
  return true;
}

// --- Numbers ----------------------------------------------------------------------------------

// A whole number of pixels from a double: empty when value is one, otherwise why not.
std::string WholeNumber(const char* field, double value, int& out) {
  if (!std::isfinite(value) || value != std::floor(value)) {
    return std::string("the field '") + field + "' is " + Number(value) + ", not a whole number";
  }
  if (value < static_cast<double>(std::numeric_limits<int>::min()) ||
      value > static_cast<double>(std::numeric_limits<int>::max())) {
    return std::string("the field '") + field + "' is " + Number(value) + ", out of range";
  }
  out = static_cast<int>(value);
  return {};
}

// A YAML scalar as a double: decimal or hexadecimal as strtod reads it in the "C" locale, and
// YAML's .inf, -.inf and .nan. The whole text must be the number.
bool ScalarNumber(const std::string& text, double& value) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == ".inf" || lower == "+.inf") {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (lower == "-.inf") {
    value = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (lower == ".nan") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  double parsed = 0.0;
  if (ScanDouble(text.data(), text.size(), parsed) != text.size()) return false;
  value = parsed;
  return true;
}

// --- OpenCV files (cv::FileStorage) -----------------------------------------------------------

// A matrix as the messages name it.
struct MatrixLabel {
  const char* field;  // the key in the file
  const char* name;   // "the camera matrix"
  bool plural;        // "the distortion coefficients hold"
};

const MatrixLabel kCameraMatrix = {"camera_matrix", "the camera matrix", false};
const MatrixLabel kDistortion = {"distortion_coefficients", "the distortion coefficients", true};

std::string Missing(const char* field) {
  return std::string("the field '") + field + "' is missing";
}

// An int field of an OpenCV file: an int, or a real that is a whole number.
std::string CvWholeNumber(const cv::FileNode& node, const char* field, int& out) {
  if (node.isNone()) return Missing(field);
  if (node.isInt()) {
    out = static_cast<int>(node);
    return {};
  }
  if (node.isReal()) return WholeNumber(field, node.real(), out);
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
  if (node.isNone()) return Missing(label.field);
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
        return holds + Number(v) + " where its element type 'i' needs a whole number";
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

// Whether count distortion coefficients is one of OpenCV's lens models.
bool KnownCoefficientCount(long long count) {
  return count == 4 || count == 5 || count == 8 || count == 12 || count == 14;
}

std::string ShapeText(long long rows, long long cols) {
  return std::to_string(rows) + "x" + std::to_string(cols);
}

std::string NotRowOrColumn(long long rows, long long cols) {
  return "the distortion coefficients form a " + ShapeText(rows, cols) +
         " matrix, not a row or a column";
}

std::string UnknownCount(long long count) {
  return "there are " + std::to_string(count) + " distortion coefficients, not 4, 5, 8, 12 or 14";
}

std::string NoCalibration(const char* fields) {
  return std::string("it holds no camera calibration (none of the fields ") + fields + ")";
}

std::string ReadOpenCvValues(const cv::FileNode& root, FileValues& values) {
  if (!root.isMap() ||
      (root["image_width"].isNone() && root["image_height"].isNone() &&
       root["camera_matrix"].isNone() && root["distortion_coefficients"].isNone())) {
    return NoCalibration("image_width, image_height, camera_matrix and distortion_coefficients");
  }
  std::string reason = CvWholeNumber(root["image_width"], "image_width", values.width);
  if (reason.empty()) reason = CvWholeNumber(root["image_height"], "image_height", values.height);
  if (!reason.empty()) return reason;

  const cv::FileNode k = root["camera_matrix"];
  int rows = 0;
  int cols = 0;
  char type = 'd';
  reason = CvMatrixHeader(k, kCameraMatrix, rows, cols, type);
  if (!reason.empty()) return reason;
  if (rows != 3 || cols != 3) return "the camera matrix is " + ShapeText(rows, cols) + ", not 3x3";
  std::vector<double> numbers;
  reason = CvMatrixData(k, kCameraMatrix, rows, cols, type, numbers);
  if (!reason.empty()) return reason;
  for (int i = 0; i < 9; ++i) values.K[i / 3][i % 3] = numbers[static_cast<std::size_t>(i)];

  const cv::FileNode d = root["distortion_coefficients"];
  reason = CvMatrixHeader(d, kDistortion, rows, cols, type);
  if (!reason.empty()) return reason;
  if (rows < 1 || cols < 1 || (rows != 1 && cols != 1)) return NotRowOrColumn(rows, cols);
  const long long count = static_cast<long long>(rows) * cols;
  if (!KnownCoefficientCount(count)) return UnknownCount(count);
  return CvMatrixData(d, kDistortion, rows, cols, type, values.dist);
}

// The line and the text of a FileStorage parse error (its function field reads
// "<name>(<line>): <text>"), as " (line N: text)"; empty when it has none.
std::string ParseErrorDetail(const cv::Exception& e) {
  const std::string& where = e.func;
  std::size_t close = where.rfind("): ");
  while (close != std::string::npos && close > 0) {
    std::size_t open = close;
    while (open > 0 && std::isdigit(static_cast<unsigned char>(where[open - 1]))) --open;
    if (open < close && open > 0 && where[open - 1] == '(') {
      return " (line " + where.substr(open, std::min<std::size_t>(close - open, 9)) + ": " +
             PrintableText(where.substr(close + 3, 60)) + ")";
    }
    if (close == 0) break;
    close = where.rfind("): ", close - 1);
  }
  return {};
}

// --- ROS camera_info files (yaml-cpp) ---------------------------------------------------------

// Whether node is there and of the given type. yaml-cpp answers a look-up of a missing key with a
// node that throws on every question but IsDefined, so that one is asked first.
bool IsScalar(const YAML::Node& node) { return node.IsDefined() && node.IsScalar(); }
bool IsSequence(const YAML::Node& node) { return node.IsDefined() && node.IsSequence(); }
bool IsMap(const YAML::Node& node) { return node.IsDefined() && node.IsMap(); }

std::string YamlWholeNumber(const YAML::Node& node, const char* field, int& out) {
  if (!node.IsDefined()) return Missing(field);
  double value = 0.0;
  if (!IsScalar(node)) return std::string("the field '") + field + "' is not a number";
  if (!ScalarNumber(node.Scalar(), value)) {
    return std::string("the field '") + field + "' is not a number (" + QuotedPiece(node.Scalar()) +
           ")";
  }
  return WholeNumber(field, value, out);
}

// A ROS matrix: {rows, cols, data: [...]}. Reads rows and cols; the data after the caller has
// checked the shape.
std::string RosMatrixHeader(const YAML::Node& node, const MatrixLabel& label, int& rows,
                            int& cols) {
  if (!node.IsDefined()) return Missing(label.field);
  const std::string notMatrix = std::string(label.name) + (label.plural ? " are" : " is") +
                                " not a ROS matrix (a map with rows, cols and data)";
  if (!IsMap(node)) return notMatrix;
  const YAML::Node rowsNode = node["rows"];
  const YAML::Node colsNode = node["cols"];
  double r = 0.0;
  double c = 0.0;
  if (!IsScalar(rowsNode) || !IsScalar(colsNode) || !IsSequence(node["data"]) ||
      !ScalarNumber(rowsNode.Scalar(), r) || !ScalarNumber(colsNode.Scalar(), c)) {
    return notMatrix;
  }
  if (WholeNumber("rows", r, rows) != "" || WholeNumber("cols", c, cols) != "") return notMatrix;
  return {};
}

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

const char kNeither[] =
    "it is neither an OpenCV calibration file (YAML, XML or JSON) nor a ROS camera_info file";

std::string ReadRosValues(const YAML::Node& root, FileValues& values) {
  if (!IsMap(root)) return kNeither;
  if (!root["image_width"].IsDefined() && !root["image_height"].IsDefined() &&
      !root["camera_matrix"].IsDefined() && !root["distortion_model"].IsDefined() &&
      !root["distortion_coefficients"].IsDefined()) {
    return NoCalibration(
        "image_width, image_height, camera_matrix, distortion_model and distortion_coefficients");
  }
  std::string reason = YamlWholeNumber(root["image_width"], "image_width", values.width);
  if (reason.empty()) reason = YamlWholeNumber(root["image_height"], "image_height", values.height);
  if (!reason.empty()) return reason;

  const YAML::Node k = root["camera_matrix"];
  int rows = 0;
  int cols = 0;
  reason = RosMatrixHeader(k, kCameraMatrix, rows, cols);
  if (!reason.empty()) return reason;
  if (rows != 3 || cols != 3) return "the camera matrix is " + ShapeText(rows, cols) + ", not 3x3";
  std::vector<double> numbers;
  reason = RosMatrixData(k, kCameraMatrix, 9, numbers);
  if (!reason.empty()) return reason;
  for (int i = 0; i < 9; ++i) values.K[i / 3][i % 3] = numbers[static_cast<std::size_t>(i)];

  // ROS's own parser reads a file without distortion_model as plumb_bob. Its calibrator wrote
  // plumb_bob with 4 coefficients (k1 k2 p1 p2) as well as with 5.
  const YAML::Node model = root["distortion_model"];
  std::string modelName = "plumb_bob";
  if (model.IsDefined()) {
    if (!IsScalar(model)) return "the field 'distortion_model' is not a name";
    modelName = model.Scalar();
  }
  long long fewest = 0;
  long long most = 0;
  if (modelName == "plumb_bob") {
    fewest = 4;
    most = 5;
  } else if (modelName == "rational_polynomial") {
    fewest = 8;
    most = 8;
  } else {
    return "the distortion model " + QuotedPiece(modelName) +
           " is not one the lens model can show (plumb_bob or rational_polynomial)";
  }

  const YAML::Node d = root["distortion_coefficients"];
  reason = RosMatrixHeader(d, kDistortion, rows, cols);
  if (!reason.empty()) return reason;
  if (rows < 1 || cols < 1 || (rows != 1 && cols != 1)) return NotRowOrColumn(rows, cols);
  const long long count = static_cast<long long>(rows) * cols;
  reason = RosMatrixData(d, kDistortion, count, values.dist);
  if (!reason.empty()) return reason;
  if (count < fewest || count > most) {
    const std::string counts = fewest == most
                                   ? std::to_string(most)
                                   : std::to_string(fewest) + " or " + std::to_string(most);
    const std::string which = model.IsDefined() ? "the distortion model " + QuotedPiece(modelName)
                                                : "plumb_bob (the file has no distortion_model)";
    return which + " has " + counts + " coefficients, not " + std::to_string(count);
  }
  values.modelAssumed = !model.IsDefined();
  return {};
}

// --- The values -------------------------------------------------------------------------------

// Why the lens model cannot take these values; empty when it can. coefficients are named in
// OpenCV's order (k1 k2 p1 p2 k3 ...).
std::string CheckValues(double fx, double fy, double cx, double cy,
                        const std::vector<double>& coefficients, int width, int height) {
  if (!std::isfinite(fx) || fx == 0.0) {
    return "its focal length fx is " + Number(fx) + ", not a finite number other than 0";
  }
  if (!std::isfinite(fy) || fy == 0.0) {
    return "its focal length fy is " + Number(fy) + ", not a finite number other than 0";
  }
  if (!std::isfinite(cx))
    return "its principal point cx is " + Number(cx) + ", not a finite number";
  if (!std::isfinite(cy))
    return "its principal point cy is " + Number(cy) + ", not a finite number";
  for (std::size_t i = 0; i < coefficients.size() && i < kMaxCoefficients; ++i) {
    if (!std::isfinite(coefficients[i])) {
      return std::string("its distortion coefficient ") + kCoefficientNames[i] + " is " +
             Number(coefficients[i]) + ", not a finite number";
    }
  }
  const std::string size = CheckImageSize(width, height);
  if (!size.empty()) return AsClause(size);
  return {};
}

// The camera matrix's form: no skew, nothing below fx, bottom row (0 0 1).
std::string CheckMatrixForm(const double (&K)[3][3]) {
  if (K[0][1] != 0.0) {
    return "its camera matrix has a skew of " + Number(K[0][1]) +
           ", which the lens model (no skew) cannot show";
  }
  if (K[1][0] != 0.0) {
    return "its camera matrix has " + Number(K[1][0]) +
           " in row 2, column 1, where a camera matrix has 0";
  }
  if (K[2][0] != 0.0 || K[2][1] != 0.0 || K[2][2] != 1.0) {
    return "its camera matrix has the bottom row (" + Number(K[2][0]) + " " + Number(K[2][1]) +
           " " + Number(K[2][2]) + "), not (0 0 1)";
  }
  return {};
}

// Reads and checks the file: empty when values holds a calibration the lens model can take.
std::string LoadValues(const std::string& path, FileValues& values) {
  std::string content;
  std::string reason = ReadRegularFile(path, content);
  if (!reason.empty()) return reason;
  if (content.empty()) return "it is empty";
  if (content.find('\0') != std::string::npos) return "it is not a text file (it holds NUL bytes)";
  const CvFormat format = CvFormatOf(content);
  const std::size_t stackBytes = ParserStackBytes(content.size(), kParserStackPerByte);
  const std::string tooDeep = "it nests more than " + std::to_string(kMaxNesting) +
                              " levels deep, far deeper than a calibration file";
  if (format == CvFormat::kXml && XmlEndsAfterEquals(content)) {
    return "it is not a valid OpenCV XML file: it ends after an '=', in the middle of a tag";
  }

  // An OpenCV file, unless FileStorage cannot read it or it is a ROS file with an OpenCV-readable
  // header (a field distortion_model, which only ROS files have). A file that FileStorage reads as
  // JSON or as YAML with a standard "%YAML 1.x" header but cannot parse may still be a ROS file
  // (YAML written in flow style, or YAML beyond OpenCV's subset): yaml-cpp is asked next. When it
  // fails too, a JSON file gets OpenCV's error (it was read as JSON), a YAML file yaml-cpp's.
  std::string openCvError;
  if (format == CvFormat::kYaml && !OneDocumentFromLeftMargin(content)) {
    openCvError =
        "it is not a valid OpenCV YAML file: OpenCV reads one document whose top level starts at "
        "the left margin";
    if (StartsWith(content, BomLength(content), "%YAML:")) return openCvError;
  } else if (format != CvFormat::kNone) {
    cv::FileStorage storage;
    bool opened = false;
    std::string parseDetail;
    bool parsed = true;
    const bool ran = RunWithStack(stackBytes, [&]() {
      try {
        opened = storage.open(content, cv::FileStorage::READ | cv::FileStorage::MEMORY);
      } catch (const cv::Exception& e) {
        parsed = false;
        parseDetail = ParseErrorDetail(e);
      }
    });
    if (!ran) return kNoParserThread;
    if (!parsed) {
      openCvError = std::string("it is not a valid OpenCV ") + FormatName(format) +
                    " file: OpenCV cannot parse it" + parseDetail;
      if (format == CvFormat::kXml || StartsWith(content, BomLength(content), "%YAML:")) {
        return openCvError;
      }
    }
    if (opened) {
      try {
        const cv::FileNode root = storage.root();
        if (NestsTooDeep(root)) return tooDeep;
        const bool ros =
            format != CvFormat::kXml && root.isMap() && !root["distortion_model"].isNone();
        if (!ros) {
          reason = ReadOpenCvValues(root, values);
          if (!reason.empty()) return reason;
          reason = CheckMatrixForm(values.K);
          if (!reason.empty()) return reason;
          return CheckValues(values.K[0][0], values.K[1][1], values.K[0][2], values.K[1][2],
                             values.dist, values.width, values.height);
        }
      } catch (const cv::Exception&) {
        return "OpenCV failed while reading it";
      }
    }
  }

  if (content.size() > kMaxYamlCppBytes) {
    if (!openCvError.empty()) return openCvError;
    return "it is larger than " + std::to_string(kMaxYamlCppBytes >> 10) +
           " KiB, far too large for a ROS camera_info file";
  }
  YAML::Node root;
  try {
    if (!RunWithStack(
            stackBytes, [&]() { return YAML::Load(content); }, root)) {
      return kNoParserThread;
    }
  } catch (const YAML::DeepRecursion& e) {
    return "it nests deeper than the YAML reader follows (at line " +
           std::to_string(e.mark.line + 1) + "), far deeper than a calibration file";
  } catch (const YAML::Exception& e) {
    if (format == CvFormat::kJson && !openCvError.empty()) return openCvError;
    return std::string(kNeither) + " (YAML error at line " + std::to_string(e.mark.line + 1) +
           ", column " + std::to_string(e.mark.column + 1) + ": " +
           PrintableText(e.msg.substr(0, 60)) + ")";
  }
  reason = ReadRosValues(root, values);
  if (!reason.empty()) return reason;
  reason = CheckMatrixForm(values.K);
  if (!reason.empty()) return reason;
  return CheckValues(values.K[0][0], values.K[1][1], values.K[0][2], values.K[1][2], values.dist,
                     values.width, values.height);
}

// What the note says of the terms left out: how far the file's full model and the program's
// model put the same point over the border of the image, or why that is not given.
std::string DroppedTermsClause(const CameraIntrinsics& kept, const std::vector<double>& all) {
  // Where the kept model folds back inside the image, part of the picture has no real preimage
  // and the rays of the border are not the model's: the figure would measure nothing real.
  const CameraMatrices matrices =
      ComputeCameraMatrices(CameraModelOf(kept), kept.width, kept.height);
  if (matrices.folds) {
    return "the model kept folds back inside the image, at r = " +
           SignificantDigits(matrices.foldRadius, 6) +
           ", so no pixel difference between the two models is given";
  }
  const double distance = DroppedTermsDistance(kept, all);
  if (!std::isfinite(distance)) {
    return "how far apart the two models put the border of the image cannot be measured";
  }
  if (distance > kLargestPixelFigure) {
    return "over the border of the image the two models differ by more than 10^6 pixels";
  }
  const std::string figure = PixelFigure(distance);
  return "over the border of the image the two models differ by up to " + figure +
         (figure == "1" ? " pixel" : " pixels");
}

// --- Writing ------------------------------------------------------------------------------------

// A double as FileStorage reads it back bit for bit: 17 significant digits, always with a '.' or
// an exponent so that it is read as a real (an int "-0" would lose its sign); FileStorage's
// spellings for the values that are not finite.
std::string FileNumber(double value) {
  if (std::isnan(value)) return ".Nan";
  if (std::isinf(value)) return value > 0 ? ".Inf" : "-.Inf";
  std::string text = FormatDouble17(value);
  if (text.find_first_of(".eE") == std::string::npos) text += '.';
  return text;
}

std::string CheckIntrinsics(const CameraIntrinsics& in) {
  return CheckValues(in.fx, in.fy, in.cx, in.cy, {in.k1, in.k2, in.p1, in.p2}, in.width, in.height);
}

}  // namespace

std::string FormatCalibrationFile(const CameraIntrinsics& in) {
  const std::string zero = FileNumber(0.0);
  std::string text = "%YAML:1.0\n---\n";
  text += "image_width: " + FormatInt(in.width) + "\n";
  text += "image_height: " + FormatInt(in.height) + "\n";
  text += "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n   data: [ ";
  text += FileNumber(in.fx) + ", " + zero + ", " + FileNumber(in.cx) + ", " + zero + ", " +
          FileNumber(in.fy) + ", " + FileNumber(in.cy) + ", " + zero + ", " + zero + ", " +
          FileNumber(1.0) + " ]\n";
  text += "distortion_coefficients: !!opencv-matrix\n   rows: 1\n   cols: 5\n   dt: d\n   data: [ ";
  text += FileNumber(in.k1) + ", " + FileNumber(in.k2) + ", " + FileNumber(in.p1) + ", " +
          FileNumber(in.p2) + ", " + zero + " ]\n";
  return text;
}

CameraModel CameraModelOf(const CameraIntrinsics& intrinsics) {
  CameraModel camera;
  camera.fx = intrinsics.fx;
  camera.fy = intrinsics.fy;
  camera.cx = intrinsics.cx;
  camera.cy = intrinsics.cy;
  camera.k1 = intrinsics.k1;
  camera.k2 = intrinsics.k2;
  camera.p1 = intrinsics.p1;
  camera.p2 = intrinsics.p2;
  return camera;
}

double DroppedTermsDistance(const CameraIntrinsics& in, const std::vector<double>& coefficients) {
  if (!CheckImageSize(in.width, in.height).empty()) return std::numeric_limits<double>::quiet_NaN();
  try {
    CameraModel camera = CameraModelOf(in);

    // The border, pixel by pixel (at least 64 intervals a side), each corner once.
    const int across = std::max(64, in.width);
    const int down = std::max(64, in.height);
    const double w = static_cast<double>(in.width);
    const double h = static_cast<double>(in.height);
    std::vector<cv::Point3d> rays;
    rays.reserve(2 * static_cast<std::size_t>(across) + 2 * static_cast<std::size_t>(down));
    const auto addRay = [&](double u, double v) {
      double x = (u - in.cx) / in.fx;
      double y = (v - in.cy) / in.fy;
      Undistort(camera, x, y);
      rays.emplace_back(x, y, 1.0);
    };
    for (int i = 0; i <= across; ++i) {
      const double u = w * i / across;
      addRay(u, 0.0);
      addRay(u, h);
    }
    for (int j = 1; j < down; ++j) {
      const double v = h * j / down;
      addRay(0.0, v);
      addRay(w, v);
    }

    const cv::Matx33d K(in.fx, 0.0, in.cx, 0.0, in.fy, in.cy, 0.0, 0.0, 1.0);
    const cv::Mat dist(1, static_cast<int>(coefficients.size()), CV_64F,
                       const_cast<double*>(coefficients.data()));
    std::vector<cv::Point2d> full;
    cv::projectPoints(rays, cv::Vec3d(0.0, 0.0, 0.0), cv::Vec3d(0.0, 0.0, 0.0), K, dist, full);
    if (full.size() != rays.size()) return std::numeric_limits<double>::quiet_NaN();

    double largest = 0.0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
      const ImagePoint own = PixelFromNormalized(camera, rays[i].x, rays[i].y);
      const double d = std::hypot(full[i].x - own.x, full[i].y - own.y);
      if (!(d <= largest)) largest = d;  // a NaN stays
    }
    return largest;
  } catch (const cv::Exception&) {
    return std::numeric_limits<double>::quiet_NaN();
  } catch (const std::exception&) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

bool ReadCalibrationFile(const std::string& path, CameraIntrinsics& out, std::string& message) {
  std::string reason;
  try {
    FileValues values;
    reason = LoadValues(path, values);
    if (reason.empty()) {
      CameraIntrinsics loaded;
      loaded.fx = values.K[0][0];
      loaded.fy = values.K[1][1];
      loaded.cx = values.K[0][2];
      loaded.cy = values.K[1][2];
      loaded.k1 = values.dist[0];
      loaded.k2 = values.dist[1];
      loaded.p1 = values.dist[2];
      loaded.p2 = values.dist[3];
      loaded.width = values.width;
      loaded.height = values.height;
      loaded.fileDistortion = values.dist;

      std::vector<std::string> dropped;
      for (std::size_t i = kModelCoefficients; i < values.dist.size(); ++i) {
        if (values.dist[i] != 0.0) dropped.push_back(kCoefficientNames[i]);
      }
      std::vector<std::string> said;
      if (values.modelAssumed) {
        said.push_back("has no distortion_model and was read as plumb_bob, as ROS reads it");
      }
      if (!dropped.empty()) {
        said.push_back("was loaded without " + ListOf(dropped) +
                       ": the lens model has k1, k2, p1 and p2 only; " +
                       DroppedTermsClause(loaded, values.dist));
      }
      std::string note;
      for (std::size_t i = 0; i < said.size(); ++i) {
        note += (i == 0 ? FileNamed(path) + " " : "; it ") + said[i];
      }
      if (!note.empty()) note += ".";
      out = loaded;
      message.swap(note);
      return true;
    }
  } catch (const cv::Exception&) {
    reason = "OpenCV failed while reading it";
  } catch (const YAML::Exception& e) {
    reason = "it could not be read as YAML (" + PrintableText(e.msg.substr(0, 60)) + ")";
  } catch (const std::exception& e) {
    reason = "reading it failed (" + PrintableText(std::string(e.what()).substr(0, 60)) + ")";
  }
  message = Refused(path, reason);
  return false;
}

bool WriteCalibrationFile(const std::string& path, const CameraIntrinsics& intrinsics,
                          std::string& message) {
  const std::string failed = "the camera could not be saved to '" + PrintableText(path) + "'";
  try {
    const std::string reason = CheckIntrinsics(intrinsics);
    if (!reason.empty()) {
      message = failed + ": " + reason + ".";
      return false;
    }
    const std::string text = FormatCalibrationFile(intrinsics);
    if (ReplaceFile(path, text.data(), text.size())) {
      message.clear();
      return true;
    }
  } catch (const std::exception&) {  // out of memory while composing the text
  }
  message = failed + ".";
  return false;
}
