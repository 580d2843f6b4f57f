// Fuzz target: the conversions between box text and numbers.
//
// The dialog reads an int box from its first 63 characters and a double box from its first 399
// (ScanInt, ScanDouble), and shows a double with 15 significant digits (FormatDouble15); the
// settings file writes doubles with "%lf" (FormatFixed6). Students type anything into the boxes:
// "nan", "1e308", "-0", "9999999999", nothing, letters. For every input this target checks:
//  * ScanInt against a plain reference reader: same characters consumed, same value, with values
//    beyond the int range saturated; and against sscanf("%d") wherever that is defined;
//  * ScanDouble against sscanf("%lf"): every text that sscanf reads as a number is read, to the
//    same value (NaN to NaN, signs of zeros and NaNs included);
//  * the round trips: FormatInt reads back to the same int; the 15-digit text of a double reads
//    back completely, to a value that shows the same 15-digit text again and lies within half a
//    unit of the 15th digit plus the rounding of the read (relative 5e-15 + DBL_EPSILON, plus
//    one subnormal step for values below DBL_MIN, whose spacing is absolute) -- except for the
//    few doubles whose 15-digit text rounds up beyond the largest double, which must read back
//    as the infinity of their sign; the
//    "%lf" text reads back completely to a value that writes the same "%lf" text again.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "settings/number_text.h"

namespace {

constexpr std::size_t kIntBoxChars = 63;
constexpr std::size_t kDoubleBoxChars = 399;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%d" read by hand: white space, an optional sign, at least one decimal digit; saturating.
std::size_t ReferenceInt(const char* text, std::size_t length, long long& value, bool& fits) {
  std::size_t i = 0;
  while (i < length && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  long long magnitude = 0;
  fits = true;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1) {
      magnitude = static_cast<long long>(INT_MAX) + 1;
      fits = false;
    }
    ++i;
  }
  if (i == digits) return 0;
  value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) {
    value = INT_MAX;
    fits = false;
  }
  return i;
}

bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  }
  return a == b && std::signbit(a) == std::signbit(b);
}

std::string Show(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a (%.17g)", v, v);
  return buffer;
}

void CheckInt(const char* text, std::size_t length) {
  int value = 12345;
  const std::size_t used = ScanInt(text, length, value);
  long long expected = 0;
  bool fits = false;
  // The reference stops at a NUL, as a C string would.
  const std::size_t cLength = strnlen(text, length);
  const std::size_t expectedUsed = ReferenceInt(text, cLength, expected, fits);
  QV_CHECK(used == expectedUsed, "ScanInt consumed an unexpected number of characters",
           std::string(text, cLength));
  if (used == 0) {
    QV_CHECK(value == 12345, "ScanInt changed the value without reading a number");
    return;
  }
  QV_CHECK(value == expected, "ScanInt read a wrong value", std::string(text, cLength));
  if (fits) {
    const std::string copy(text, cLength);
    int scanned = 0;
    int count = 0;
    if (std::sscanf(copy.c_str(), "%d%n", &scanned, &count) == 1) {
      QV_CHECK(scanned == value && static_cast<std::size_t>(count) == used,
               "ScanInt and sscanf(\"%d\") disagree", copy);
    }
  }
  // The int box shows the value with "%d"; that text reads back whole to the same int.
  const std::string shown = FormatInt(value);
  int back = 0;
  QV_CHECK(ScanInt(shown.data(), shown.size(), back) == shown.size() && back == value,
           "FormatInt does not read back", shown);
}

// The doubles above this one show as 1.79769313486232e+308 with 15 digits, which lies beyond the
// largest double and reads back as infinity: the box's "%.*g" text cannot hold them. That is the
// box format's own limit (the value was already beyond any sensible input), not a reader fault.
constexpr double kLargestShownFinite = 1.797693134862315e308;

void CheckDoubleRoundTrips(double value) {
  // The double box: 15 significant digits.
  const std::string shown = FormatDouble15(value);
  double back = 0.0;
  QV_CHECK(ScanDouble(shown.data(), shown.size(), back) == shown.size(),
           "the 15-digit text of a double does not read back whole", shown);
  if (std::isfinite(value) && std::fabs(value) > kLargestShownFinite) {
    QV_CHECK(std::isinf(back) && std::signbit(back) == std::signbit(value),
             "the 15-digit text of a double next to the largest did not become infinity", shown);
  } else {
    QV_CHECK(FormatDouble15(back) == shown, "the 15-digit text changes on a second round trip",
             shown + " -> " + FormatDouble15(back));
    if (std::isnan(value) || std::isinf(value) || value == 0.0) {
      QV_CHECK(SameDouble(back, value), "a special value does not survive the 15-digit text",
               shown);
    } else {
      const double error = std::fabs(back - value);
      const double allowed = (5e-15 + DBL_EPSILON) * std::fabs(value) + DBL_TRUE_MIN;
      QV_CHECK(error <= allowed, "the 15-digit text moved the value too far",
               Show(value) + " -> " + shown + " -> " + Show(back));
    }
  }

  // The settings file: "%lf".
  const std::string fixed = FormatFixed6(value);
  double restored = 0.0;
  QV_CHECK(ScanDouble(fixed.data(), fixed.size(), restored) == fixed.size(),
           "the \"%lf\" text of a double does not read back whole", fixed);
  QV_CHECK(FormatFixed6(restored) == fixed, "the \"%lf\" text changes on a second round trip",
           fixed + " -> " + FormatFixed6(restored));
}

void CheckDouble(const char* text, std::size_t length) {
  double value = 12345.0;
  const std::size_t used = ScanDouble(text, length, value);
  QV_CHECK(used <= length, "ScanDouble consumed more than it was given");
  const std::string copy(text, strnlen(text, length));
  double scanned = 0.0;
  int count = 0;
  const bool scanfReads = std::sscanf(copy.c_str(), "%lf%n", &scanned, &count) == 1;
  if (used == 0) {
    QV_CHECK(value == 12345.0, "ScanDouble changed the value without reading a number");
    QV_CHECK(!scanfReads, "sscanf(\"%lf\") reads a number that ScanDouble does not", copy);
    return;
  }
  if (scanfReads) {
    QV_CHECK(SameDouble(scanned, value), "ScanDouble and sscanf(\"%lf\") read different values",
             copy + ": " + Show(value) + " vs " + Show(scanned));
  }
  CheckDoubleRoundTrips(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CheckInt(text, size < kIntBoxChars ? size : kIntBoxChars);
  CheckDouble(text, size < kDoubleBoxChars ? size : kDoubleBoxChars);
  // The raw bits of the first eight bytes as a double reach every NaN, subnormal and limit.
  if (size >= 8) {
    double bits;
    std::memcpy(&bits, data, sizeof bits);
    CheckDoubleRoundTrips(bits);
  }
  return 0;
}
