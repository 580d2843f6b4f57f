// The lens models of lens_model.h, checked against independent references:
//  - projection against OpenCV's own functions (cv::projectPoints for opencv with 4 to 14 terms,
//    cv::fisheye::projectPoints below 90 degrees, cv::omnidir::projectPoints) and, for ds, eucm
//    and fov, against the papers' formulas written out here in their own form;
//  - every pixel ray projected back to its pixel within kRayResidualPixels (1e-9 px), and every
//    pixel without a ray shown to lie beyond the image of the domain's edge along its direction;
//  - brown4 given as opencv with four terms gives the same bits;
//  - the domain where the models say it ends (the double sphere's against the projection
//    condition some libraries use), and the parameter checks.
// Tolerances against OpenCV: 1e-9 px, far below a pixel yet above the rounding of two different
// orders of the same operations (about 1e-12 px at these focal lengths).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/ccalib/omnidir.hpp>
#include <string>
#include <vector>

#include "geometry/lens_projection.h"
#include "geometry/pixel_ray.h"

namespace {

struct LensCase {
  const char* name;
  LensModelId id;
  std::vector<double> params;
  double fx, fy, cx, cy;
  int width, height;
};

// Cameras per model: mild, strong, off-centre, and lenses that see beyond 180 degrees.
// clang-format off
const std::vector<LensCase> kCases = {
    {"brown4 mild", LensModelId::kBrown4, {-0.1, 0.02, 0.001, -0.002}, 300, 310, 320, 240, 640, 480},
    {"opencv 4", LensModelId::kOpenCV, {-0.1, 0.02, 0.001, -0.002}, 300, 310, 320, 240, 640, 480},
    {"opencv 5", LensModelId::kOpenCV, {-0.28, 0.07, 0.0005, 0.0003, -0.008}, 500, 500, 330, 250, 640, 480},
    {"opencv 8", LensModelId::kOpenCV, {0.3, -0.1, 0.001, 0.002, 0.01, 0.6, -0.05, 0.02}, 400, 400, 300, 260, 640, 480},
    {"opencv 12", LensModelId::kOpenCV, {-0.2, 0.05, 0.001, 0.002, 0.0, 0.1, 0.0, 0.0, 0.002, -0.001, 0.001, 0.0005}, 450, 440, 320, 240, 640, 480},
    {"opencv 14", LensModelId::kOpenCV, {-0.2, 0.05, 0.001, 0.002, 0.0, 0.1, 0.0, 0.0, 0.002, -0.001, 0.001, 0.0005, 0.01, -0.02}, 450, 440, 320, 240, 640, 480},
    {"fisheye equidistant", LensModelId::kFisheye, {0, 0, 0, 0}, 200, 200, 320, 240, 640, 480},
    {"fisheye real", LensModelId::kFisheye, {-0.013, 0.021, -0.012, 0.002}, 280, 282, 330, 236, 640, 480},
    {"fisheye off-centre", LensModelId::kFisheye, {0.05, -0.01, 0.0, 0.0}, 150, 160, 250, 300, 640, 480},
    {"omni", LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.002}, 500, 500, 320, 240, 640, 480},
    {"omni xi above 1", LensModelId::kOmni, {1.6, 0.0, 0.0, 0.0, 0.0}, 600, 600, 320, 240, 640, 480},
    {"ds real", LensModelId::kDoubleSphere, {-0.2, 0.59}, 160, 160, 320, 240, 640, 480},
    {"ds wide", LensModelId::kDoubleSphere, {0.6, 0.6}, 160, 160, 320, 240, 640, 480},
    {"ds alpha below half", LensModelId::kDoubleSphere, {0.3, 0.3}, 200, 210, 300, 250, 640, 480},
    {"eucm", LensModelId::kEucm, {0.63, 1.04}, 250, 250, 320, 240, 640, 480},
    {"eucm alpha below half", LensModelId::kEucm, {0.3, 2.0}, 250, 250, 320, 240, 640, 480},
    {"fov", LensModelId::kFov, {0.92}, 280, 280, 320, 240, 640, 480},
    {"fov pinhole", LensModelId::kFov, {0.0}, 280, 280, 320, 240, 640, 480},
};
// clang-format on

