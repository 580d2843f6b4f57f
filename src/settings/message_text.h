#pragma once
// Text from outside (a file name, an environment variable, a piece of a file) made fit for a
// one-line message.
#include <cstddef>
#include <string>
#include <string_view>

// text with every control character (and DEL) shown as '?', so that a message holding it stays
// one line on a terminal or in a message box.
std::string PrintableText(const std::string& text);

// Longest piece of a file's text that QuotedPiece shows.
constexpr std::size_t kMaxQuotedPiece = 40;

// A piece of a file's text for a message: between single quotes, printable, cut to
// kMaxQuotedPiece characters with "..." where it was cut.
std::string QuotedPiece(std::string_view text);
