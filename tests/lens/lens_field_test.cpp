// The lens field and its table against OpenCV's own model. The distortion table's pinhole
// positions are rays: cv::projectPoints of each valid row's ray (read back from the CSV text) must
// land on the row's pixel to within 1e-9 px, for barrel, pincushion, tangential and folding lenses;
// a row is invalid exactly where the fold statement says the pixel has no ray before the fold
// (without tangential terms, where that statement is exact), and the grid includes the last row
// and column. The field a picture is drawn from may interpolate between exact nodes: every sample
// must lie within the stated tolerance of the exactly computed value and agree on validity away
// from the fold. The dropped-terms field is compared with cv::projectPoints sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <opencv2/calib3d.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/radial_fold.h"
#include "lens/lens_field.h"

namespace {

CameraModel Lens(double k1, double k2, double p1, double p2, double fx = 300.0, double fy = 300.0,
                 double cx = 320.0, double cy = 240.0) {
  CameraModel c;
  c.fx = fx;
  c.fy = fy;
  c.cx = cx;
  c.cy = cy;
  c.k1 = k1;
  c.k2 = k2;
  c.p1 = p1;
  c.p2 = p2;
  return c;
}

struct LensCase {
  const char* label;
  CameraModel camera;
};

const LensCase kLenses[] = {
    {"barrel k1 = -0.05", Lens(-0.05, 0, 0, 0)},
    {"pincushion k1 = 0.1", Lens(0.1, 0, 0, 0)},
    {"folds inside, k1 = -0.25", Lens(-0.25, 0, 0, 0)},
    {"turns, k1 = -0.5 k2 = 0.1", Lens(-0.5, 0.1, 0, 0)},
    {"tangential", Lens(-0.2, 0.05, 0.01, -0.02, 612.3, 598.7, 331.2, 251.9)},
    {"strong pincushion (Undistort diverges)", Lens(0.6, 0.2, 0, 0)},
    {"no distortion", Lens(0, 0, 0, 0)},
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

TEST(DistortionTable, PinholeRaysLandOnTheirPixelsUnderOpenCv) {
  for (const LensCase& c : kLenses) {
    SCOPED_TRACE(c.label);
    const CameraModel& camera = c.camera;
    const std::string text = FormatDistortionTable(DistortionTable(camera, 640, 480, 16));
    std::istringstream in(text);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "u,v,u_pinhole,v_pinhole,shift,valid");
    const cv::Matx33d K(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
    const std::vector<double> dist = {camera.k1, camera.k2, camera.p1, camera.p2};
    const FoldStatement statement =
        StateRadialFold(camera.k1, camera.k2, LargestCornerRadius(camera, 640, 480));
    int rows = 0;
    int valid = 0;
    bool sawLastColumn = false;
    bool sawLastRow = false;
    while (std::getline(in, line)) {
      ++rows;
      const std::vector<std::string> f = Split(line);
      ASSERT_EQ(f.size(), 6u) << line;
      const int u = std::atoi(f[0].c_str());
      const int v = std::atoi(f[1].c_str());
      sawLastColumn |= u == 639;
      sawLastRow |= v == 479;
      const double rho = std::hypot((u - camera.cx) / camera.fx, (v - camera.cy) / camera.fy);
      if (camera.p1 == 0.0 && camera.p2 == 0.0) {
        // The statement: a ray before the fold exactly below the map's largest value.
        const bool hasRay = CountPreimages(statement.fold, rho).beforeFold == 1 || rho == 0.0;
        EXPECT_EQ(f[5] == "1", hasRay) << line;
      }
      if (f[5] != "1") {
        EXPECT_EQ(f[5], "0");
        EXPECT_TRUE(f[2].empty() && f[3].empty() && f[4].empty()) << line;
        continue;
      }
      ++valid;
      const double up = std::strtod(f[2].c_str(), nullptr);
      const double vp = std::strtod(f[3].c_str(), nullptr);
      const double shift = std::strtod(f[4].c_str(), nullptr);
      const std::vector<cv::Point3d> ray = {
          {(up - camera.cx) / camera.fx, (vp - camera.cy) / camera.fy, 1.0}};
      std::vector<cv::Point2d> lens;
      cv::projectPoints(ray, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, lens);
      ASSERT_EQ(lens.size(), 1u);
      // OpenCV groups the model's sums its own way: a few ulps of the positions, far below 1e-9.
      EXPECT_LE(std::fabs(lens[0].x - u), 1e-9) << line;
      EXPECT_LE(std::fabs(lens[0].y - v), 1e-9) << line;
      EXPECT_LE(std::fabs(shift - std::hypot(u - up, v - vp)), 1e-12) << line;
      // The ray is on the first branch.
      const RadialFold& fold = statement.fold;
      if (fold.folds) {
        EXPECT_LE(std::hypot(ray[0].x, ray[0].y), fold.foldRadius) << line;
      }
    }
    // u = 0, 16, ..., 624, 639 and v = 0, 16, ..., 464, 479.
    EXPECT_EQ(rows, 41 * 31);
    EXPECT_TRUE(sawLastColumn);
    EXPECT_TRUE(sawLastRow);
    EXPECT_GT(valid, 0);
    EXPECT_EQ(valid == rows, !statement.foldsInsideImage || camera.p1 != 0.0);
  }
}

TEST(DistortionTable, GridAndRefusals) {
  const CameraModel camera = Lens(-0.05, 0, 0, 0);
  EXPECT_TRUE(DistortionTable(camera, 0, 480, 16).empty());
  EXPECT_TRUE(DistortionTable(camera, 640, 480, 0).empty());
  // A step larger than the image: the first and the last pixel of each side.
  const std::vector<DistortionRow> corners = DistortionTable(camera, 640, 480, 1000);
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[3].u, 639);
  EXPECT_EQ(corners[3].v, 479);
  // A one-pixel image has one row.
  EXPECT_EQ(DistortionTable(camera, 1, 1, 16).size(), 1u);
  // The principal point does not move.
  const std::vector<DistortionRow> centre =
      DistortionTable(Lens(-0.05, 0, 0, 0, 300, 300, 320, 320), 641, 641, 320);
  ASSERT_EQ(centre.size(), 9u);
  EXPECT_EQ(centre[4].u, 320);
  EXPECT_EQ(centre[4].v, 320);
  EXPECT_EQ(centre[4].shift, 0.0);
}

TEST(ContourStep, RoundStepsForTheRangeShown) {
  struct Case {
    double largest, step;
  };
  const Case cases[] = {{0.0, 1.0},    {-1.0, 1.0}, {8.0, 1.0},   {8.5, 2.0},
                        {16.0, 2.0},   {17.0, 5.0}, {50.4, 10.0}, {113.0, 20.0},
                        {400.0, 50.0}, {0.8, 0.1},  {3.0, 0.5},   {1e9, 2e8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.largest);
    EXPECT_NEAR(ContourStep(c.largest), c.step, 1e-12 * c.step);
  }
  EXPECT_EQ(ContourStep(std::nan("")), 1.0);
}

// The exact value of field sample (i, j), by PixelRay alone.
bool ExactSample(const LensFieldRequest& r, int i, int j, double& value) {
  const RadialFold fold = AnalyseRadialMap(r.camera.k1, r.camera.k2);
  const double u = (i + 0.5) * r.width / r.columns;
  const double v = (j + 0.5) * r.height / r.rows;
  double x = 0.0;
  double y = 0.0;
  if (!PixelRay(r.camera, fold, u, v, kRayResidualPixels, x, y)) return false;
  if (r.kind == LensFieldKind::kShift) {
    value = std::hypot(u - (r.camera.fx * x + r.camera.cx), v - (r.camera.fy * y + r.camera.cy));
    return true;
  }
  const cv::Matx33d K(r.camera.fx, 0, r.camera.cx, 0, r.camera.fy, r.camera.cy, 0, 0, 1);
  std::vector<cv::Point2d> full;
  cv::projectPoints(std::vector<cv::Point3d>{{x, y, 1.0}}, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0),
                    K, r.fileDistortion, full);
  const ImagePoint kept = PixelFromNormalized(r.camera, x, y);
  value = std::hypot(full[0].x - kept.x, full[0].y - kept.y);
  return true;
}