CameraModel CameraOf(const LensCase& c) {
  CameraModel camera;
  camera.fx = c.fx;
  camera.fy = c.fy;
  camera.cx = c.cx;
  camera.cy = c.cy;
  std::string message;
  EXPECT_TRUE(
      CheckLensParameters(c.id, static_cast<int>(c.params.size()), c.params.data(), message))
      << c.name << ": " << message;
  SetLensModel(camera, c.id, static_cast<int>(c.params.size()), c.params.data());
  return camera;
}

// Directions spread over the sphere: theta from 0 to 179 degrees, eight azimuths.
std::vector<cv::Point3d> Directions(double maxTheta) {
  std::vector<cv::Point3d> out;
  for (double deg = 0.0; deg <= maxTheta; deg += 1.0) {
    const double theta = deg * kPi / 180.0;
    for (int a = 0; a < 8; ++a) {
      const double phi = a * kPi / 4.0 + 0.1;
      const double d = 1.0 + 0.25 * a;  // the distance does not matter
      out.push_back({d * std::sin(theta) * std::cos(phi), d * std::sin(theta) * std::sin(phi),
                     d * std::cos(theta)});
    }
  }
  return out;
}

// Whether a and b are within tol along each axis (NaN fails). Far outside the image the rounding
// of two orders of the same operations grows with the pixel's distance: the tolerance grows with
// it beyond 1000 px.
::testing::AssertionResult Near(const ImagePoint& a, const cv::Point2d& b, double tol) {
  tol *= std::fmax(1.0, std::fmax(std::fabs(b.x), std::fabs(b.y)) / 1000.0);
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ") against (" << b.x << ", " << b.y << ")";
}

constexpr double kAgainstOpenCV = 1e-9;

TEST(LensModelProjection, AgreesWithOpenCV) {
  for (const LensCase& c : kCases) {
    const CameraModel camera = CameraOf(c);
    const cv::Matx33d K(c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1);
    const cv::Vec3d zero(0, 0, 0);
    std::vector<cv::Point3d> points;
    std::vector<cv::Point2d> reference;
    const double limit = DomainAngle(camera) * 180.0 / kPi;
    switch (c.id) {
      case LensModelId::kBrown4:
      case LensModelId::kOpenCV:
        points = Directions(std::fmin(limit, 89.0));
        cv::projectPoints(points, zero, zero, K, c.params, reference);
        break;
      case LensModelId::kFisheye:
        points = Directions(std::fmin(limit, 89.0));
        cv::fisheye::projectPoints(points, reference, zero, zero, K, cv::Vec4d(c.params.data()));
        break;
      case LensModelId::kOmni: {
        points = Directions(limit - 0.5);
        cv::Mat object(points, true);
        object = object.reshape(3, 1);
        cv::Mat image;
        cv::omnidir::projectPoints(object, image, zero, zero, K, c.params[0],
                                   cv::Vec4d(c.params[1], c.params[2], c.params[3], c.params[4]));
        reference.assign(image.begin<cv::Point2d>(), image.end<cv::Point2d>());
        break;
      }
      default:
        continue;
    }
    ASSERT_EQ(points.size(), reference.size()) << c.name;
    for (std::size_t i = 0; i < points.size(); ++i) {
      ImagePoint pixel{NAN, NAN};
      ASSERT_TRUE(PixelOfCameraPoint(camera, points[i].x, points[i].y, points[i].z, pixel))
          << c.name << " point " << i;
      EXPECT_TRUE(Near(pixel, reference[i], kAgainstOpenCV)) << c.name << " point " << i;
    }
  }
}

