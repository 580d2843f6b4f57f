/*
 * Shared helpers that turn numbers into text and back, word messages, check a camera matrix and
 * choose the lens model for a list of OpenCV coefficients. The checks that return a string use an
 * empty one for success and a reason otherwise, and output arguments are set only on success.
 */
#include "camera_files/file_values.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "settings/number_text.h"

const char* const kOpenCvCoefficientNames[kMaxOpenCvCoefficients] = {
    "k1", "k2", "p1", "p2", "k3", "k4", "k5", "k6", "s1", "s2", "s3", "s4", "tx", "ty"};

std::string NumberText(double value) { return std::isnan(value) ? "nan" : FormatDouble15(value); }

std::string MissingField(const char* field) {
  return std::string("the field '") + field + "' is missing";
}

std::string WholeNumberField(const char* field, double value, int& out) {
  // Infinity equals its own floor, so it needs the separate finiteness test.
  if (!std::isfinite(value) || value != std::floor(value)) {
    return std::string("the field '") + field + "' is " + NumberText(value) +
           ", not a whole number";
  }
  // Tested before the cast, because converting a double outside int's range is undefined.
  if (value < static_cast<double>(std::numeric_limits<int>::min()) ||
      value > static_cast<double>(std::numeric_limits<int>::max())) {
    return std::string("the field '") + field + "' is " + NumberText(value) + ", out of range";
  }
  out = static_cast<int>(value);
  return {};
}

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
  // Leading white space is refused here, before the scan; trailing characters are refused by
  // comparing lengths below.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  double parsed = 0.0;
  if (ScanDouble(text.data(), text.size(), parsed) != text.size()) return false;
  value = parsed;
  return true;
}

std::string ListOf(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For three names the second gets ", " and the last " and ", giving "a, b and c".
    if (i > 0) list += (i + 1 == names.size()) ? " and " : ", ";
    list += names[i];
  }
  return list;
}

std::string AsClause(std::string sentence) {
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z') {
    sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
  }
  return sentence;
}

std::string ShapeText(long long rows, long long cols) {
  return std::to_string(rows) + "x" + std::to_string(cols);
}

std::string FileNumber(double value) {
  if (std::isnan(value)) return ".Nan";
  if (std::isinf(value)) return value > 0 ? ".Inf" : "-.Inf";
  std::string text = FormatDouble17(value);
  // "3" becomes "3.", while "1e+20" already reads as a real. Values that are not finite have
  // returned above, so no point is added to them.
  if (text.find_first_of(".eE") == std::string::npos) text += '.';
  return text;
}

// Reports the first departure found. NaN differs from 0 and from 1, so a NaN in any tested entry
// is refused as well.
std::string CheckMatrixForm(const double (&K)[3][3]) {
  if (K[0][1] != 0.0) {
    return "its camera matrix has a skew of " + NumberText(K[0][1]) +
           ", which the lens model (no skew) cannot show";
  }
  if (K[1][0] != 0.0) {
    return "its camera matrix has " + NumberText(K[1][0]) +
           " in row 2, column 1, where a camera matrix has 0";
  }
  if (K[2][0] != 0.0 || K[2][1] != 0.0 || K[2][2] != 1.0) {
    return "its camera matrix has the bottom row (" + NumberText(K[2][0]) + " " +
           NumberText(K[2][1]) + " " + NumberText(K[2][2]) + "), not (0 0 1)";
  }
  return {};
}

bool KnownCoefficientCount(long long count) {
  return count == 4 || count == 5 || count == 8 || count == 12 || count == 14;
}

// For 0.1 0 0 0 0.02 0 0 0 the last nonzero is the fifth, so used and count are 5 and the model is
// opencv. An empty or all-zero list gives used 0 and count 4, brown4.
void SetOpenCvLens(FileCamera& camera, const std::vector<double>& coefficients) {
  int used = 0;  // one past the last coefficient that is not exactly 0 (NaN is not 0)
  for (std::size_t i = 0; i < coefficients.size() && i < kMaxOpenCvCoefficients; ++i) {
    if (!(coefficients[i] == 0.0)) used = static_cast<int>(i) + 1;
  }
  int count = 4;
  // Ascending order makes the first match the smallest. used is at most 14, so one is found; six
  // used terms give 8.
  for (const int valid : {4, 5, 8, 12, 14}) {
    if (valid >= used) {
      count = valid;
      break;
    }
  }
  camera.model = count == 4 ? LensModelId::kBrown4 : LensModelId::kOpenCV;
  camera.count = count;
  // Clears every slot past count, so no term of an earlier lens remains.
  for (int i = 0; i < kMaxLensParameters; ++i) {
    camera.params[i] = i < count && static_cast<std::size_t>(i) < coefficients.size()
                           ? coefficients[static_cast<std::size_t>(i)]
                           : 0.0;
  }
  camera.fileCoefficients = coefficients;
}

bool NamesFisheye(const std::string& name) {
  std::string lower;
  for (const char c : name) {
    // Separators are dropped, so the names compared below are spelt without them.
    if (c == '-' || c == '_' || c == ' ') continue;
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower == "fisheye" || lower == "equidistant" || lower == "kannalabrandt" ||
         lower == "kb4" || lower == "kb" || lower == "pinholeequi" || lower == "opencvfisheye";
}
