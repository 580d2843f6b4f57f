// What a student can throw at the program through the settings file and the command line, and
// what the program must answer. One table: each row puts one bad value ("nan", "1e308", "-0",
// "9999999999", an empty line, letters, and their relatives) in one place (a line of
// "settings.cfg", or the value of a command-line option) and states the whole outcome:
//  * for a settings-file line: the result of LoadSettings and, member by member, which of the
//    sixteen members take a value from the file and which keep their start values;
//  * for every row: the exit status and the exact message of the real command-line entry point,
//    the number of lines it prints, and for a picture that was written, its size and that it holds
//    nothing but the grey levels 0, 128 and 255.
// A settings row runs "--settings FILE --render OUT.png", so that a bad value travels all the way
// through start-up and drawing; the image sizes that cannot be shown must be refused with their
// message, and everything else must come out as a picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "settings/settings_file.h"
#include "state/viewer_state.h"
#include "support/file_support.h"
#include "support/state_support.h"
#include "support/test_support.h"

namespace {

using qvtest::Drain;
using qvtest::Stored;
using qvtest::TempWorkDir;
using qvtest::WriteFile;

// The settings file every row starts from: sixteen values that all differ from the start values,
// so that a member that took the file's value can be told from one that kept its own.
const char* const kBaseLines[16] = {
    "2",          "0.250000",   "-2.500000",  "2.000000",   "10.000000", "-30.000000",
    "400.000000", "410.000000", "160.000000", "120.000000", "-0.100000", "0.010000",
    "0.001000",   "-0.002000",  "320",        "240",
};
// The same values as members, for the expectations below.
#define BASE_1_TO_4 "2 0.25 -2.5 2"
#define BASE_5_TO_8 "10 -30 400 410"
#define BASE_9_TO_12 "160 120 -0.1 0.01"
#define BASE_13_TO_16 "0.001 -0.002 320 240"
const char kBaseMembers[] = BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " " BASE_13_TO_16;

// Placeholders in the arguments of a row (and in its bad text); the messages name the files.
const char kFile[] = "under_test.cfg";  // {file}: the base file with the row's change
const char kPng[] = "out.png";          // {png}: where a picture goes
const char kFolder[] = "a_folder.png";  // {dir}: a folder (whose name even ends in .png)
const char kPipe[] = "a_pipe.cfg";      // {fifo}: a named pipe nobody writes to

const std::vector<std::string> kRenderFile = {"--settings", "{file}", "--render", "{png}"};

std::string SizeRefused(const std::string& size) {
  return "quorvista: The image size " + size +
         " cannot be shown: width and height must each lie between 1 and 16384 pixels.\n";
}

std::string BadKey(const std::string& name) {
  return "quorvista: bad key name '" + name +
         "' in --keys (use Up, Down, Left, Right, PageUp, PageDown, each optionally prefixed "
         "Shift+ or Ctrl+)\n";
}

struct BadInput {
  const char* name;
  // 1..16: that line of the base file is replaced by text (or, with cut, the file ends before
  // it); 0: the base file is used as it is, and text goes where {text} stands in args.
  int line;
  std::string text;
  bool cut;
  std::vector<std::string> args;
  // The sixteen members after LoadSettings of {file}, in file order, "." for a member that keeps
  // its start value; nullptr for rows that leave the file alone.
  const char* members;
  SettingsLoad load;
  int exit;
  std::string err;  // all of stderr, placeholders expanded
  int outLines;     // lines on stdout
};

// clang-format off
const std::vector<BadInput> kBadInputs = {
    // --- a settings-file line; the file then goes through --render ---------------------------
    // The student values on a double line.
    {"NanFocalLength", 7, "nan", false, kRenderFile,
     BASE_1_TO_4 " 10 -30 nan 410 " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"Huge1e308CameraY", 3, "1e308", false, kRenderFile,
     "2 0.25 1e308 2 " BASE_5_TO_8 " " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"MinusZeroPan", 5, "-0", false, kRenderFile,
     BASE_1_TO_4 " -0 -30 400 410 " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"TenDigitsPrincipalPointX", 9, "9999999999", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " 9999999999 120 -0.1 0.01 " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    // An empty line is only white space: every later value moves up one member and the last
    // read meets the end of the file.
    {"EmptyLineForP1", 13, "", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " -0.002 320 240 .",
     SettingsLoad::kShort, 0, "", 0},
    {"LettersForPan", 5, "abc", false, kRenderFile,
     BASE_1_TO_4 " . . . . . . . . . . . .",
     SettingsLoad::kComplete, 0, "", 0},
    // The student values on an int line.
    {"NanObjectType", 1, "nan", false, kRenderFile,
     // Not an int, so m_objectType keeps its value and nothing is consumed; the next read is a
     // double's, which takes the same "nan". Every later value moves down one member.
     ". nan 0.25 -2.5 2 10 -30 400 410 160 120 -0.1 0.01 0.001 0 .", SettingsLoad::kComplete, 2,
     SizeRefused("0 x 480"), 0},
    {"Exponent1e308Width", 15, "1e308", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " 0.001 -0.002 1 .",
     SettingsLoad::kComplete, 0, "", 0},
    {"MinusZeroHeight", 16, "-0", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " 0.001 -0.002 320 0",
     SettingsLoad::kComplete, 2, SizeRefused("320 x 0"), 0},
    {"TenDigitsWidth", 15, "9999999999", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " 0.001 -0.002 2147483647 240",
     SettingsLoad::kComplete, 2, SizeRefused("2147483647 x 240"), 0},
    {"EmptyLastLine", 16, "", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " 0.001 -0.002 320 .",
     SettingsLoad::kShort, 0, "", 0},
    {"LettersForHeight", 16, "abc", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " 0.001 -0.002 320 .",
     SettingsLoad::kComplete, 0, "", 0},
    // Their relatives.
    {"NegativeNanCameraX", 2, "-NaN", false, kRenderFile,
     "2 -nan -2.5 2 " BASE_5_TO_8 " " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"OverflowCameraZ", 4, "-1e400", false, kRenderFile,
     "2 0.25 -2.5 -inf " BASE_5_TO_8 " " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"InfinityPrincipalPointX", 9, "inf", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " inf 120 -0.1 0.01 " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"SubnormalTilt", 6, "4.9e-324", false, kRenderFile,
     BASE_1_TO_4 " 10 4.9e-324 400 410 " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"UnderflowP2", 14, "1e-400", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " 0.001 0 320 240",
     SettingsLoad::kComplete, 0, "", 0},
    {"ZeroFocalLength", 7, "0", false, kRenderFile,
     BASE_1_TO_4 " 10 -30 0 410 " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"HexadecimalK1", 11, "0x1p-3", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " 160 120 0.125 0.01 " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"BeyondIntObjectType", 1, "99999999999999999999", false, kRenderFile,
     "2147483647 0.25 -2.5 2 " BASE_5_TO_8 " " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"BelowIntHeight", 16, "-2147483649", false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " " BASE_9_TO_12 " 0.001 -0.002 320 -2147483648",
     SettingsLoad::kComplete, 2, SizeRefused("320 x -2147483648"), 0},
    // "1.5" as an int is 1, and ".5" is the next value: everything after moves down a member and
    // the width gets "-0" of "-0.002000".
    {"FractionObjectType", 1, "1.5", false, kRenderFile,
     "1 0.5 0.25 -2.5 2 10 -30 400 410 160 120 -0.1 0.01 0.001 0 .",
     SettingsLoad::kComplete, 2, SizeRefused("0 x 480"), 0},
    {"NumberThenLettersTilt", 6, "12abc", false, kRenderFile,
     BASE_1_TO_4 " 10 12 . . . . . . . . . .",
     SettingsLoad::kComplete, 0, "", 0},
    // As fscanf reads them: the failing read takes the lone sign with it, so the next member
    // reads the next line; of "+-5" it takes the "+", and the "-5" goes to the next member.
    {"LoneMinusCameraX", 2, "-", false, kRenderFile,
     "2 . -2.5 2 " BASE_5_TO_8 " " BASE_9_TO_12 " " BASE_13_TO_16,
     SettingsLoad::kComplete, 0, "", 0},
    {"TwoSignsFocalLengthY", 8, "+-5", false, kRenderFile,
     BASE_1_TO_4 " 10 -30 400 . -5 160 120 -0.1 0.01 0.001 0 .",
     SettingsLoad::kComplete, 2, SizeRefused("0 x 480"), 0},
    {"NulBytePrincipalPointY", 10, std::string("\0", 1), false, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " 160 . . . . . . .",
     SettingsLoad::kComplete, 0, "", 0},
    {"WordsAfterTheLastValue", 16, "240 and then some words", false, kRenderFile,
     kBaseMembers, SettingsLoad::kComplete, 0, "", 0},
    {"FileEndsBeforeK2", 12, "", true, kRenderFile,
     BASE_1_TO_4 " " BASE_5_TO_8 " 160 120 -0.1 . . . . .",
     SettingsLoad::kShort, 0, "", 0},
    {"EmptyFile", 1, "", true, kRenderFile,
     ". . . . . . . . . . . . . . . .",
     SettingsLoad::kShort, 0, "", 0},

    // --- the value of a command-line option (the base file is read) -------------------------
    {"ObjectNan", 0, "nan", false, {"--settings", "{file}", "--object", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 2,
     "quorvista: --object needs an integer, not 'nan'\n", 0},
    {"Object1e308", 0, "1e308", false, {"--settings", "{file}", "--object", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 2,
     "quorvista: --object needs an integer, not '1e308'\n", 0},
    {"ObjectMinusZero", 0, "-0", false, {"--settings", "{file}", "--object", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 0, "", 5},  // the parallel lines' four points
    {"ObjectTenDigits", 0, "9999999999", false,
     {"--settings", "{file}", "--object", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 2,
     "quorvista: --object needs an integer, not '9999999999'\n", 0},
    {"ObjectEmpty", 0, "", false, {"--settings", "{file}", "--object", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 2, "quorvista: --object needs an integer, not ''\n", 0},
    {"ObjectLetters", 0, "abc", false, {"--settings", "{file}", "--object", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 2, "quorvista: --object needs an integer, not 'abc'\n", 0},
    {"ObjectOutsideTheFour", 0, "-2147483648", false,
     {"--settings", "{file}", "--object", "{text}", "--render", "{png}"},
     nullptr, SettingsLoad::kComplete, 0, "", 0},  // a black picture
    {"KeysNan", 0, "nan", false, {"--settings", "{file}", "--keys", "{text}", "--edges"},
     nullptr, SettingsLoad::kComplete, 2, BadKey("nan"), 0},
    {"Keys1e308", 0, "1e308", false, {"--settings", "{file}", "--keys", "{text}", "--edges"},
     nullptr, SettingsLoad::kComplete, 2, BadKey("1e308"), 0},
    {"KeysMinusZero", 0, "-0", false, {"--settings", "{file}", "--keys", "{text}", "--edges"},
     nullptr, SettingsLoad::kComplete, 2, BadKey("-0"), 0},
    {"KeysTenDigits", 0, "9999999999", false,
     {"--settings", "{file}", "--keys", "{text}", "--edges"},
     nullptr, SettingsLoad::kComplete, 2, BadKey("9999999999"), 0},
    {"KeysEmpty", 0, "", false, {"--settings", "{file}", "--keys", "{text}", "--edges"},
     nullptr, SettingsLoad::kComplete, 2, BadKey(""), 0},
    {"KeysLetters", 0, "Up,abc", false, {"--settings", "{file}", "--keys", "{text}", "--edges"},
     nullptr, SettingsLoad::kComplete, 2, BadKey("abc"), 0},
    {"SettingsNan", 0, "nan", false, {"--settings", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 1,
     "quorvista: cannot read the settings file 'nan'\n", 0},
    {"SettingsEmpty", 0, "", false, {"--settings", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 2, "quorvista: --settings needs a file name\n", 0},
    {"SettingsFolder", 0, "{dir}", false, {"--settings", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 1,
     "quorvista: cannot read the settings file 'a_folder.png'\n", 0},
    {"SettingsPipe", 0, "{fifo}", false, {"--settings", "{text}", "--points"},
     nullptr, SettingsLoad::kComplete, 1,
     "quorvista: cannot read the settings file 'a_pipe.cfg'\n", 0},
    {"RenderNan", 0, "nan", false, {"--settings", "{file}", "--render", "{text}"},
     nullptr, SettingsLoad::kComplete, 2,
     "quorvista: --render needs a file name ending in .png, not 'nan'\n", 0},
    {"RenderEmpty", 0, "", false, {"--settings", "{file}", "--render", "{text}"},
     nullptr, SettingsLoad::kComplete, 2,
     "quorvista: --render needs a file name ending in .png, not ''\n", 0},
    {"RenderBareExtension", 0, ".png", false, {"--settings", "{file}", "--render", "{text}"},
     nullptr, SettingsLoad::kComplete, 2,
     "quorvista: --render needs a file name ending in .png, not '.png'\n", 0},
    {"RenderIntoAFolder", 0, "{dir}", false, {"--settings", "{file}", "--render", "{text}"},
     nullptr, SettingsLoad::kComplete, 1, "quorvista: cannot write the image 'a_folder.png'\n", 0},
    {"RenderIntoAMissingFolder", 0, "gone/x.png", false,
     {"--settings", "{file}", "--render", "{text}"},
     nullptr, SettingsLoad::kComplete, 1, "quorvista: cannot write the image 'gone/x.png'\n", 0},
};
// clang-format on

std::string Expand(std::string s, const std::string& text) {
  auto replace = [&s](const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  };
  replace("{text}", text);
  replace("{file}", kFile);
  replace("{png}", kPng);
  replace("{dir}", kFolder);
  replace("{fifo}", kPipe);
  return s;
}

int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Exact comparison: the members are what the reader converted, not results of arithmetic. Zeros
// and NaNs must also carry the expected sign; a NaN never equals a number.
bool Same(double actual, double expected) {
  if (std::isnan(expected) || std::isnan(actual)) {
    return std::isnan(expected) && std::isnan(actual) &&
           std::signbit(expected) == std::signbit(actual);
  }
  return actual == expected && std::signbit(actual) == std::signbit(expected);
}

class HostileInput : public testing::TestWithParam<BadInput> {
 protected:
  void SetUp() override {
    const BadInput& row = GetParam();
    std::string file;
    for (int line = 1; line <= 16; ++line) {
      if (line == row.line) {
        if (row.cut) break;
        file += row.text;
      } else {
        file += kBaseLines[line - 1];
      }
      file += '\n';
    }
    WriteFile(kFile, file);
    ASSERT_EQ(mkdir(kFolder, 0755), 0);
    ASSERT_EQ(mkfifo(kPipe, 0644), 0);
  }

  TempWorkDir dir_;
};

TEST_P(HostileInput, AnswersWithItsMessageOrAPicture) {
  const BadInput& row = GetParam();

  if (row.members != nullptr) {
    ViewerState state;
    EXPECT_EQ(LoadSettingsFile(state, kFile), row.load);
    const std::vector<double> start = Stored(ViewerState());
    const std::vector<double> actual = Stored(state);
    std::istringstream expected(row.members);
    static const char* const kNames[16] = {
        "m_objectType", "m_camX", "m_camY",       "m_camZ",       "m_pan", "m_tilt",
        "m_fx",         "m_fy",   "m_cx",         "m_cy",         "m_k1",  "m_k2",
        "m_p1",         "m_p2",   "m_imageWidth", "m_imageHeight"};
    for (int i = 0; i < 16; ++i) {
      std::string token;
      ASSERT_TRUE(expected >> token) << "the row lists fewer than sixteen members";
      const double want = token == "." ? start[i] : std::strtod(token.c_str(), nullptr);
      EXPECT_TRUE(Same(actual[i], want)) << kNames[i] << " is " << actual[i] << ", expected "
                                         << token << (token == "." ? " (its start value)" : "");
    }
    EXPECT_EQ(state.m_showPixelCoord, 0);
    EXPECT_EQ(state.m_showWorldCoord, 0);
  }

  std::vector<std::string> args;
  bool renders = false;
  for (const std::string& a : row.args) {
    args.push_back(Expand(a, Expand(row.text, "")));
    renders = renders || a == "{png}";
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = CommandLineMain(args, out, err);
  const std::string outText = Drain(out);
  EXPECT_EQ(status, row.exit);
  EXPECT_EQ(Drain(err), row.err);
  EXPECT_EQ(CountLines(outText), row.outLines) << outText;

  if (renders && row.exit == kExitOk) {
    // The picture has the size that the settings file gave, and only the three grey levels.
    ViewerState state;
    LoadSettingsFile(state, kFile);
    const cv::Mat picture = cv::imread(kPng, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(picture.type(), CV_8UC1);
    EXPECT_EQ(picture.cols, state.m_imageWidth);
    EXPECT_EQ(picture.rows, state.m_imageHeight);
    const int levels = cv::countNonZero(picture == 0) + cv::countNonZero(picture == 128) +
                       cv::countNonZero(picture == 255);
    EXPECT_EQ(levels, picture.rows * picture.cols) << "a grey level other than 0, 128, 255";
  } else if (renders) {
    EXPECT_NE(access(kPng, F_OK), 0) << "no picture may be written after a refusal";
  }
}

INSTANTIATE_TEST_SUITE_P(BadValueInEachPlace, HostileInput, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