// The papers' forward formulas, each in its own form.
cv::Point2d PaperPixel(const LensCase& c, const cv::Point3d& p) {
  double mx = NAN, my = NAN;
  if (c.id == LensModelId::kDoubleSphere) {
    // Usenko et al. (2018), eq. (40)-(43).
    const double xi = c.params[0], alpha = c.params[1];
    const double d1 = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const double d2 = std::sqrt(p.x * p.x + p.y * p.y + (xi * d1 + p.z) * (xi * d1 + p.z));
    const double den = alpha * d2 + (1 - alpha) * (xi * d1 + p.z);
    mx = p.x / den;
    my = p.y / den;
  } else if (c.id == LensModelId::kEucm) {
    // Khomutenko et al. (2016): rho = sqrt(beta (x^2 + y^2) + z^2), m = x / (alpha rho +
    // (1 - alpha) z).
    const double alpha = c.params[0], beta = c.params[1];
    const double rho = std::sqrt(beta * (p.x * p.x + p.y * p.y) + p.z * p.z);
    mx = p.x / (alpha * rho + (1 - alpha) * p.z);
    my = p.y / (alpha * rho + (1 - alpha) * p.z);
  } else if (c.id == LensModelId::kFov) {
    // Devernay and Faugeras (2001), in front of the camera: r_d = atan(2 r_u tan(w/2)) / w on the
    // pinhole's normalized point.
    const double w = c.params[0];
    const double x = p.x / p.z, y = p.y / p.z;
    const double ru = std::hypot(x, y);
    const double factor =
        w == 0.0 || ru == 0.0 ? 1.0 : std::atan(2 * ru * std::tan(w / 2)) / w / ru;
    mx = x * factor;
    my = y * factor;
  }
  return {c.fx * mx + c.cx, c.fy * my + c.cy};
}

TEST(LensModelProjection, AgreesWithThePapers) {
  for (const LensCase& c : kCases) {
    if (c.id != LensModelId::kDoubleSphere && c.id != LensModelId::kEucm &&
        c.id != LensModelId::kFov) {
      continue;
    }
    const CameraModel camera = CameraOf(c);
    const double limit = DomainAngle(camera) * 180.0 / kPi - 0.5;
    for (const cv::Point3d& p : Directions(c.id == LensModelId::kFov ? 89.0 : limit)) {
      ImagePoint pixel{NAN, NAN};
      ASSERT_TRUE(PixelOfCameraPoint(camera, p.x, p.y, p.z, pixel)) << c.name;
      EXPECT_TRUE(Near(pixel, PaperPixel(c, p), kAgainstOpenCV)) << c.name;
    }
  }
}

// The ray of a pixel goes back to the pixel; a pixel without one lies beyond the image of the
// domain's edge along its own direction (so "no ray" is never said of a pixel that has one).
TEST(LensModelRays, RoundTripAndNoRayOnlyBeyondTheDomain) {
  for (const LensCase& c : kCases) {
    const CameraModel camera = CameraOf(c);
    const double edge = DomainAngle(camera);
    int rays = 0;
    int none = 0;
    for (int v = -400; v <= c.height + 400; v += 8) {
      for (int u = -400; u <= c.width + 400; u += 8) {
        Point3D ray{NAN, NAN, NAN};
        if (RayOfPixel(camera, u, v, ray)) {
          ++rays;
          ASSERT_NEAR(std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z), 1.0, 1e-12);
          ImagePoint back{NAN, NAN};
          ASSERT_TRUE(PixelOfCameraPoint(camera, ray.x, ray.y, ray.z, back))
              << c.name << " pixel " << u << "," << v;
          EXPECT_TRUE(Near(back, {double(u), double(v)}, kRayResidualPixels))
              << c.name << " pixel " << u << "," << v;
          continue;
        }
        ++none;
        if (c.id == LensModelId::kOpenCV && c.params.size() > 4) continue;  // not radial
        if (c.id == LensModelId::kBrown4 || c.id == LensModelId::kOpenCV ||
            c.id == LensModelId::kOmni) {
          continue;  // tangential terms: the cone is a statement about the radial part
        }
        // The domain's edge along the pixel's direction images at least as close to the centre.
        const double mx = (u - c.cx) / c.fx, my = (v - c.cy) / c.fy;
        const double phi = std::atan2(my, mx);
        const double theta = std::fmin(edge, kPi * (1 - 1e-12));
        ImagePoint rim{NAN, NAN};
        if (PixelOfCameraPoint(camera, std::sin(theta) * std::cos(phi),
                               std::sin(theta) * std::sin(phi), std::cos(theta), rim)) {
          const double rimRadius = std::hypot((rim.x - c.cx) / c.fx, (rim.y - c.cy) / c.fy);
          EXPECT_GE(std::hypot(mx, my), rimRadius * (1 - 1e-9))
              << c.name << " pixel " << u << "," << v << " has no ray inside the domain's image";
        }
      }
    }
    EXPECT_GT(rays, 0) << c.name;
    if (c.id == LensModelId::kFisheye && c.params[0] == 0.0) {
      EXPECT_GT(none, 0);
    }
  }
}

