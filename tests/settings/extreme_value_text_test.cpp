// Extreme doubles on their way through text and back: a box shows a member with 15 significant
// digits and reads its text back with "%lf"; the settings file writes "%lf" output (six decimals)
// and reads it back. For each value the table gives both texts and what they read back as, so
// that NaN keeps its sign, -0 stays -0, an infinity stays one, subnormals survive the box, and the
// limits of each format are pinned down: the largest doubles show as 1.79769313486232e+308,
// which lies beyond the largest double and reads back as infinity (the box format's own limit),
// and the file's six decimals turn every value below 5e-7 into a zero of its sign.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "settings/number_text.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal doubles with the same sign (so -0 differs from 0); NaN matches a NaN of the same sign.
bool Same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  }
  return a == b && std::signbit(a) == std::signbit(b);
}

double ReadWhole(const std::string& text) {
  double value = 12345.0;
  EXPECT_EQ(ScanDouble(text.data(), text.size(), value), text.size()) << text;
  return value;
}

struct ExtremeValue {
  double value;
  const char* boxText;  // FormatDouble15
  double boxBack;       // what the box text reads back as
  const char*
      fileText;     // FormatFixed6; nullptr: a plain integer with ".000000" (checked by length)
  double fileBack;  // what the file text reads back as
};

const ExtremeValue kValues[] = {
    {kNaN, "nan", kNaN, "nan", kNaN},
    {-kNaN, "-nan", -kNaN, "-nan", -kNaN},
    {kInf, "inf", kInf, "inf", kInf},
    {-kInf, "-inf", -kInf, "-inf", -kInf},
    {-0.0, "-0", -0.0, "-0.000000", -0.0},
    {1e308, "1e+308", 1e308, nullptr, 1e308},
    {9999999999.0, "9999999999", 9999999999.0, "9999999999.000000", 9999999999.0},
    {DBL_TRUE_MIN, "4.94065645841247e-324", DBL_TRUE_MIN, "0.000000", 0.0},
    {-DBL_TRUE_MIN, "-4.94065645841247e-324", -DBL_TRUE_MIN, "-0.000000", -0.0},
    {4.9999e-7, "4.9999e-07", 4.9999e-7, "0.000000", 0.0},
    {5.0001e-7, "5.0001e-07", 5.0001e-7, "0.000001", 0.000001},
    // The largest doubles: the file's "%lf" holds all 309 digits, the box's 15 digits round up
    // beyond the largest double.
    {DBL_MAX, "1.79769313486232e+308", kInf, nullptr, DBL_MAX},
    {-DBL_MAX, "-1.79769313486232e+308", -kInf, nullptr, -DBL_MAX},
    {1.797693134862315e308, "1.79769313486231e+308", 1.79769313486231e308, nullptr,
     1.797693134862315e308},
};

TEST(ExtremeValueText, BoxAndFileTextsReadBack) {
  for (const ExtremeValue& v : kValues) {
    const std::string shown = FormatDouble15(v.value);
    EXPECT_EQ(shown, v.boxText);
    EXPECT_TRUE(Same(ReadWhole(shown), v.boxBack)) << shown;

    const std::string saved = FormatFixed6(v.value);
    if (v.fileText != nullptr) {
      EXPECT_EQ(saved, v.fileText);
    } else {
      // An integer of 309 digits (the sign aside) and six zero decimals, never an exponent.
      EXPECT_EQ(saved.size(), (v.value < 0 ? 1u : 0u) + 309u + 7u) << saved;
      EXPECT_EQ(saved.substr(saved.size() - 7), ".000000") << saved;
      EXPECT_EQ(saved.find('e'), std::string::npos) << saved;
    }
    EXPECT_TRUE(Same(ReadWhole(saved), v.fileBack)) << saved;
  }
}

// Values that a box shows with 15 digits come back within half a unit of the 15th digit; the
// second trip through the box changes nothing more. Tolerance: 5e-15 relative for the rounding to
// 15 digits, plus DBL_EPSILON for the rounding of the read.
TEST(ExtremeValueText, BoxTextIsStableAfterOneTrip) {
  for (double value : {DBL_MIN, -DBL_MIN, 0.1 + 0.2, 1.0 / 3.0, -179.99999999999997, 1e-300,
                       123456789.123456789, 2.2250738585072009e-308}) {
    const std::string shown = FormatDouble15(value);
    const double back = ReadWhole(shown);
    EXPECT_LE(std::fabs(back - value), (5e-15 + DBL_EPSILON) * std::fabs(value)) << shown;
    EXPECT_EQ(FormatDouble15(back), shown);
  }
}

TEST(ExtremeValueText, IntBoxShowsAndReadsBackTheLimits) {
  for (int value : {INT_MIN, -1, 0, INT_MAX}) {
    const std::string shown = FormatInt(value);
    int back = 12345;
    EXPECT_EQ(ScanInt(shown.data(), shown.size(), back), shown.size());
    EXPECT_EQ(back, value);
  }
}

}  // namespace
