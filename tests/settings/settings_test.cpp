// The settings file: the exact bytes written, and reads that follow formatted input value by value
// (any white space between values, a non-number that stops every later read without consuming
// anything, a short file, an int line holding a fraction). Also the number conversions shared
// with the dialog's boxes, which must not depend on the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "settings/number_text.h"
#include "settings/settings_file.h"
#include "support/test_support.h"
#include "support/state_support.h"

namespace {

using qvtest::ReadFile;
using qvtest::TempWorkDir;
using qvtest::Stored;
using qvtest::WriteFile;

const char kDefaultFile[] =
    "1\n0.500000\n-1.000000\n1.500000\n0.000000\n-40.000000\n300.000000\n300.000000\n"
    "320.000000\n240.000000\n0.000000\n0.000000\n0.000000\n0.000000\n640\n480\n";

TEST(SaveSettings, WritesTheSixteenLinesOfTheStartValues) {
  TempWorkDir dir;
  ViewerState state;
  ASSERT_TRUE(SaveSettings(state));
  EXPECT_EQ(ReadFile("settings.cfg"), kDefaultFile);
}

TEST(SaveSettings, RoundsToSixDecimalsAndNeverUsesAnExponent) {
  TempWorkDir dir;
  ViewerState state;
  state.m_k1 = 1e-7;
  state.m_k2 = 1.0 / 3.0;
  state.m_fx = 1e20;
  state.m_objectType = -7;
  ASSERT_TRUE(SaveSettings(state));
  const std::string text = ReadFile("settings.cfg");
  EXPECT_NE(text.find("\n0.000000\n0.333333\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n100000000000000000000.000000\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("-7\n", 0), 0u) << text;

  ViewerState loaded;
  ASSERT_TRUE(LoadSettings(loaded));
  EXPECT_EQ(loaded.m_k1, 0.0);
  EXPECT_EQ(loaded.m_k2, 0.333333);
}

TEST(SaveSettings, ReplacesAnOlderFileAndLeavesNoTemporaryFile) {
  TempWorkDir dir;
  WriteFile("settings.cfg", "old contents that are longer than the new file will be ......"
                            "..................................................................."
                            "..................................................................");
  ViewerState state;
  ASSERT_TRUE(SaveSettings(state));
  EXPECT_EQ(ReadFile("settings.cfg"), kDefaultFile);
  EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 1"), 0) << "a temporary file was left behind";
}

TEST(SaveSettings, SurvivesAGermanNumericLocale) {
  // The dialog runs under the user's locale; the file keeps its '.' whatever it is.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale other than C is installed";
  }
  TempWorkDir dir;
  ViewerState state;
  const bool saved = SaveSettings(state);
  ViewerState loaded;
  loaded.m_camX = 99;
  const bool complete = LoadSettings(loaded);
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(saved);
  EXPECT_EQ(ReadFile("settings.cfg"), kDefaultFile);
  EXPECT_TRUE(complete);
  EXPECT_EQ(loaded.m_camX, 0.5);
}

struct LoadCase {
  const char* name;
  const char* text;
  bool complete;
  // The sixteen members after loading into a state that holds the start values.
  std::vector<double> expected;
};

const std::vector<double> kStart = {1, 0.5, -1, 1.5, 0, -40, 300, 300, 320, 240, 0, 0, 0, 0, 640,
                                    480};

std::vector<double> StartWith(std::vector<double> head) {
  std::vector<double> v = kStart;
  for (std::size_t i = 0; i < head.size(); ++i) v[i] = head[i];
  return v;
}

const LoadCase kLoadCases[] = {
    {"all sixteen lines", "2\n1\n2\n3\n4\n5\n6\n7\n8\n9\n0.1\n0.2\n0.3\n0.4\n800\n600\n", true,
     {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 0.2, 0.3, 0.4, 800, 600}},
    {"one line, CR LF, tabs and no final break",
     "3 1\t2\r\n3 4 5 6 7 8 9 0.1 0.2 0.3 0.4\n\n 800 600", true,
     {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 0.2, 0.3, 0.4, 800, 600}},
    {"fifteen values: the last keeps its value and the load is short",
     "2\n1\n2\n3\n4\n5\n6\n7\n8\n9\n0.1\n0.2\n0.3\n0.4\n800\n", false,
     {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 0.2, 0.3, 0.4, 800, 480}},
    {"letters on line five stop every later read", "0\n7\n8\n9\nabc\n1\n2\n3\n4\n5\n6\n7\n8\n", true,
     StartWith({0, 7, 8, 9})},
    {"a lone minus sign is not consumed", "2\n-\n5\n", true, StartWith({2})},
    {"1.5 on the int line: 1, then .5 is the next value", "1.5\n2\n", false, StartWith({1, 0.5, 2})},
    {"an int beyond the int range saturates", "99999999999999\n1\n", false,
     StartWith({INT_MAX, 1})},
    {"empty file", "", false, kStart},
    {"white space only", " \n\t\r\n", false, kStart},
    {"exponents, signs and hexadecimal", "+2 1e2 -0.5e-1 0x10 .25", false,
     StartWith({2, 100, -0.05, 16, 0.25})},
};

TEST(LoadSettings, ReadsValueByValue) {
  for (const LoadCase& c : kLoadCases) {
    TempWorkDir dir;
    WriteFile("settings.cfg", c.text);
    ViewerState state;
    EXPECT_EQ(LoadSettings(state), c.complete) << c.name;
    EXPECT_EQ(Stored(state), c.expected) << c.name;
    EXPECT_EQ(state.m_showPixelCoord, 0) << c.name;
    EXPECT_EQ(state.m_showWorldCoord, 0) << c.name;
  }
}

TEST(LoadSettings, NonFiniteValuesAreTakenAsWritten) {
  TempWorkDir dir;
  WriteFile("settings.cfg", "1 nan inf -INFINITY 1e999 -1e-999");
  ViewerState state;
  EXPECT_FALSE(LoadSettings(state));
  EXPECT_TRUE(std::isnan(state.m_camX));
  EXPECT_EQ(state.m_camY, std::numeric_limits<double>::infinity());
  EXPECT_EQ(state.m_camZ, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(state.m_pan, std::numeric_limits<double>::infinity());
  EXPECT_EQ(state.m_tilt, 0.0);
  EXPECT_TRUE(std::signbit(state.m_tilt));
}

TEST(LoadSettings, MissingFileOrAFolderChangesNothing) {
  TempWorkDir dir;
  ViewerState state;
  EXPECT_EQ(LoadSettingsFile(state, "settings.cfg"), SettingsLoad::kUnreadable);
  ASSERT_EQ(std::system("mkdir settings.cfg"), 0);
  EXPECT_EQ(LoadSettingsFile(state, "settings.cfg"), SettingsLoad::kUnreadable);
  EXPECT_EQ(Stored(state), kStart);
}

TEST(LoadSettings, SaveThenLoadGivesTheRoundedMembers) {
  TempWorkDir dir;
  ViewerState saved;
  saved.m_camX = 2.0000004;  // six decimals: 2.000000
  saved.m_pan = -179.9999996;
  saved.m_imageWidth = 1;
  ASSERT_TRUE(SaveSettings(saved));
  ViewerState loaded;
  ASSERT_TRUE(LoadSettings(loaded));
  EXPECT_EQ(loaded.m_camX, 2.0);
  EXPECT_EQ(loaded.m_pan, -180.0);
  EXPECT_EQ(loaded.m_imageWidth, 1);
}

// Number conversions of the boxes and the file -------------------------------------------------

TEST(NumberText, ScanLikeFormattedInputButConsumeNothingOnFailure) {
  struct Case {
    const char* text;
    std::size_t intUsed;
    int intValue;
    std::size_t doubleUsed;
    double doubleValue;
  };
  const Case cases[] = {
      {"42", 2, 42, 2, 42},
      {"  -7abc", 4, -7, 4, -7},
      {"1.5", 1, 1, 3, 1.5},
      {"1e", 1, 1, 1, 1},  // the longest part that forms a number
      {"abc", 0, 0, 0, 0},
      {"-", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"   ", 0, 0, 0, 0},
      {"9999999999", 10, INT_MAX, 10, 9999999999.0},
      {"-9999999999", 11, INT_MIN, 11, -9999999999.0},
      {"-0", 2, 0, 2, -0.0},
      {"1e308", 1, 1, 5, 1e308},
  };
  for (const Case& c : cases) {
    int i = 0;
    double d = 0;
    EXPECT_EQ(ScanInt(c.text, std::strlen(c.text), i), c.intUsed) << c.text;
    EXPECT_EQ(i, c.intValue) << c.text;
    EXPECT_EQ(ScanDouble(c.text, std::strlen(c.text), d), c.doubleUsed) << c.text;
    EXPECT_EQ(d, c.doubleValue) << c.text;
  }
  // Only the given length is looked at.
  int i = 0;
  EXPECT_EQ(ScanInt("12345", 3, i), 3u);
  EXPECT_EQ(i, 123);
}

TEST(NumberText, FifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{0.5, "0.5"},     {-40, "-40"},     {300, "300"},
                        {-0.95, "-0.95"}, {-1 + 0.05, "-0.95"}, {1e300, "1e+300"},
                        {0.1 + 0.2, "0.3"}, {-0.0, "-0"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDouble15(c.value), c.text) << c.value;
  EXPECT_EQ(FormatInt(INT_MIN), "-2147483648");
}

}  // namespace
