#include "settings/number_text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The "C" locale, so that the decimal point is '.' whatever the process locale says.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

std::size_t SkipSpace(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Copies the candidate number after the white space into a terminated buffer: the characters up
// to the next white space, at most kMaxNumberChars of them.
std::size_t CopyToken(const char* text, std::size_t length, char (&buffer)[kMaxNumberChars + 1]) {
  std::size_t n = 0;
  while (n < length && n < kMaxNumberChars && text[n] != '\0' &&
         !std::isspace(static_cast<unsigned char>(text[n]))) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = '\0';
  return n;
}

}  // namespace

std::size_t ScanInt(const char* text, std::size_t length, int& value) {
  const std::size_t space = SkipSpace(text, length);
  char buffer[kMaxNumberChars + 1];
  CopyToken(text + space, length - space, buffer);
  // strtol would also accept base prefixes and locale digits with other bases; base 10 in the
  // "C" locale is exactly "%d".
  errno = 0;
  char* end = nullptr;
  const long parsed = strtol_l(buffer, &end, 10, CLocale());
  if (end == buffer) return 0;
  if (parsed > INT_MAX) {
    value = INT_MAX;
  } else if (parsed < INT_MIN) {
    value = INT_MIN;
  } else {
    value = static_cast<int>(parsed);
  }
  return space + static_cast<std::size_t>(end - buffer);
}

std::size_t ScanDouble(const char* text, std::size_t length, double& value) {
  const std::size_t space = SkipSpace(text, length);
  char buffer[kMaxNumberChars + 1];
  CopyToken(text + space, length - space, buffer);
  char* end = nullptr;
  const double parsed = strtod_l(buffer, &end, CLocale());
  if (end == buffer) return 0;
  value = parsed;
  return space + static_cast<std::size_t>(end - buffer);
}

namespace {

// snprintf in the "C" locale; the buffer holds any "%lf" of a double (at most 317 characters).
template <typename... Args>
std::string FormatC(const char* format, Args... args) {
  char buffer[400];
  const locale_t previous = uselocale(CLocale());
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  uselocale(previous);
  if (n < 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

}  // namespace

std::string FormatDouble15(double value) { return FormatC("%.*g", 15, value); }

std::string FormatInt(int value) { return FormatC("%d", value); }

std::string FormatFixed6(double value) { return FormatC("%lf", value); }

std::string FormatDouble17(double value) { return FormatC("%.17g", value); }
