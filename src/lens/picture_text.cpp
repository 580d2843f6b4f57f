#include "lens/picture_text.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
// FONT_HERSHEY_SIMPLEX's tallest glyphs above the baseline and deepest below it, in font units
// (the descenders reach 7.1; OpenCV's rounding of a thick stroke's points adds up to one pixel).
constexpr double kAscent = 25.0;
constexpr double kDescent = 8.0;
const char* const kEllipsis = "...";

int Stroke(const TextStyle& style) { return std::max(style.thickness, style.outline); }

// Ink beyond the strokes' centre lines: half the widest stroke and the anti-aliased rim.
double Rim(const TextStyle& style) { return Stroke(style) / 2.0 + 1.5; }

int Above(const TextStyle& style) {
  return static_cast<int>(std::ceil(kAscent * style.font + Rim(style)));
}

int Below(const TextStyle& style) {
  return static_cast<int>(std::ceil(kDescent * style.font + Rim(style)));
}

int Side(const TextStyle& style) { return static_cast<int>(std::ceil(Rim(style))); }

int InkWidth(const std::string& text, const TextStyle& style) {
  if (text.empty()) return 0;
  int base = 0;
  const cv::Size size = cv::getTextSize(text, kFont, style.font, Stroke(style), &base);
  return size.width + 2 * Side(style);
}

