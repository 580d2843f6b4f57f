// The field-angle view of the lens picture and the shift under the lens models other than brown4.
//
// The field: every sample's angle against AngleOffAxis of RayOfPixel's ray at the sample's image
// position. Every sample is computed by itself: it must give that angle to the float the field
// stores (==), and have a ray exactly where RayOfPixel gives one. (An interpolated field once
// strayed 0.05 degrees where the angle is a saddle, which a cell's centre cannot see.) The shift
// under another model: the pixel against the pinhole position of its ray, only where the ray lies
// ahead of the camera plane.
//
// The contours, against an oracle that shares no code with the program: for the equidistant
// fisheye (all k zero) a pixel's angle is its distance from the principal point over f, so the
// contour lines every 10 degrees are the circles of radius f * 10 k degrees. Every pure white pixel
// of the picture's image area (the contours are the only pure white there) must lie within a
// pixel of such a circle, and nearly every sample beside such a circle must be white (labels and
// marks cover a few).
//
// The figures: the fields of view printed in the picture's legend equal FieldOfViewAnglesOf's to
// the printed decimal; the radial panel's curves: the lens's radius against f theta, the classic
// projections against their formulas, and the closest classic projection named for lenses built to
// be one (the extended unified model with alpha 1/2, beta 1 is exactly stereographic).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "geometry/field_of_view.h"
#include "geometry/lens_projection.h"
#include "lens/lens_field.h"
#include "lens/lens_picture.h"
#include "lens/radial_curves.h"
#include "support/image_support.h"

