#pragma once
// The lens as a field over the image's pixels: for each pixel, where the ideal pinhole with the
// same fx, fy, cx, cy puts the ray that the lens images there, and how far that is from the pixel.
//
// The ray of a pixel is geometry/pixel_ray.h's PixelRay to within kRayResidualPixels, so that a
// table of rays can be checked against another implementation of the model; a pixel has a ray when
// it has one on the first branch of the radial map (geometry/radial_fold.h).
//
// The pinhole position of the ray (x, y) is (fx x + cx, fy y + cy); the shift is its distance
// from the pixel, in pixels.
//
// Dropped terms: a calibration file may have more coefficients than the lens model (OpenCV's
// k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]]). The dropped-terms field is, for each
// pixel's ray under the kept model, the distance between where cv::projectPoints with all the
// file's coefficients puts the ray and where the kept four put it.
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "geometry/camera_model.h"
#include "geometry/pixel_ray.h"
#include "geometry/radial_fold.h"

// True when the file's coefficients hold a term the lens model drops: one beyond the fourth that
// is not 0.
bool HasDroppedTerms(const std::vector<double>& fileDistortion);

// One row of the distortion table.
struct DistortionRow {
  int u = 0;  // the pixel
  int v = 0;
  bool valid = false;  // the pixel has a ray on the first branch
  double uPinhole = 0.0;
  double vPinhole = 0.0;
  double shift = 0.0;  // hypot(u - uPinhole, v - vPinhole)
};

// The pixels u = 0, step, 2 step, ... and width - 1 (v likewise, to height - 1), row by row, with
// their pinhole positions, handed to row one at a time (a table at the largest image size and step
// 1 has 268 million rows). Nothing when width, height or step is below 1.
void ForEachDistortionRow(const CameraModel& camera, int width, int height, int step,
                          const std::function<void(const DistortionRow&)>& row);

// The same rows in one list.
std::vector<DistortionRow> DistortionTable(const CameraModel& camera, int width, int height,
                                           int step);

// The CSV header "u,v,u_pinhole,v_pinhole,shift,valid" and a line of one row: doubles as "%.17g",
// the three fields empty when the row is not valid; each ends with '\n'.
constexpr const char* kDistortionTableHeader = "u,v,u_pinhole,v_pinhole,shift,valid\n";
std::string FormatDistortionRow(const DistortionRow& row);

// The header and every row.
std::string FormatDistortionTable(const std::vector<DistortionRow>& rows);

// What a field shows.
enum class LensFieldKind {
  kShift,         // lens position against the pinhole position
  kDroppedTerms,  // the file's full model against the kept four terms
  kAngle,         // the angle of the pixel's ray off the axis, degrees
};

// The field angle's contours are this many degrees apart.
constexpr double kAngleContourStep = 10.0;

// A field sampled over an area of the picture: columns x rows samples, sample (i, j) standing
// for the image position u = (i + 0.5) width / columns, v = (j + 0.5) height / rows.
//
// Under brown4 the shift and the dropped terms take the ray of a sample from PixelRay, as above.
// Under every other model (CameraModel::lens) the rays come from geometry/lens_projection.h's
// RayOfPixel: the shift is then computed only for the samples whose ray is less than 90 degrees
// off the axis (where the pinhole exists), its pinhole position (fx X / Z + cx, fy Y / Z + cy).
// The field angle, under every model brown4 included, is AngleOffAxis of RayOfPixel's ray in
// degrees; a sample without a ray (beyond the domain's image) is not valid.
struct LensFieldRequest {
  CameraModel camera;  // fx ... p2 and the lens are read
  int width = 0;       // the image, pixels
  int height = 0;
  int columns = 0;  // the samples
  int rows = 0;
  LensFieldKind kind = LensFieldKind::kShift;
  std::vector<double> fileDistortion;  // for kDroppedTerms
};

// One sample computed exactly: its column and row in the field, its ray (or the start of Newton's
// method for it) and its value.
struct LensSample {
  int i = 0;
  int j = 0;
  double x = 0.0;
  double y = 0.0;
  bool haveStart = false;
  bool chain = false;  // start from the sample before it instead, when that is its left neighbour
                       // and has a ray
  bool valid = false;
  double value = 0.0;
};

// The field: value (CV_32F, pixels) and valid (CV_8U, 255 where the sample has a ray on the first
// branch, 0 elsewhere, where value is 0). It is computed exactly on a grid of nodes kFieldGridStep
// samples apart (the last row and column included) and at the centre of every cell whose four
// nodes are valid; such a cell whose centre lies within kInterpolationTolerance contour steps (the
// step that the nodes' largest value asks for) of the bilinear interpolation between them is
// interpolated; where it does not, the cell is split into quarters at its centre (the middles of
// its sides computed exactly) and each quarter is treated the same way, down to cells whose nodes
// are 2 samples apart. Every other cell is computed sample by sample. A cell whose four nodes have
// no ray is taken to have none. largest is the largest valid value computed exactly. The buffers
// are kept from one computation to the next of the same size. The field angle is computed exactly
// at every sample (its saddles, near the edges of a wide lens, defeat the check at a cell's
// centre).
struct LensField {
  cv::Mat value;
  cv::Mat valid;
  double largest = 0.0;
  long exactSamples = 0;            // samples computed exactly (nodes, centres, middles included)
  std::vector<LensSample> nodes;    // scratch
  std::vector<LensSample> exact;    // scratch
  std::vector<LensSample> samples;  // scratch
};

constexpr double kInterpolationTolerance = 0.02;

constexpr int kFieldGridStep = 8;

// False when the request cannot be computed (field untouched): a size below 1, or the dropped terms
// with a coefficient count OpenCV does not know.
bool ComputeLensField(const LensFieldRequest& request, LensField& field);

// The round contour step for fields up to largest: the smallest of ..., 0.1, 0.2, 0.5, 1, 2, 5,
// 10, 20, 50, ... pixels that gives at most 8 lines (1 for largest <= 0 or not finite).
double ContourStep(double largest);
