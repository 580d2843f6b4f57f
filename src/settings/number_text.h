#pragma once
// Conversions between numbers and the texts of the settings file and the dialog's boxes.
//
// They follow the C library's formatted input and output ("%d", "%lf", "%.*g") in the "C"
// numeric locale, with two differences that make them safe on any input:
//  * a text that does not start with a number consumes nothing (scanf may swallow a lone sign);
//  * an int beyond the int range saturates to INT_MIN or INT_MAX, as strtol does for long,
//    instead of scanf's undefined behaviour. A double beyond the double range becomes +-inf and
//    one below it 0 or a subnormal, as strtod does.
#include <cstddef>
#include <string>

// Longest run of characters a scan looks at after leading white space; a number written with more
// characters than this is read from its first kMaxNumberChars characters.
constexpr std::size_t kMaxNumberChars = 4096;

// Reads an int as "%d" from text[0, length): skips leading white space and takes the longest
// leading part that forms a decimal integer with an optional sign. Returns the number of
// characters consumed, white space included, or 0 when no number could be read (value untouched).
std::size_t ScanInt(const char* text, std::size_t length, int& value);

// Reads a double as "%lf" in the same way: decimal or hexadecimal notation with an optional
// exponent, "inf", "infinity", "nan" and "nan(...)" in any case, with an optional sign.
std::size_t ScanDouble(const char* text, std::size_t length, double& value);

// "%.*g" with 15 significant digits: 0.5, -40, 300, -0.95, 1e+300, inf, nan.
std::string FormatDouble15(double value);

// "%d".
std::string FormatInt(int value);

// "%lf" output: fixed-point with exactly six decimals, never an exponent (300.000000).
std::string FormatFixed6(double value);

// "%.17g": enough digits to read the same double back.
std::string FormatDouble17(double value);
