#pragma once
// Text in a picture, fitted into the region it belongs to. The lens picture lays out its legend,
// titles and labels here (and so can any other view of a lens), so that no text runs out of its
// region, off the picture or over another text, whatever the picture's size.
//
// Text is drawn in OpenCV's FONT_HERSHEY_SIMPLEX, anti-aliased, at a scale that follows the
// picture (TextStyleAt: the stroke grows with the scale) and never below kMinTextFont, the
// smallest that stays readable. Where a text must fit a room, FitText lays it out at the scale
// asked for when it fits, else at smaller scales down to kMinTextFont, wrapped at spaces, and
// where even that does not fit, shortened with "...". A room too small for one line gets nothing.
//
// InkBox is the box the strokes of a drawn line stay in, the outline included: cv::getTextSize's
// width, and above and below the baseline the font's tallest glyphs (brackets, '/' and '|' reach
// 25 units above the baseline, descenders 7.1 below and up to 8 where OpenCV rounds a thick
// stroke) plus half the stroke and the anti-aliasing's rim. Lines of text are spaced by that
// box's height, so that their boxes never overlap.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// The smallest scale drawn: FONT_HERSHEY_SIMPLEX's capitals are then 6 pixels high.
constexpr double kMinTextFont = 0.3;

struct TextStyle {
  double font = 0.38;  // the scale of FONT_HERSHEY_SIMPLEX
  int thickness = 1;   // the stroke, pixels
  int outline = 0;     // the stroke of the dark outline drawn under the text, 0 for none
};

// The style of text at scale font (at least kMinTextFont); outline adds a dark rim that keeps the
// text legible over a busy background.
TextStyle TextStyleAt(double font, bool outline);

// The box the ink of text drawn with its baseline's left end at origin stays in.
cv::Rect InkBox(const std::string& text, cv::Point origin, const TextStyle& style);
// The size of that box.
cv::Size InkSize(const std::string& text, const TextStyle& style);
// The origin that puts the ink box's top-left corner at topLeft.
cv::Point OriginAt(cv::Point topLeft, const TextStyle& style);
// The height of a line's ink box: the spacing of lines.
int LineHeight(const TextStyle& style);

// text shortened to fit width: itself when it fits, else its longest start followed by "...",
// else empty.
std::string ShortenToWidth(const std::string& text, int width, const TextStyle& style);

// Paragraphs laid out into a room.
struct FittedText {
  std::vector<std::string> lines;
  std::vector<int> paragraph;  // the paragraph each line comes from
  TextStyle style;
  int lineHeight = 0;
  cv::Size size;  // the lines' ink: the widest line's width, lines * lineHeight
};

// Lays paragraphs out to fit room: every line at most room.width wide and all of them at most
// room.height high, in one style (style's scale or a smaller one, see above).
FittedText FitText(const std::vector<std::string>& paragraphs, cv::Size room,
                   const TextStyle& style);

// One line of text as drawn, with the region of the picture it belongs to.
struct PlacedText {
  std::string text;
  cv::Point origin;  // in the picture
  TextStyle style;
  cv::Rect region;  // in the picture
};

// Draws text into an image (a whole picture or a part of it at offset in the picture) and keeps
// the list of what it drew, for the checks that every text lies in its region.
class TextPen {
 public:
  explicit TextPen(std::vector<PlacedText>* record) : record_(record) {}

  // Draws one line at origin (image coordinates); region in image coordinates too.
  void Line(cv::Mat& image, cv::Point offset, const std::string& text, cv::Point origin,
            const TextStyle& style, const cv::Scalar& colour, const cv::Rect& region) const;
  // Draws fitted text with its ink's top-left corner at topLeft, in the colour of each line's
  // paragraph (the last colour for paragraphs beyond the list).
  void Lines(cv::Mat& image, cv::Point offset, const FittedText& text, cv::Point topLeft,
             const std::vector<cv::Scalar>& colours, const cv::Rect& region) const;

 private:
  std::vector<PlacedText>* record_;
};
