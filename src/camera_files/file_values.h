#pragma once
// What the readers and writers of camera files share: the text of their messages, numbers as
// files spell them, the form of a camera matrix, and how a list of OpenCV coefficients becomes one
// of the program's lens models.
#include <string>
#include <vector>

#include "camera_files/file_camera.h"

// A value in a message: 15 significant digits; any NaN as "nan" (FileStorage reads .Nan with the
// sign bit set, which printf would show as "-nan").
std::string NumberText(double value);

// "the field 'NAME' is missing".
std::string MissingField(const char* field);

// A whole number of pixels from a double: empty when value is one, otherwise why not.
std::string WholeNumberField(const char* field, double value, int& out);

// A YAML scalar as a double: decimal or hexadecimal as strtod reads it in the "C" locale, and
// YAML's .inf, -.inf and .nan. The whole text must be the number.
bool ScalarNumber(const std::string& text, double& value);

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& names);

// A sentence as a clause: lower-case start, no full stop.
std::string AsClause(std::string sentence);

// "3x3".
std::string ShapeText(long long rows, long long cols);

// A double as FileStorage and YAML readers read it back bit for bit: 17 significant digits, always
// with a '.' or an exponent so that it is read as a real (an int "-0" would lose its sign);
// FileStorage's spellings for the values that are not finite.
std::string FileNumber(double value);

// The camera matrix's form: no skew, nothing below fx, bottom row (0 0 1). Empty when it has it.
std::string CheckMatrixForm(const double (&K)[3][3]);

// OpenCV's names of its distortion coefficients, in its order (k1 k2 p1 p2 k3 ... tx ty).
constexpr int kMaxOpenCvCoefficients = 14;
extern const char* const kOpenCvCoefficientNames[kMaxOpenCvCoefficients];

// Whether count distortion coefficients is one of OpenCV's lens models (4, 5, 8, 12 or 14).
bool KnownCoefficientCount(long long count);

// The lens of a file's OpenCV coefficients (a count KnownCoefficientCount takes): trailing
// coefficients that are exactly 0 are dropped down to the smallest count that holds every other
// one, and four terms are brown4, more are opencv. The full list stays in fileCoefficients.
void SetOpenCvLens(FileCamera& camera, const std::vector<double>& coefficients);

// Whether a file's name of its model says the Kannala-Brandt fisheye ("fisheye", "equidistant",
// "kannala_brandt", "Kannala-Brandt", "KB4", "pinhole-equi"), in any case.
bool NamesFisheye(const std::string& name);
