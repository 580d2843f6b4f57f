/*
 * Draws a study's results into images supplied by the caller and prepares board outlines for a 3D
 * overview. Both drawing functions clear the image, fit the camera's image rectangle into it with
 * one shared helper, and then paint inside that rectangle. The coverage dots and the outlines take
 * their colour from the same view index and view count, so a board can be recognised in both.
 */
#include "study/study_pictures.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "lens/lens_field.h"
#include "study/heat_map.h"

namespace {

constexpr int kPictureMargin = 8;
// Colours are in blue, green, red order, as the 8-bit images expect.
const cv::Scalar kPictureBackground(40, 30, 24);
const cv::Scalar kRectangleColour(225, 225, 225);
const cv::Scalar kCellLineColour(78, 72, 68);

// The image rectangle of width x height, scaled to fit picture with kPictureMargin around it.
cv::Rect2d FitRectangle(int width, int height, const cv::Mat& picture) {
  // The floor of 1 keeps the scale positive when the picture is smaller than its margins: 10
  // pixels wide would otherwise leave -6.
  const double room = std::max(1, picture.cols - 2 * kPictureMargin);
  const double roomY = std::max(1, picture.rows - 2 * kPictureMargin);
  // The smaller ratio keeps the aspect ratio. For 1920 x 1080 in a 656 x 400 picture the ratios
  // are 640 / 1920 and 384 / 1080; the first wins, giving 640 x 360 at (8, 20).
  const double scale = std::min(room / width, roomY / height);
  const double w = width * scale;
  const double h = height * scale;
  return {(picture.cols - w) / 2.0, (picture.rows - h) / 2.0, w, h};
}

cv::Point Round(double x, double y) {
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

}  // namespace

OverviewColour StudyViewColour(int i, int n) {
  // Hue i / n of the circle, as red, green, blue at full saturation and value.
  const double h = n > 0 ? 6.0 * (static_cast<double>(i % n) / n) : 0.0;
  // The remainder i % n stays below n, so h stays below 6 and the default case is sector 5. For i
  // = 1, n = 4, h is 1.5: sector 1, f = 0.5, so red 128, green 255, blue 0.
  const int sector = static_cast<int>(h);
  const double f = h - sector;
  const auto byte = [](double v) { return static_cast<unsigned char>(std::lround(v * 255.0)); };
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  switch (sector) {
    case 0:
      r = 1.0, g = f;
      break;
    case 1:
      r = 1.0 - f, g = 1.0;
      break;
    case 2:
      g = 1.0, b = f;
      break;
    case 3:
      g = 1.0 - f, b = 1.0;
      break;
    case 4:
      r = f, b = 1.0;
      break;
    default:
      r = 1.0, b = 1.0 - f;
      break;
  }
  return {byte(b), byte(g), byte(r)};
}

void DrawCoverage(const StudyResult& result, cv::Mat& image) {
  if (image.empty() || image.type() != CV_8UC3) return;
  // Cleared before the size check, so a result without a valid size shows plain background and not
  // the previous picture.
  image.setTo(kPictureBackground);
  const int width = result.truth.width;
  const int height = result.truth.height;
  if (width <= 0 || height <= 0) return;
  const cv::Rect2d frame = FitRectangle(width, height, image);
  // Only the nine inner lines; the rectangle drawn afterwards supplies the outer edges and covers
  // the line ends.
  for (int k = 1; k < 10; ++k) {
    const double x = frame.x + frame.width * k / 10.0;
    const double y = frame.y + frame.height * k / 10.0;
    cv::line(image, Round(x, frame.y), Round(x, frame.y + frame.height), kCellLineColour, 1);
    cv::line(image, Round(frame.x, y), Round(frame.x + frame.width, y), kCellLineColour, 1);
  }
  cv::rectangle(image, Round(frame.x, frame.y),
                Round(frame.x + frame.width, frame.y + frame.height), kRectangleColour, 1);
  // One factor serves both axes because the frame keeps the image's proportions.
  const double scale = frame.width / width;
  const int n = static_cast<int>(result.views.size());
  for (int i = 0; i < n; ++i) {
    const cv::Scalar colour = ToScalar(StudyViewColour(i, n));
    for (const ImagePoint& p : result.views[i].corners) {
      cv::circle(image, Round(frame.x + p.x * scale, frame.y + p.y * scale), 1, colour, cv::FILLED);
    }
  }
}

void DrawLensErrorMap(const StudyResult& result, cv::Mat& image) {
  if (image.empty() || image.type() != CV_8UC3) return;
  image.setTo(kPictureBackground);
  const int width = result.truth.width;
  const int height = result.truth.height;
  if (width <= 0 || height <= 0 || result.lens.field.empty()) return;
  const cv::Rect2d frame = FitRectangle(width, height, image);
  const cv::Rect inside(Round(frame.x, frame.y),
                        Round(frame.x + frame.width, frame.y + frame.height));
  if (inside.width < 2 || inside.height < 2) return;
  // A view into image, not a copy, so what is painted here lands in the caller's picture.
  cv::Mat map = image(inside);
  // A largest error that is zero or not finite falls back to 1, so the colour range never
  // collapses.
  const double hi = std::isfinite(result.lens.max) && result.lens.max > 0.0 ? result.lens.max : 1.0;
  std::vector<double> levels;
  const double step = ContourStep(hi);
  // Levels stay strictly between 0 and hi: a step of 0.25 with hi = 1 would give 0.25, 0.5 and
  // 0.75.
  for (int k = 1; k * step < hi; ++k) levels.push_back(k * step);
  DrawHeatMap(result.lens.field, 0.0, hi, levels, map);
}

std::vector<OverviewOutline> StudyOutlines(const StudyResult& result, const CameraModel& camera) {
  std::vector<OverviewOutline> outlines;
  const int n = static_cast<int>(result.views.size());
  const double(&R)[3][3] = camera.R;
  for (int i = 0; i < n; ++i) {
    OverviewOutline outline;
    outline.colour = StudyViewColour(i, n);
    for (int k = 0; k < 4; ++k) {
      // world = C + R^T p: the rows of R are the camera's axes in world coordinates.
      const Point3D& p = result.views[i].outline[k];
      // Each world coordinate uses one column of R, which is the transpose at work; with R the
      // identity this is just the centre plus p.
      outline.corners[k] = {camera.center.x + ((R[0][0] * p.x + R[1][0] * p.y) + R[2][0] * p.z),
                            camera.center.y + ((R[0][1] * p.x + R[1][1] * p.y) + R[2][1] * p.z),
                            camera.center.z + ((R[0][2] * p.x + R[1][2] * p.y) + R[2][2] * p.z)};
    }
    outlines.push_back(outline);
  }
  return outlines;
}
