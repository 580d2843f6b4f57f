#include "render/annotations.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "render/draw_object.h"
#include "render/pixel.h"

namespace {

const cv::Scalar kTextColour(kSolidGrey, kSolidGrey, kSolidGrey, 0);
constexpr double kLabelScale = 0.4;
constexpr double kLabelRaise = 5.0;  // the label's baseline sits this far above the end
constexpr double kReadoutScale = 1.0;
const cv::Point kReadoutOrigin(10, 30);

bool Unmoved(const ImagePoint& end, const ImagePoint& projected) {
  return end.x == projected.x && end.y == projected.y;
}

// "(v0,v1,...)" with each value as "%.<decimals>lf" would print it, into text. std::to_chars with
// a precision rounds exactly as printf does in the "C" locale, at a fraction of its cost, which
// matters with a dozen labels on every key press. Returns the length, or kLabelBufferSize when the
// text does not fit (it is then not drawn).
int FormatTuple(const double* values, int count, int decimals, char (&text)[kLabelBufferSize]) {
  char* out = text;
  char* const end = text + kLabelBufferSize - 1;  // room for the terminator
  auto put = [&](char c) {
    if (out == end) return false;
    *out++ = c;
    return true;
  };
  if (!put('(')) return kLabelBufferSize;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !put(',')) return kLabelBufferSize;
    const double v = values[i];
    if (std::isnan(v)) {
      // printf spells a NaN "nan" or "-nan"; to_chars agrees but keep it explicit.
      for (const char* p = std::signbit(v) ? "-nan" : "nan"; *p != '\0'; ++p) {
        if (!put(*p)) return kLabelBufferSize;
      }
      continue;
    }
    const std::to_chars_result r = std::to_chars(out, end, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return kLabelBufferSize;
    out = r.ptr;
  }
  if (!put(')')) return kLabelBufferSize;
  *out = '\0';
  return static_cast<int>(out - text);
}

// Draws text with its baseline origin at column round(x), row round(y - 5).
void DrawLabelText(cv::Mat& image, const char* text, int length, double x, double y) {
  int col = 0;
  int row = 0;
  if (length < 0 || length >= kLabelBufferSize) return;
  if (!RoundToPixel(x, col) || !RoundToPixel(y - kLabelRaise, row)) return;
  cv::putText(image, text, {col, row}, cv::FONT_HERSHEY_SIMPLEX, kLabelScale, kTextColour, 1,
              cv::LINE_8, false);
}

}  // namespace

int FormatPixelLabel(double x, double y, char (&text)[kLabelBufferSize]) {
  const double values[2] = {x, y};
  return FormatTuple(values, 2, 1, text);
}

int FormatWorldLabel(const Point3D& point, char (&text)[kLabelBufferSize]) {
  const double values[3] = {point.x, point.y, point.z};
  return FormatTuple(values, 3, 0, text);
}

void DrawPixelLabel(cv::Mat& image, double x, double y) {
  char text[kLabelBufferSize];
  DrawLabelText(image, text, FormatPixelLabel(x, y, text), x, y);
}

void DrawWorldLabel(cv::Mat& image, double x, double y, const Point3D& point) {
  char text[kLabelBufferSize];
  DrawLabelText(image, text, FormatWorldLabel(point, text), x, y);
}

void DrawEdgeLabels(const ViewerState& view, cv::Mat& image, const WireObject& object,
                    const std::vector<ImagePoint>& projected, int from, int to,
                    const ImagePoint& first, const ImagePoint& second) {
  if (view.m_showPixelCoord == 0 && view.m_showWorldCoord == 0) return;
  const bool firstUnmoved = Unmoved(first, projected[from]);
  const bool secondUnmoved = Unmoved(second, projected[to]);
  if (view.m_showPixelCoord != 0) {
    if (firstUnmoved) DrawPixelLabel(image, first.x, first.y);
    if (secondUnmoved) DrawPixelLabel(image, second.x, second.y);
  }
  if (view.m_showWorldCoord != 0) {
    if (firstUnmoved) DrawWorldLabel(image, first.x, first.y, object.points[from]);
    if (secondUnmoved) DrawWorldLabel(image, second.x, second.y, object.points[to]);
  }
}

void FormatAngleReadout(double c, char (&text)[kReadoutBufferSize]) {
  if (std::isnan(c)) {
    std::snprintf(text, sizeof text, "%s", kReadoutUndefined);
    return;
  }
  // Rounding can push the cosine of (anti)parallel images a hair beyond +-1, where acos has no
  // value; such a cosine stands for 0 or 180 degrees.
  const double clamped = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  const double degrees = std::acos(clamped) * 180.0 / kPi;
  std::snprintf(text, sizeof text, "%.1lf deg", degrees);
}

void DrawAngleReadout(const ViewerState& view, const WireObject& object, int drawnEdges,
                      cv::Mat& image) {
  if (view.m_objectType != OBJECT_PARALLEL_LINE || drawnEdges < 2) return;
  ImagePoint a1, a2, b1, b2;
  const Edge lineA{object.edges[0].from, object.edges[0].to, EDGE_LINE};
  const Edge lineB{object.edges[1].from, object.edges[1].to, EDGE_LINE};
  ClipEdge(view.m_camera, object, lineA, view.m_nearClip, image.cols, image.rows, a1, a2);
  ClipEdge(view.m_camera, object, lineB, view.m_nearClip, image.cols, image.rows, b1, b2);
  const double dx0 = a2.x - a1.x;
  const double dy0 = a2.y - a1.y;
  const double dx1 = b2.x - b1.x;
  const double dy1 = b2.y - b1.y;
  const double c = (dx0 * dx1 + dy0 * dy1) /
                   (std::sqrt(dx0 * dx0 + dy0 * dy0) * std::sqrt(dx1 * dx1 + dy1 * dy1));
  char text[kReadoutBufferSize];
  FormatAngleReadout(c, text);
  cv::putText(image, text, kReadoutOrigin, cv::FONT_HERSHEY_SIMPLEX, kReadoutScale, kTextColour, 1,
              cv::LINE_8, false);
}