namespace {

// How far the oracle's angle of the equidistant fisheye may lie from the program's, degrees: the
// two compute r / f and the ray's angle by different roundings (1e-9 degrees would do).
constexpr double kAngleFieldTolerance = 1e-6;

CameraModel Camera(LensModelId id, std::vector<double> params, double fx = 200.0, double fy = 200.0,
                   double cx = 320.0, double cy = 240.0) {
  CameraModel c;
  c.fx = fx;
  c.fy = fy;
  c.cx = cx;
  c.cy = cy;
  if (params.empty()) return c;
  SetLensModel(c, id, static_cast<int>(params.size()), params.data());
  return c;
}

struct ModelCase {
  const char* label;
  CameraModel camera;
};

std::vector<ModelCase> Models() {
  return {
      {"brown4 barrel",
       [] {
         CameraModel c = Camera(LensModelId::kBrown4, {});
         c.k1 = -0.05;
         return c;
       }()},
      {"equidistant fisheye", Camera(LensModelId::kFisheye, {0, 0, 0, 0})},
      {"fisheye with k", Camera(LensModelId::kFisheye, {-0.02, 0.003, 0, 0}, 210, 190, 300, 250)},
      {"double sphere, domain inside the image", Camera(LensModelId::kDoubleSphere, {-0.2, 0.7})},
      {"eucm", Camera(LensModelId::kEucm, {0.6, 1.1})},
      {"fov", Camera(LensModelId::kFov, {1.2})},
      {"omni with distortion", Camera(LensModelId::kOmni, {0.8, -0.1, 0.01, 0.001, 0.0})},
      {"opencv rational",
       Camera(LensModelId::kOpenCV, {-0.1, 0.01, 0, 0, 0, 0.05, 0, 0}, 400, 400)},
  };
}

LensFieldRequest Request(const CameraModel& camera, LensFieldKind kind) {
  LensFieldRequest r;
  r.camera = camera;
  r.width = 640;
  r.height = 480;
  r.columns = 301;  // not a multiple of the grid step
  r.rows = 227;
  r.kind = kind;
  return r;
}

TEST(AngleField, EverySampleAgainstTheAngleOfItsRay) {
  for (const ModelCase& m : Models()) {
    SCOPED_TRACE(m.label);
    const LensFieldRequest r = Request(m.camera, LensFieldKind::kAngle);
    LensField field;
    ASSERT_TRUE(ComputeLensField(r, field));
    double largest = 0.0;
    int valid = 0;
    for (int j = 0; j < r.rows; ++j) {
      for (int i = 0; i < r.columns; ++i) {
        const double u = (i + 0.5) * r.width / r.columns;
        const double v = (j + 0.5) * r.height / r.rows;
        Point3D ray;
        const bool have = RayOfPixel(m.camera, u, v, ray);
        ASSERT_EQ(field.valid.at<uchar>(j, i) != 0, have) << i << "," << j;
        if (!have) continue;
        ++valid;
        const double angle = AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi;
        largest = std::max(largest, angle);
        const float shown = field.value.at<float>(j, i);
        ASSERT_TRUE(std::isfinite(shown));
        ASSERT_EQ(shown, static_cast<float>(angle)) << i << "," << j;
      }
    }
    EXPECT_GT(valid, 0);
    EXPECT_EQ(field.largest, largest);
  }
}

TEST(AngleField, TheShiftUnderAModelOnlyWhereThePinholeExists) {
  for (const ModelCase& m : Models()) {
    if (m.camera.lens.id == LensModelId::kBrown4) continue;
    SCOPED_TRACE(m.label);
    LensFieldRequest r = Request(m.camera, LensFieldKind::kShift);
    LensField field;
    ASSERT_TRUE(ComputeLensField(r, field));
    int beyond = 0;
    for (int j = 0; j < r.rows; j += 3) {
      for (int i = 0; i < r.columns; i += 3) {
        const double u = (i + 0.5) * r.width / r.columns;
        const double v = (j + 0.5) * r.height / r.rows;
        Point3D ray;
        const bool ahead = RayOfPixel(m.camera, u, v, ray) && ray.z > 0.0;
        const bool node = i % kFieldGridStep == 0 && j % kFieldGridStep == 0;
        // Away from the nodes a cell may be interpolated; its corners decide, and the rays' 90
        // degrees is a circle, which only the corners' cells near it straddle.
        if (node) {
          ASSERT_EQ(field.valid.at<uchar>(j, i) != 0, ahead) << i << "," << j;
        }
        if (!ahead) {
          ++beyond;
          continue;
        }
        if (!node) continue;
        const double shift = std::hypot(u - (m.camera.fx * ray.x / ray.z + m.camera.cx),
                                        v - (m.camera.fy * ray.y / ray.z + m.camera.cy));
        EXPECT_NEAR(field.value.at<float>(j, i), shift, 1e-6 * std::max(1.0, shift));
      }
    }
    // The fisheyes see beyond 90 degrees in the corners.
    if (std::string(m.label) == "equidistant fisheye") {
      EXPECT_GT(beyond, 0);
    }
  }
}

// The fields of view as the legend prints them: "horizontal 183.3, vertical ..." read back.
double Figure(const std::string& text, const std::string& name) {
  const std::size_t at = text.find(name + " ");
  if (at == std::string::npos) return -1.0;
  const std::string rest = text.substr(at + name.size() + 1);
  if (rest.compare(0, 4, "none") == 0) return NAN;
  return std::strtod(rest.c_str(), nullptr);
}

std::string Joined(const std::vector<PlacedText>& texts) {
  std::string all;
  for (const PlacedText& t : texts) all += t.text + " ";
  return all;
}

TEST(AnglePicture, PrintsTheFieldsOfView) {
  for (const ModelCase& m : Models()) {
    SCOPED_TRACE(m.label);
    LensPictureInput in;
    in.camera = m.camera;
    in.width = 640;
    in.height = 480;
    in.view = LensView::kAngle;
    cv::Mat picture;
    LensField field;
    std::vector<PlacedText> texts;
    ASSERT_TRUE(DrawLens(in, {800, 600}, picture, field, &texts));
    const std::string all = Joined(texts);
    const FieldOfViewAngles fov = FieldOfViewAnglesOf(m.camera, 640, 480);
    const std::pair<const char*, double> figures[] = {
        {"horizontal", fov.horizontal}, {"vertical", fov.vertical}, {"diagonal", fov.diagonal}};
    for (const auto& [name, value] : figures) {
      const double printed = Figure(all, name);
      if (std::isnan(value)) {
        EXPECT_TRUE(std::isnan(printed)) << name << " in '" << all << "'";
      } else {
        EXPECT_NEAR(printed, value, 0.05 + 1e-9) << name << " in '" << all << "'";
      }
    }
  }
  // The numbers the task's example gives: the equidistant fisheye at f = 200 on 640 x 480.
  const FieldOfViewAngles fov = FieldOfViewAnglesOf(Models()[1].camera, 640, 480);
  EXPECT_NEAR(fov.horizontal, 2.0 * 320.0 / 200.0 * 180.0 / kPi, 1e-6);
  EXPECT_NEAR(fov.diagonal, 2.0 * 400.0 / 200.0 * 180.0 / kPi, 1e-6);
}

TEST(AnglePicture, ContoursEveryTenDegreesOnTheCirclesOfTheEquidistantFisheye) {
  const CameraModel camera = Camera(LensModelId::kFisheye, {0, 0, 0, 0});
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(1000, 700), cv::Size(333, 777)}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    LensPictureInput in;
    in.camera = camera;
    in.width = 640;
    in.height = 480;
    in.view = LensView::kAngle;
    cv::Mat picture;
    ASSERT_TRUE(DrawLens(in, size, picture));
    const cv::Rect heat = LensHeatArea(size, in.width, in.height);
    const cv::Mat area = picture(heat);
    // The oracle's angle of sample (i, j), degrees.
    const auto angle = [&](int i, int j) {
      const double u = (i + 0.5) * in.width / heat.width;
      const double v = (j + 0.5) * in.height / heat.height;
      return std::hypot(u - camera.cx, v - camera.cy) / camera.fx * 180.0 / kPi;
    };
    // The display pixel's size in degrees (a sample is a display pixel).
    const double pixel = std::max(static_cast<double>(in.width) / heat.width,
                                  static_cast<double>(in.height) / heat.height) /
                         camera.fx * 180.0 / kPi;
    int white = 0;
    int expected = 0;
    int found = 0;
    for (int j = 0; j < area.rows; ++j) {
      for (int i = 0; i < area.cols; ++i) {
        const double a = angle(i, j);
        const double toLevel = std::fabs(a - 10.0 * std::round(a / 10.0));
        const bool isWhite = area.at<cv::Vec3b>(j, i) == cv::Vec3b(255, 255, 255);
        if (isWhite) {
          ++white;
          EXPECT_LE(toLevel, 1.5 * pixel + kAngleFieldTolerance)
              << "white at " << i << "," << j << ", " << a << " degrees";
        }
        // The sample whose right or lower neighbour lies across a level, by the oracle.
        if (a < 5.0) continue;
        const double level = std::floor(a / 10.0);
        const bool across = (i + 1 < area.cols && std::floor(angle(i + 1, j) / 10.0) != level) ||
                            (j + 1 < area.rows && std::floor(angle(i, j + 1) / 10.0) != level);
        const double margin = kAngleFieldTolerance;  // the field's own error may move it a sample
        if (across && toLevel > margin) {
          ++expected;
          if (isWhite) ++found;
        }
      }
    }
    EXPECT_GT(white, 0);
    ASSERT_GT(expected, 100);
    // Labels and marks cover some of the lines.
    EXPECT_GE(found, 0.9 * expected) << found << " of " << expected;
  }
}