// Parameters at the ends of their ranges: whatever pixel has a ray, the projection takes the ray
// back to it (the closed forms' rays are checked). The double sphere with xi = -1 and alpha = 0
// images no direction at all (its denominator Z - |P| is never positive), though its closed-form
// inverse answers every pixel.
TEST(LensModelRays, ARayOnlyWhereTheProjectionTakesItBack) {
  const std::vector<LensCase> edges = {
      {"ds xi -1 alpha 0", LensModelId::kDoubleSphere, {-1.0, 0.0}, 20, 20, 32, 24, 64, 48},
      {"ds xi -1 alpha 0.3", LensModelId::kDoubleSphere, {-1.0, 0.3}, 20, 20, 32, 24, 64, 48},
      {"ds xi 1 alpha 1", LensModelId::kDoubleSphere, {1.0, 1.0}, 20, 20, 32, 24, 64, 48},
      {"eucm alpha 0", LensModelId::kEucm, {0.0, 1.0}, 20, 20, 32, 24, 64, 48},
      {"eucm alpha 1", LensModelId::kEucm, {1.0, 3.0}, 20, 20, 32, 24, 64, 48},
      // A focal length of 1e-28 px puts the whole image at the rim of the domain, where a ulp of
      // direction moves the pixel by many pixels: no ray comes back.
      {"eucm squeezed", LensModelId::kEucm, {1e-5, 1e-5}, 1.3e-28, 1e-5, 1e-5, 1e-5, 59, 59},
  };
  for (const LensCase& c : edges) {
    const CameraModel camera = CameraOf(c);
    for (int v = 0; v <= c.height; v += 4) {
      for (int u = 0; u <= c.width; u += 4) {
        Point3D ray{NAN, NAN, NAN};
        if (!RayOfPixel(camera, u, v, ray)) continue;
        ImagePoint back{NAN, NAN};
        ASSERT_TRUE(PixelOfCameraPoint(camera, ray.x, ray.y, ray.z, back))
            << c.name << " pixel " << u << "," << v;
        EXPECT_TRUE(Near(back, {double(u), double(v)}, kRayResidualPixels))
            << c.name << " pixel " << u << "," << v;
      }
    }
  }
  // The first images nothing: no pixel has a ray, the centre's neither.
  const CameraModel none = CameraOf(edges[0]);
  Point3D ray;
  EXPECT_FALSE(RayOfPixel(none, 32, 24, ray));
  EXPECT_FALSE(RayOfPixel(none, 0, 0, ray));
  // Intrinsics that are not finite give no pixel a ray (fx = inf gave one whose pixel is NaN).
  CameraModel infinite =
      CameraOf({"opencv", LensModelId::kOpenCV, {1e-3, 0.0, 3.375, 1.0}, 20, 20, 0, 0, 1, 27});
  infinite.fx = INFINITY;
  infinite.cx = -DBL_MAX;
  EXPECT_FALSE(RayOfPixel(infinite, 0, 0, ray));
}

TEST(LensModelProjection, Brown4AsOpenCVWithFourTermsGivesTheSameBits) {
  const std::vector<double> k = {-0.25, 0.07, 0.003, -0.001};
  CameraModel brown;
  brown.fx = 300;
  brown.fy = 290;
  brown.cx = 320;
  brown.cy = 240;
  CameraModel opencv = brown;
  SetLensModel(brown, LensModelId::kBrown4, 4, k.data());
  SetLensModel(opencv, LensModelId::kOpenCV, 4, k.data());
  for (const cv::Point3d& p : Directions(60.0)) {
    ImagePoint a, b;
    ASSERT_TRUE(PixelOfCameraPoint(brown, p.x, p.y, p.z, a));
    ASSERT_TRUE(PixelOfCameraPoint(opencv, p.x, p.y, p.z, b));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
  }
}