TEST(LensField, InterpolatesOnlyWithinItsTolerance) {
  for (const LensCase& c : kLenses) {
    SCOPED_TRACE(c.label);
    LensFieldRequest request;
    request.camera = c.camera;
    request.width = 640;
    request.height = 480;
    request.columns = 404;
    request.rows = 303;
    LensField field;
    ASSERT_TRUE(ComputeLensField(request, field));
    ASSERT_EQ(field.value.size(), cv::Size(404, 303));
    const double step = ContourStep(field.largest);
    int checked = 0;
    int validityDiffers = 0;
    double largest = 0.0;
    for (int j = 0; j < 303; j += 3) {
      for (int i = 0; i < 404; i += 3) {
        double exact = 0.0;
        const bool has = ExactSample(request, i, j, exact);
        const bool shown = field.valid.at<uchar>(j, i) != 0;
        if (has != shown) {
          // Only in cells cut by the fold, where nodes and samples lie on both sides.
          ++validityDiffers;
          continue;
        }
        if (!has) continue;
        ++checked;
        const double value = field.value.at<float>(j, i);
        largest = std::max(largest, exact);
        // The centre test bounds the interpolation error near 2% of a contour step; the rest of a
        // cell may be up to about twice that off, floats round to 1e-7 of the value, and a field
        // of rounding noise (no distortion) has a step of its own size.
        const double tolerance = 0.05 * step + 1e-6 * exact + 1e-12;
        EXPECT_LE(std::fabs(value - exact), tolerance) << "sample " << i << ", " << j;
        if (!(std::fabs(value - exact) <= tolerance)) return;
      }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_LE(validityDiffers, 60);
    EXPECT_LE(std::fabs(field.largest - largest), 0.05 * step + 0.1 * largest + 1e-12);
  }
}

TEST(LensField, DroppedTermsAgainstOpenCv) {
  LensFieldRequest request;
  request.camera = Lens(-0.28, 0.07, 0.001, -0.0005, 500, 500, 320, 240);
  request.width = 640;
  request.height = 480;
  request.columns = 320;
  request.rows = 240;
  request.kind = LensFieldKind::kDroppedTerms;
  request.fileDistortion = {-0.28, 0.07, 0.001, -0.0005, 0.02};
  LensField field;
  ASSERT_TRUE(ComputeLensField(request, field));
  EXPECT_GT(field.largest, 0.5);
  const double step = ContourStep(field.largest);
  for (int j = 0; j < 240; j += 7) {
    for (int i = 0; i < 320; i += 7) {
      double exact = 0.0;
      ASSERT_TRUE(ExactSample(request, i, j, exact));
      ASSERT_NE(field.valid.at<uchar>(j, i), 0);
      EXPECT_LE(std::fabs(field.value.at<float>(j, i) - exact), 0.05 * step + 1e-6 * exact)
          << i << ", " << j;
    }
  }
  // The same coefficients with k3 = 0 cost nothing.
  request.fileDistortion[4] = 0.0;
  ASSERT_TRUE(ComputeLensField(request, field));
  EXPECT_LE(field.largest, 1e-9);
  // A coefficient count OpenCV does not know is refused, the field untouched.
  request.fileDistortion = {1, 2, 3, 4, 5, 6};
  const cv::Mat before = field.value;
  EXPECT_FALSE(ComputeLensField(request, field));
  EXPECT_EQ(field.value.data, before.data);
}

TEST(HasDroppedTerms, OnlyANonZeroTermBeyondTheFourth) {
  EXPECT_FALSE(HasDroppedTerms({}));
  EXPECT_FALSE(HasDroppedTerms({-0.1, 0.01, 0, 0}));
  EXPECT_FALSE(HasDroppedTerms({-0.1, 0.01, 0, 0, 0}));
  EXPECT_FALSE(HasDroppedTerms({-0.1, 0.01, 0, 0, -0.0}));
  EXPECT_TRUE(HasDroppedTerms({-0.1, 0.01, 0, 0, 0.001}));
  EXPECT_TRUE(HasDroppedTerms({0, 0, 0, 0, 0, 0, 0, 1e-9}));
}

}  // namespace