TEST(AnglePicture, TheDomainsEdgeWhereItIsAndTheWholeSphereSaid) {
  struct Case {
    const char* label;
    CameraModel camera;
    const char* says;
  };
  const Case cases[] = {
      {"equidistant fisheye", Camera(LensModelId::kFisheye, {0, 0, 0, 0}), "sees up to 180"},
      {"double sphere", Camera(LensModelId::kDoubleSphere, {-0.2, 0.7}), "red: the domain's edge"},
      {"eucm, edge beyond the image", Camera(LensModelId::kEucm, {0.55, 1.0}), "lies beyond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LensPictureInput in;
    in.camera = c.camera;
    in.width = 640;
    in.height = 480;
    in.view = LensView::kAngle;
    cv::Mat picture;
    LensField field;
    std::vector<PlacedText> texts;
    ASSERT_TRUE(DrawLens(in, {800, 600}, picture, field, &texts));
    EXPECT_NE(Joined(texts).find(c.says), std::string::npos) << Joined(texts);
    // The edge is drawn in red where the domain's edge projects into the image.
    const cv::Rect heat = LensHeatArea({800, 600}, 640, 480);
    const double domain = DomainAngle(c.camera);
    int onEdge = 0;
    int red = 0;
    for (int k = 0; k < 360; ++k) {
      const double phi = k * kPi / 180.0;
      ImagePoint p;
      if (!(domain < kPi) || !PixelOfCameraPoint(c.camera, std::sin(domain - 1e-9) * std::cos(phi),
                                                 std::sin(domain - 1e-9) * std::sin(phi),
                                                 std::cos(domain - 1e-9), p)) {
        continue;
      }
      const cv::Point d(static_cast<int>(std::lround(p.x * heat.width / 640.0)),
                        static_cast<int>(std::lround(p.y * heat.height / 480.0)));
      if (!cv::Rect(1, 1, heat.width - 2, heat.height - 2).contains(d)) continue;
      ++onEdge;
      const cv::Vec3b px = picture(heat).at<cv::Vec3b>(d);
      if (px[2] > 150 && px[0] < 150 && px[1] < 150) ++red;
    }
    if (std::string(c.says) == "red: the domain's edge") {
      ASSERT_GT(onEdge, 50);
      EXPECT_GE(red, 0.8 * onEdge) << red << " of " << onEdge;
    } else {
      EXPECT_EQ(onEdge, 0);
    }
  }
}

TEST(RadialCurves, TheLensAndTheClassicProjections) {
  const double f = 200.0;
  const CameraModel fisheye = Camera(LensModelId::kFisheye, {0, 0, 0, 0}, f, 150.0);
  const double thetaMax = 2.5;
  const RadialCurves curves = RadialCurvesOf(fisheye, thetaMax, 100);
  ASSERT_EQ(curves.theta.size(), 101u);
  for (std::size_t k = 0; k < curves.theta.size(); ++k) {
    const double t = thetaMax * static_cast<double>(k) / 100.0;
    EXPECT_DOUBLE_EQ(curves.theta[k], t);
    // The equidistant fisheye is f theta along x, whatever fy.
    EXPECT_NEAR(curves.model[k], f * t, 1e-9);
    // Each classic curve, written out anew.
    const double perspective = t < kPi / 2 ? f * std::tan(t) : NAN;
    const double orthographic = t <= kPi / 2 ? f * std::sin(t) : NAN;
    const double expected[kClassicProjectionCount] = {perspective, f * t, 2 * f * std::sin(t / 2),
                                                      2 * f * std::tan(t / 2), orthographic};
    for (int p = 0; p < kClassicProjectionCount; ++p) {
      if (std::isnan(expected[p])) {
        EXPECT_TRUE(std::isnan(curves.classic[p][k])) << p << " at " << t;
      } else {
        EXPECT_NEAR(curves.classic[p][k], expected[p], 1e-9 * f) << p << " at " << t;
      }
    }
  }
  struct Case {
    const char* label;
    CameraModel camera;
    double thetaMax;
    ClassicProjection closest;
  };
  // Series of the classic projections: equisolid theta - theta^3 / 24, orthographic
  // theta - theta^3 / 6, stereographic theta + theta^3 / 12.
  const Case cases[] = {
      {"pinhole", Camera(LensModelId::kBrown4, {}), 1.0, ClassicProjection::kPerspective},
      {"equidistant", Camera(LensModelId::kFisheye, {0, 0, 0, 0}), 2.0,
       ClassicProjection::kEquidistant},
      {"eucm 1/2, 1: stereographic", Camera(LensModelId::kEucm, {0.5, 1.0}), 2.0,
       ClassicProjection::kStereographic},
      {"fisheye k1 = -1/24", Camera(LensModelId::kFisheye, {-1.0 / 24, 0, 0, 0}), 1.5,
       ClassicProjection::kEquisolid},
      {"fisheye k1 = -1/6", Camera(LensModelId::kFisheye, {-1.0 / 6, 0, 0, 0}), 1.3,
       ClassicProjection::kOrthographic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RadialCurves r = RadialCurvesOf(c.camera, c.thetaMax, 100);
    ASSERT_TRUE(r.haveClosest);
    EXPECT_EQ(ClassicProjectionName(r.closest), std::string(ClassicProjectionName(c.closest)));
  }
  // The eucm with alpha 1/2 and beta 1 is the stereographic projection itself.
  const CameraModel stereo = Camera(LensModelId::kEucm, {0.5, 1.0});
  for (const double t : {0.1, 0.7, 1.5, 2.5}) {
    EXPECT_NEAR(ModelRadius(stereo, t),
                ClassicRadius(ClassicProjection::kStereographic, stereo.fx, t), 1e-9);
  }
  // The picture names the closest projection in the panel's title.
  LensPictureInput in;
  in.camera = stereo;
  in.width = 640;
  in.height = 480;
  in.view = LensView::kAngle;
  cv::Mat picture;
  LensField field;
  std::vector<PlacedText> texts;
  ASSERT_TRUE(DrawLens(in, {640, 480}, picture, field, &texts));
  EXPECT_NE(Joined(texts).find("closest: stereographic"), std::string::npos) << Joined(texts);
}

TEST(AnglePicture, Brown4KeepsItsPictureAndGainsTheView) {
  LensPictureInput in;
  in.camera.fx = in.camera.fy = 300.0;
  in.camera.cx = 320.0;
  in.camera.cy = 240.0;
  in.camera.k1 = -0.05;
  in.width = 640;
  in.height = 480;
  EXPECT_EQ(DefaultLensView(in.camera), LensView::kShift);
  EXPECT_EQ(DefaultLensView(Camera(LensModelId::kFisheye, {0, 0, 0, 0})), LensView::kAngle);
  // The window's hint adds nothing to brown4's shift view without a file.
  cv::Mat plain, hinted, angle;
  ASSERT_TRUE(DrawLens(in, {640, 480}, plain));
  in.keyHint = true;
  ASSERT_TRUE(DrawLens(in, {640, 480}, hinted));
  EXPECT_TRUE(qvtest::SameImage(plain, hinted));
  in.view = LensView::kAngle;
  ASSERT_TRUE(DrawLens(in, {640, 480}, angle));
  EXPECT_FALSE(qvtest::SameImage(plain, angle));
}

}  // namespace