// A fisheye that sees beyond 180 degrees images a point behind the camera plane at f theta along
// its direction, where cv::fisheye::projectPoints would fold it to the front.
TEST(LensModelProjection, FisheyeBehindTheCameraPlane) {
  const LensCase c = {
      "equidistant", LensModelId::kFisheye, {0, 0, 0, 0}, 200, 200, 320, 240, 640, 480};
  const CameraModel camera = CameraOf(c);
  EXPECT_EQ(DomainAngle(camera), kPi);
  const double theta = 100.0 * kPi / 180.0;
  ImagePoint pixel;
  ASSERT_TRUE(PixelOfCameraPoint(camera, std::sin(theta), 0.0, std::cos(theta), pixel));
  EXPECT_NEAR(pixel.x, 320 + 200 * theta, 1e-12);
  EXPECT_EQ(pixel.y, 240);
  // Straight behind: no pixel (the whole rim of the image circle would be its image).
  EXPECT_FALSE(PixelOfCameraPoint(camera, 0.0, 0.0, -1.0, pixel));
  // The field of view across: rays of (0, cy) and (W, cy) together, 183 degrees.
  Point3D left, right;
  ASSERT_TRUE(RayOfPixel(camera, 0, 240, left));
  ASSERT_TRUE(RayOfPixel(camera, 640, 240, right));
  const double across =
      (AngleOffAxis(left.x, left.y, left.z) + AngleOffAxis(right.x, right.y, right.z)) * 180.0 /
      kPi;
  EXPECT_NEAR(across, 640.0 / 200.0 * 180.0 / kPi, 1e-9);
}

// The double sphere's domain is what its closed-form inverse reaches, not the condition
// z > -w2 d that some libraries check before projecting: at xi = alpha = 0.6 they differ by about
// nine degrees.
TEST(LensModelDomain, DoubleSphereEndsWhereItsInverseDoes) {
  const double xi = 0.6, alpha = 0.6;
  const LensCase c = {"ds", LensModelId::kDoubleSphere, {xi, alpha}, 160, 160, 320, 240, 640, 480};
  const CameraModel camera = CameraOf(c);
  const double w1 = alpha <= 0.5 ? alpha / (1 - alpha) : (1 - alpha) / alpha;
  const double w2 = (w1 + xi) / std::sqrt(2 * w1 * xi + xi * xi + 1);
  const double projectionCondition = std::acos(-w2);
  const double difference = (projectionCondition - DomainAngle(camera)) * 180.0 / kPi;
  EXPECT_GT(std::fabs(difference), 8.0);
  EXPECT_LT(std::fabs(difference), 10.0);
  // The pixel on the edge of the inverse's reach has a ray at the domain's angle.
  const double r = 1.0 / std::sqrt(2 * alpha - 1);
  Point3D ray;
  ASSERT_TRUE(RayOfPixel(camera, 320 + 160 * r * (1 - 1e-15), 240, ray));
  EXPECT_NEAR(AngleOffAxis(ray.x, ray.y, ray.z), DomainAngle(camera), 1e-6);
  EXPECT_FALSE(RayOfPixel(camera, 320 + 160 * r * 1.001, 240, ray));
}