// The words of text, split at spaces (runs of spaces count as one).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t space = text.find(' ', start);
    const std::size_t end = space == std::string::npos ? text.size() : space;
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// paragraph wrapped at spaces into lines at most width wide; a word wider than width is shortened
// on a line of its own, and left out where not even "..." fits.
std::vector<std::string> Wrap(const std::string& paragraph, int width, const TextStyle& style) {
  if (InkWidth(paragraph, style) <= width) return {paragraph};  // its own spacing kept
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& word : Words(paragraph)) {
    const std::string longer = line.empty() ? word : line + " " + word;
    if (InkWidth(longer, style) <= width) {
      line = longer;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line.clear();
    if (InkWidth(word, style) <= width) {
      line = word;
    } else {
      const std::string shortened = ShortenToWidth(word, width, style);
      if (!shortened.empty()) lines.push_back(shortened);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The wrapped lines of every paragraph at style.
std::vector<std::vector<std::string>> WrapAll(const std::vector<std::string>& paragraphs, int width,
                                              const TextStyle& style) {
  std::vector<std::vector<std::string>> wrapped;
  for (const std::string& paragraph : paragraphs) wrapped.push_back(Wrap(paragraph, width, style));
  return wrapped;
}

// The rest of a paragraph from line `from` on, as one line shortened to width.
std::string RestShortened(const std::vector<std::string>& lines, std::size_t from, int width,
                          const TextStyle& style, bool more) {
  std::string rest;
  for (std::size_t k = from; k < lines.size(); ++k) rest += (rest.empty() ? "" : " ") + lines[k];
  if (more) rest += std::string(" ") + kEllipsis;
  return ShortenToWidth(rest, width, style);
}

}  // namespace

TextStyle TextStyleAt(double font, bool outline) {
  TextStyle style;
  style.font = std::max(kMinTextFont, font);
  style.thickness = std::max(1, static_cast<int>(std::lround(style.font * 1.9)));
  style.outline =
      outline ? style.thickness + 2 * std::max(1, static_cast<int>(std::lround(style.font))) : 0;
  return style;
}

cv::Rect InkBox(const std::string& text, cv::Point origin, const TextStyle& style) {
  if (text.empty()) return cv::Rect(origin.x, origin.y, 0, 0);
  const int side = Side(style);
  const int above = Above(style);
  return cv::Rect(origin.x - side, origin.y - above, InkWidth(text, style), above + Below(style));
}

cv::Size InkSize(const std::string& text, const TextStyle& style) {
  return InkBox(text, cv::Point(0, 0), style).size();
}

cv::Point OriginAt(cv::Point topLeft, const TextStyle& style) {
  return cv::Point(topLeft.x + Side(style), topLeft.y + Above(style));
}

int LineHeight(const TextStyle& style) { return Above(style) + Below(style); }

std::string ShortenToWidth(const std::string& text, int width, const TextStyle& style) {
  if (InkWidth(text, style) <= width) return text;
  // The longest start that fits with the ellipsis; the widths grow with the length, so halve.
  std::size_t low = 0;  // fits (the bare ellipsis, checked below)
  std::size_t high = text.size();
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    if (InkWidth(text.substr(0, mid) + kEllipsis, style) <= width) {
      low = mid;
    } else {
      high = mid;
    }
  }
  std::string start = text.substr(0, low);
  while (!start.empty() && start.back() == ' ') start.pop_back();
  const std::string shortened = start + kEllipsis;
  return InkWidth(shortened, style) <= width ? shortened : std::string();
}

FittedText FitText(const std::vector<std::string>& paragraphs, cv::Size room,
                   const TextStyle& style) {
  FittedText fitted;
  const bool outline = style.outline > 0;
  TextStyle at = style;
  std::vector<std::vector<std::string>> wrapped;
  std::size_t rows = 0;
  while (true) {
    wrapped = WrapAll(paragraphs, room.width, at);
    rows = room.height / std::max(1, LineHeight(at));
    std::size_t needed = 0;
    for (const auto& lines : wrapped) needed += lines.size();
    if (needed <= rows || at.font <= kMinTextFont) break;
    at = TextStyleAt(std::max(kMinTextFont, at.font * 0.9), outline);
  }
  fitted.style = at;
  fitted.lineHeight = LineHeight(at);
  // Too many lines even at the smallest scale: the longest paragraphs give up lines first (their
  // last line kept shortened), then the last paragraphs go, the last line kept saying so.
  std::vector<std::size_t> counts;
  std::size_t total = 0;
  for (const auto& lines : wrapped) {
    counts.push_back(lines.size());
    total += lines.size();
  }
  while (total > rows) {
    std::size_t longest = counts.size();
    for (std::size_t p = 0; p < counts.size(); ++p) {
      if (counts[p] > 1 && (longest == counts.size() || counts[p] >= counts[longest])) longest = p;
    }
    if (longest == counts.size()) break;
    --counts[longest];
    --total;
  }
  std::size_t kept = std::min(counts.size(), rows);
  for (std::size_t p = 0; p < kept; ++p) {
    const bool lastKept = p + 1 == kept && kept < counts.size();
    for (std::size_t k = 0; k < counts[p]; ++k) {
      const bool lastLine = k + 1 == counts[p];
      std::string line = wrapped[p][k];
      if (lastLine && (counts[p] < wrapped[p].size() || lastKept)) {
        line = RestShortened(wrapped[p], k, room.width, at, lastKept);
      }
      fitted.lines.push_back(line);
      fitted.paragraph.push_back(static_cast<int>(p));
    }
  }
  int widest = 0;
  for (const std::string& line : fitted.lines) widest = std::max(widest, InkWidth(line, at));
  fitted.size = cv::Size(widest, static_cast<int>(fitted.lines.size()) * fitted.lineHeight);
  return fitted;
}

void TextPen::Line(cv::Mat& image, cv::Point offset, const std::string& text, cv::Point origin,
                   const TextStyle& style, const cv::Scalar& colour, const cv::Rect& region) const {
  if (text.empty()) return;
  if (style.outline > 0) {
    cv::putText(image, text, origin, kFont, style.font, cv::Scalar(0, 0, 0), style.outline,
                cv::LINE_AA);
  }
  cv::putText(image, text, origin, kFont, style.font, colour, style.thickness, cv::LINE_AA);
  if (record_ != nullptr) {
    record_->push_back(
        {text, origin + offset, style, cv::Rect(region.tl() + offset, region.size())});
  }
}

void TextPen::Lines(cv::Mat& image, cv::Point offset, const FittedText& text, cv::Point topLeft,
                    const std::vector<cv::Scalar>& colours, const cv::Rect& region) const {
  for (std::size_t k = 0; k < text.lines.size(); ++k) {
    const int p = text.paragraph[k];
    const cv::Scalar& colour =
        colours.empty() ? cv::Scalar(255, 255, 255)
                        : colours[std::min(static_cast<std::size_t>(p), colours.size() - 1)];
    const cv::Point origin =
        OriginAt(topLeft + cv::Point(0, static_cast<int>(k) * text.lineHeight), text.style);
    Line(image, offset, text.lines[k], origin, text.style, colour, region);
  }
}