// The domain is the cone theta <= maxAngle with theta = atan2(rho, Z), decided by a tangent away
// from the cone's edge and by atan2 near it: directions a hair inside and outside the edge, on
// either side of 90 degrees, get the answer of the definition (a point outside never has a pixel,
// one clearly inside always has).
TEST(LensModelDomain, EdgeOfTheConeAsAtan2Says) {
  std::vector<LensCase> cases = kCases;
  // Domains below 90 degrees (opencv folding; a fisheye folding) and above (omni with xi < 1).
  cases.push_back({"opencv fold", LensModelId::kOpenCV, {-0.4, 0, 0, 0}, 300, 300, 320, 240, 0, 0});
  cases.push_back(
      {"fisheye fold", LensModelId::kFisheye, {-0.1, 0, 0, 0}, 200, 200, 320, 240, 0, 0});
  cases.push_back({"omni xi 0.5", LensModelId::kOmni, {0.5, 0, 0, 0, 0}, 300, 300, 320, 240, 0, 0});
  int checked = 0;
  for (const LensCase& c : cases) {
    if (c.id == LensModelId::kBrown4) continue;
    const CameraModel camera = CameraOf(c);
    const double edge = DomainAngle(camera);
    if (edge >= kPi) continue;  // every direction but straight behind
    for (double offset :
         {-1e-3, -1e-6, -1e-9, -1e-12, -1e-15, 0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
      const double theta = edge + offset;
      for (int a = 0; a < 16; ++a) {
        const double phi = a * kPi / 8.0 + 0.05;
        for (double d : {1e-3, 1.0, 7.5, 1e4}) {
          const double X = d * std::sin(theta) * std::cos(phi);
          const double Y = d * std::sin(theta) * std::sin(phi);
          const double Z = d * std::cos(theta);
          const bool inside = AngleOffAxis(X, Y, Z) <= edge;
          ImagePoint pixel;
          const bool imaged = PixelOfCameraPoint(camera, X, Y, Z, pixel);
          if (!inside) {
            EXPECT_FALSE(imaged) << c.name << " offset " << offset << " phi " << phi;
          } else if (offset <= -1e-6) {
            EXPECT_TRUE(imaged) << c.name << " offset " << offset << " phi " << phi;
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(LensModelDomain, FisheyeEndsWhereThetaDStopsGrowing) {
  // theta_d = theta (1 - 0.1 theta^2): slope 1 - 0.3 theta^2 is 0 at theta = sqrt(1 / 0.3).
  const LensCase c = {"folding", LensModelId::kFisheye, {-0.1, 0, 0, 0}, 200, 200, 320, 240, 640,
                      480};
  const CameraModel camera = CameraOf(c);
  EXPECT_NEAR(DomainAngle(camera), std::sqrt(1 / 0.3), 1e-12);
  // Unified model: xi = 0.5 ends at acos(-0.5) = 120 degrees, xi = 2 at acos(-1 / 2) as well.
  for (double xi : {0.5, 2.0}) {
    const LensCase o = {"omni", LensModelId::kOmni, {xi, 0, 0, 0, 0}, 200, 200, 320, 240, 640, 480};
    EXPECT_NEAR(DomainAngle(CameraOf(o)), 2 * kPi / 3, 1e-12) << xi;
  }
}

TEST(LensModelParameters, RefusedValuesNameTheParameter) {
  struct Bad {
    LensModelId id;
    std::vector<double> params;
    const char* says;
  };
  // clang-format off
  const std::vector<Bad> bad = {
      {LensModelId::kOpenCV, {0, 0, 0, 0, 0, 0}, "k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]] (6 values given)"},
      {LensModelId::kFisheye, {0, 0, 0}, "k1 k2 k3 k4 (3 values given)"},
      {LensModelId::kOmni, {-0.1, 0, 0, 0, 0}, "xi must be at least 0"},
      {LensModelId::kDoubleSphere, {1.5, 0.5}, "xi must be in [-1, 1]"},
      {LensModelId::kDoubleSphere, {0.5, 1.5}, "alpha must be in [0, 1]"},
      {LensModelId::kEucm, {0.5, 0.0}, "beta must be greater than 0"},
      {LensModelId::kEucm, {-0.1, 1.0}, "alpha must be in [0, 1]"},
      {LensModelId::kFov, {4.0}, "w must be in [0, pi) radians"},
      {LensModelId::kFisheye, {0, NAN, 0, 0}, "k2 is not a finite number"},
  };
  // clang-format on
  for (const Bad& b : bad) {
    std::string message;
    EXPECT_FALSE(
        CheckLensParameters(b.id, static_cast<int>(b.params.size()), b.params.data(), message));
    EXPECT_NE(message.find(b.says), std::string::npos) << message;
  }
  // The double sphere's xi may be negative, as real calibrations have it.
  std::string message;
  const double ds[] = {-0.2, 0.59};
  EXPECT_TRUE(CheckLensParameters(LensModelId::kDoubleSphere, 2, ds, message)) << message;
  LensModelId id;
  EXPECT_TRUE(LensModelByName("eucm", id));
  EXPECT_EQ(id, LensModelId::kEucm);
  EXPECT_FALSE(LensModelByName("EUCM", id));
}

}  // namespace
