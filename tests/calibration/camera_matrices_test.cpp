// The camera's matrices against computations that do not use them: P times a homogeneous world
// point must land where ProjectPoint puts that point with the distortion switched off; R must be
// a rotation and t = -R C as cv::Matx computes it; K, dist and bounds are the camera's own values.
// The fold radius against a bisection of the radial map's derivative (which needs no quadratic
// formula), including a case where the textbook formula loses four digits to cancellation, and
// the fold decision against hand-computed cases. The JSON must parse with a strict parser written
// here and give the very doubles back; the text must carry its labels, aligned rows, and, when
// the lens folds, the fold line last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calibration_file.h"
#include "calibration/camera_matrices.h"
#include "calibration_test_support.h"
#include "geometry/camera_model.h"
#include "geometry/lens_projection.h"
#include "geometry/projection.h"

namespace {

using qvtest::SameBits;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CameraModel Camera(double fx, double fy, double cx, double cy, double k1, double k2, double p1,
                   double p2) {
  return CameraModelOf({fx, fy, cx, cy, k1, k2, p1, p2, 0, 0});
}

struct Pose {
  double x, y, z, pan, tilt;
};

const Pose kPoses[] = {
    {0.5, -1.0, 1.5, 0.0, -40.0},
    {3.0, 2.0, 1.0, 135.0, -10.0},
    {-2.0, 5.0, 0.3, -70.0, 15.0},
    {0.25, 0.5, 10.0, 30.0, -89.0},
};

// --- The matrices -----------------------------------------------------------------------------

TEST(CameraMatrices, PTimesAWorldPointIsTheProjectionWithoutDistortion) {
  // P X and ProjectPoint compute the same projective map in different orders (R X + t against
  // R (X - C), (fx x + cx z) / z against fx (x / z) + cx): a few roundings each, some 1e-16
  // relative, which the cancellation in R X + t can enlarge by |C| / |X - C| (below 100 here).
  // 1e-9 of the pixel position leaves a wide margin, and any wrong entry of P misses it by far.
  for (const Pose& pose : kPoses) {
    SCOPED_TRACE(pose.pan);
    CameraModel camera = Camera(612.3, 598.7, 331.2, 251.9, -0.3, 0.1, 0.002, -0.001);
    SetPose(camera, pose.x, pose.y, pose.z, pose.pan, pose.tilt);
    SetImageBounds(camera, 640, 480);
    const CameraMatrices m = ComputeCameraMatrices(camera, 640, 480);
    CameraModel pinhole = camera;
    pinhole.k1 = pinhole.k2 = pinhole.p1 = pinhole.p2 = 0.0;
    int compared = 0;
    for (double x = -3.0; x <= 3.0; x += 0.5) {
      for (double y = -3.0; y <= 6.0; y += 0.5) {
        for (double z = -1.0; z <= 2.0; z += 0.75) {
          const Point3D p{x, y, z};
          const double depth = m.P[2][0] * x + m.P[2][1] * y + m.P[2][2] * z + m.P[2][3];
          if (depth < 0.1) continue;
          const double u = (m.P[0][0] * x + m.P[0][1] * y + m.P[0][2] * z + m.P[0][3]) / depth;
          const double v = (m.P[1][0] * x + m.P[1][1] * y + m.P[1][2] * z + m.P[1][3]) / depth;
          const ImagePoint expected = ProjectPoint(pinhole, p);
          const double scale = std::max(1.0, std::hypot(expected.x, expected.y));
          ASSERT_LE(std::hypot(u - expected.x, v - expected.y), 1e-9 * scale)
              << "(" << x << ", " << y << ", " << z << ")";
          ++compared;
        }
      }
    }
    EXPECT_GT(compared, 100);
  }
}

TEST(CameraMatrices, RIsARotationAndTIsMinusRC) {
  for (const Pose& pose : kPoses) {
    SCOPED_TRACE(pose.pan);
    CameraModel camera = Camera(300, 300, 320, 240, 0, 0, 0, 0);
    SetPose(camera, pose.x, pose.y, pose.z, pose.pan, pose.tilt);
    const CameraMatrices m = ComputeCameraMatrices(camera, 640, 480);
    const cv::Matx33d R(m.R[0][0], m.R[0][1], m.R[0][2], m.R[1][0], m.R[1][1], m.R[1][2], m.R[2][0],
                        m.R[2][1], m.R[2][2]);
    // Entries are products of sines and cosines, each a few ulps off: 1e-15 bounds R R^T - I.
    const cv::Matx33d error = R * R.t() - cv::Matx33d::eye();
    for (int i = 0; i < 9; ++i) EXPECT_LE(std::fabs(error.val[i]), 1e-15) << i;
    EXPECT_LE(std::fabs(cv::determinant(R) - 1.0), 1e-15);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_TRUE(SameBits(m.R[i][j], camera.R[i][j]));
    }
    const cv::Vec3d C(pose.x, pose.y, pose.z);
    EXPECT_TRUE(SameBits(m.C[0], pose.x));
    EXPECT_TRUE(SameBits(m.C[1], pose.y));
    EXPECT_TRUE(SameBits(m.C[2], pose.z));
    // Three products and two sums, in whatever order cv::Matx takes them.
    const cv::Vec3d t = -(R * C);
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(m.t[i] - t[i]), 1e-15 * cv::norm(C)) << i;
  }
}

TEST(CameraMatrices, KDistAndBoundsAreTheCamerasOwnValues) {
  CameraModel camera = Camera(612.34567890123457, 1000.0 / 3.0, -0.0, 239.89999999999998,
                              -0.28340811217029355, 5e-324, -0.0, 1e-300);
  SetPose(camera, 0.5, -1.0, 1.5, 0.0, -40.0);
  SetImageBounds(camera, 1280, 720);
  const CameraMatrices m = ComputeCameraMatrices(camera, 1280, 720);
  const double K[3][3] = {
      {camera.fx, 0.0, camera.cx}, {0.0, camera.fy, camera.cy}, {0.0, 0.0, 1.0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(SameBits(m.K[i][j], K[i][j])) << i << j;
  }
  const double dist[4] = {camera.k1, camera.k2, camera.p1, camera.p2};
  const double bounds[4] = {camera.xMin, camera.xMax, camera.yMin, camera.yMax};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(SameBits(m.dist[i], dist[i])) << i;
    EXPECT_TRUE(SameBits(m.bounds[i], bounds[i])) << i;
  }
  EXPECT_EQ(m.width, 1280);
  EXPECT_EQ(m.height, 720);
}

// --- The fold ---------------------------------------------------------------------------------

// The first r at which 1 + 3 k1 r^2 + 5 k2 r^4 turns negative, by scanning s = r^2 in steps of
// 1 % from 1e-6 to 1e12 and bisecting the step where it does, in long double. No root formula.
bool BisectedFold(double k1, double k2, long double& radius) {
  const auto g = [&](long double s) { return 1.0L + 3.0L * k1 * s + 5.0L * k2 * s * s; };
  long double previous = 1e-6L;
  for (long double s = previous; s < 1e12L; previous = s, s *= 1.01L) {
    if (g(s) < 0.0L) {
      long double low = previous;
      long double high = s;
      for (int i = 0; i < 200; ++i) {
        const long double mid = (low + high) / 2.0L;
        (g(mid) < 0.0L ? high : low) = mid;
      }
      radius = std::sqrt(low);
      return true;
    }
  }
  return false;
}

TEST(RadialFoldRadius, AgreesWithBisection) {
  struct Case {
    double k1, k2;
  };
  const Case cases[] = {
      {-0.1, 0.0},    // the linear case: r^2 = 1 / (3 * 0.1)
      {-1.0, 1e-12},  // roots 1/3 and ~6e11: the textbook formula loses four digits here
      {0.3, -0.05},   // k2 < 0 folds whatever k1
      {0.0, -0.1},    // k1 = 0
      {-0.5, 0.05},   // two positive roots: the smaller
      {-0.28, 0.02},  // 9 k1^2 - 20 k2 = 0.3056: two roots
      {-3e-7, 1e-15}, {2.5, -4e3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.k1 << " " << c.k2);
    long double expected = 0.0L;
    ASSERT_TRUE(BisectedFold(c.k1, c.k2, expected));
    double radius = -1.0;
    ASSERT_TRUE(RadialFoldRadius(c.k1, c.k2, radius));
    // A stable root is good to a few ulps of s, half that in r; 1e-14 is ~50 ulps.
    EXPECT_LE(std::fabs(static_cast<long double>(radius) - expected), 1e-14L * expected);
  }
}

TEST(RadialFoldRadius, NoneWhereTheMapKeepsGrowing) {
  struct Case {
    const char* label;
    double k1, k2;
  };
  const Case cases[] = {
      {"no distortion", 0.0, 0.0},
      {"barrel only upwards", 0.1, 0.0},
      {"both positive", 0.1, 0.1},
      {"negative discriminant", -0.2, 0.1},
      {"a typical lens: 9 k1^2 - 20 k2 = 0.7056 - 1.48", -0.28, 0.074},
      {"double root: the derivative touches 0", -1.0, 0.45},
      {"NaN", kNaN, 0.0},
      {"infinite", -kInf, 0.0},
      {"infinite k2", 0.0, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    double radius = 12.5;
    EXPECT_FALSE(RadialFoldRadius(c.k1, c.k2, radius));
    EXPECT_EQ(radius, 12.5);
  }
}

TEST(RadialFoldRadius, ScalesExactlyOverTheWholeDoubleRange) {
  // (k1 4^j, k2 16^j) has its fold at r 2^-j: a power of two changes no digit, so the result must
  // be exactly the scaled one, with r far beyond where r^2 or 5 k2 would overflow or underflow.
  for (const double k1 : {-0.1, -1.0, 0.3, 0.0}) {
    const double k2 = k1 == -0.1 ? 0.0 : (k1 == -1.0 ? 1e-12 : -0.05);
    double base = 0.0;
    ASSERT_TRUE(RadialFoldRadius(k1, k2, base));
    for (const int j : {-250, -200, -50, 50, 200, 250}) {
      SCOPED_TRACE(testing::Message() << k1 << " " << k2 << " j=" << j);
      double scaled = 0.0;
      ASSERT_TRUE(RadialFoldRadius(std::ldexp(k1, 2 * j), std::ldexp(k2, 4 * j), scaled));
      EXPECT_EQ(scaled, std::ldexp(base, -j));
    }
  }
  // Beyond the square of any double: k1 = -1e-310 folds at r ~ 5.8e154, r^2 ~ 3.3e309.
  double far = 0.0;
  ASSERT_TRUE(RadialFoldRadius(-1e-310, 0.0, far));
  // -3 k1 is subnormal, good to some 1e-14.
  EXPECT_LE(std::fabs(far - 1.0 / std::sqrt(3e-310)), 1e-12 * far);
}

TEST(CameraMatrices, FoldsOnlyWhenTheImageReachesBeyondTheFold) {
  // fx = fy = 300, 640 x 480 centred: the corners' distorted radius is 400 / 300 = 4/3.
  struct Case {
    const char* label;
    double f, k1, k2;
    bool folds;
  };
  const Case cases[] = {
      // r_f = sqrt(10/3) = 1.826, the map's largest value 1.826 * 2/3 = 1.217 < 4/3.
      {"k1 = -0.1", 300.0, -0.1, 0.0, true},
      // The same lens with a longer focal length: corner radius 1 < 1.217.
      {"k1 = -0.1, f = 400", 400.0, -0.1, 0.0, false},
      {"no distortion", 300.0, 0.0, 0.0, false},
      // r_f = sqrt(100/3) = 5.77, largest value 3.85 > 4/3: mild.
      {"k1 = -0.01", 300.0, -0.01, 0.0, false},
      // r_f^4 = 2, r_f = 1.189, largest value 1.189 * 0.8 = 0.951 < 4/3.
      {"k2 = -0.1", 300.0, 0.0, -0.1, true},
      // r_f^4 = 20, r_f = 2.115, largest value 2.115 * 0.8 = 1.692 > 4/3.
      {"k2 = -0.01", 300.0, 0.0, -0.01, false},
      // s = 2, r_f = 1.414, largest value 1.414 * (1 + 0.2 - 0.32) = 1.245 < 4/3.
      {"k1 = 0.1, k2 = -0.08", 300.0, 0.1, -0.08, true},
      // s = 2.688, r_f = 1.640, largest value 1.640 * 0.9076 = 1.488 > 4/3.
      {"k1 = 0.1, k2 = -0.05", 300.0, 0.1, -0.05, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CameraModel camera = Camera(c.f, c.f, 320.0, 240.0, c.k1, c.k2, 0.0, 0.0);
    SetImageBounds(camera, 640, 480);
    const CameraMatrices m = ComputeCameraMatrices(camera, 640, 480);
    EXPECT_EQ(m.folds, c.folds);
    if (c.folds) {
      long double expected = 0.0L;
      ASSERT_TRUE(BisectedFold(c.k1, c.k2, expected));
      EXPECT_LE(std::fabs(static_cast<long double>(m.foldRadius) - expected), 1e-14L * expected);
    }
  }
  CameraModel example = Camera(300, 300, 320, 240, -0.1, 0, 0, 0);
  const CameraMatrices m = ComputeCameraMatrices(example, 640, 480);
  // sqrt(10/3) to within an ulp or two.
  EXPECT_LE(std::fabs(m.foldRadius - std::sqrt(10.0 / 3.0)), 5e-16);
}

// --- JSON -------------------------------------------------------------------------------------

// A strict JSON value (RFC 8259 grammar; numbers kept with their text).
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  double number = 0.0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}

  // The whole text as one value; false on any deviation from the grammar.
  bool Parse(Json& out) {
    if (!Value(out)) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  bool Literal(const char* word) {
    const std::string w = word;
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool Digits() {
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }
  bool Number(Json& out) {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (!(i_ < s_.size() && s_[i_] >= '1' && s_[i_] <= '9') || !Digits()) {
      return false;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!Digits()) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!Digits()) return false;
    }
    out.kind = Json::kNumber;
    out.text = s_.substr(start, i_ - start);
    out.number = std::strtod(out.text.c_str(), nullptr);
    return true;
  }
  bool String(std::string& out) {
    if (!Literal("\"")) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (static_cast<unsigned char>(s_[i_]) < 0x20 || s_[i_] == '\\') return false;
      out += s_[i_++];
    }
    return Literal("\"");
  }
  bool Value(Json& out) {
    Space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == 'n') return Literal("null");
    if (c == 't' || c == 'f') {
      out.kind = Json::kBool;
      return Literal("true") || Literal("false");
    }
    if (c == '"') {
      out.kind = Json::kString;
      return String(out.text);
    }
    if (c == '[') {
      ++i_;
      out.kind = Json::kArray;
      Space();
      if (Literal("]")) return true;
      for (;;) {
        out.items.emplace_back();
        if (!Value(out.items.back())) return false;
        Space();
        if (Literal("]")) return true;
        if (!Literal(",")) return false;
      }
    }
    if (c == '{') {
      ++i_;
      out.kind = Json::kObject;
      Space();
      if (Literal("}")) return true;
      for (;;) {
        Space();
        std::string key;
        if (!String(key)) return false;
        Space();
        if (!Literal(":")) return false;
        out.members.emplace_back(key, Json());
        if (!Value(out.members.back().second)) return false;
        Space();
        if (Literal("}")) return true;
        if (!Literal(",")) return false;
      }
    }
    return Number(out);
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

// value is a number with the bits of expected, or null when expected is not finite.
::testing::AssertionResult Holds(const Json& value, double expected) {
  if (!std::isfinite(expected)) {
    if (value.kind == Json::kNull) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected null for " << expected;
  }
  if (value.kind != Json::kNumber) return ::testing::AssertionFailure() << "not a number";
  if (!SameBits(value.number, expected)) {
    return ::testing::AssertionFailure()
           << "'" << value.text << "' reads as " << value.number << ", not " << expected;
  }
  return ::testing::AssertionSuccess();
}

template <int Rows, int Cols>
void ExpectRows(const Json& value, const double (&m)[Rows][Cols]) {
  ASSERT_EQ(value.kind, Json::kArray);
  ASSERT_EQ(value.items.size(), static_cast<std::size_t>(Rows));
  for (int i = 0; i < Rows; ++i) {
    ASSERT_EQ(value.items[i].kind, Json::kArray);
    ASSERT_EQ(value.items[i].items.size(), static_cast<std::size_t>(Cols));
    for (int j = 0; j < Cols; ++j) EXPECT_TRUE(Holds(value.items[i].items[j], m[i][j])) << i << j;
  }
}

void ExpectVector(const Json& value, const double* v, int count) {
  ASSERT_EQ(value.kind, Json::kArray);
  ASSERT_EQ(value.items.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_TRUE(Holds(value.items[i], v[i])) << i;
}

TEST(FormatMatricesJson, ParsesAndGivesTheSameDoublesBack) {
  struct Case {
    const char* label;
    CameraModel camera;
    Pose pose;
  };
  const Case cases[] = {
      {"default camera", Camera(300, 300, 320, 240, 0, 0, 0, 0), {0.5, -1.0, 1.5, 0.0, -40.0}},
      {"folding lens", Camera(300, 300, 320, 240, -0.1, 0, 0, 0), {3.0, 2.0, 1.0, 135.0, -10.0}},
      {"awkward values",
       Camera(612.34567890123457, 1e300, -0.0, 5e-324, -0.28340811217029355, 1.0 / 3.0, -1e-300,
              2.2250738585072014e-308),
       {1e-17, -0.0, 123456.789, 33.3, -0.1}},
      {"values that are not finite",
       Camera(kNaN, 300, kInf, 240, -kInf, 0, 0, kNaN),
       {kNaN, 0.0, 1.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CameraModel camera = c.camera;
    SetPose(camera, c.pose.x, c.pose.y, c.pose.z, c.pose.pan, c.pose.tilt);
    SetImageBounds(camera, 640, 480);
    const CameraMatrices m = ComputeCameraMatrices(camera, 640, 480);
    const std::string text = FormatMatricesJson(m);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '}');  // callers add their own line break
    Json root;
    ASSERT_TRUE(JsonParser(text).Parse(root)) << text;
    ASSERT_EQ(root.kind, Json::kObject);
    // clang-format off
    const char* keys[] = {"K", "dist", "R", "C", "t", "P", "image_size", "bounds", "fold_radius",
                          "fold", "corner_radius", "folds_inside_image", "image_radii",
                          "lens_model", "field_of_view", "domain"};
    // clang-format on
    ASSERT_EQ(root.members.size(), 16u) << text;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(root.members[i].first, keys[i]);
    ExpectRows(root.members[0].second, m.K);
    ExpectVector(root.members[1].second, m.dist, 4);
    ExpectRows(root.members[2].second, m.R);
    ExpectVector(root.members[3].second, m.C, 3);
    ExpectVector(root.members[4].second, m.t, 3);
    ExpectRows(root.members[5].second, m.P);
    const double size[2] = {640.0, 480.0};
    ExpectVector(root.members[6].second, size, 2);
    const Json& bounds = root.members[7].second;
    ASSERT_EQ(bounds.kind, Json::kObject);
    ASSERT_EQ(bounds.members.size(), 4u);
    const char* names[] = {"xMin", "xMax", "yMin", "yMax"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bounds.members[i].first, names[i]);
      EXPECT_TRUE(Holds(bounds.members[i].second, m.bounds[i])) << names[i];
    }
    const Json& fold = root.members[8].second;
    if (m.folds) {
      EXPECT_TRUE(Holds(fold, m.foldRadius));
    } else {
      EXPECT_EQ(fold.kind, Json::kNull);
    }
    // The radial map's shape and the statement, with the very doubles of ComputeCameraMatrices.
    const Json& shape = root.members[9].second;
    ASSERT_EQ(shape.kind, Json::kObject);
    ASSERT_EQ(shape.members.size(), 4u);
    const RadialFold& f = m.fold.fold;
    const struct {
      const char* name;
      bool has;
      double value;
    } points[] = {{"radius", f.folds, f.foldRadius},
                  {"image_radius", f.folds, f.foldImageRadius},
                  {"turn_radius", f.turns, f.turnRadius},
                  {"turn_image_radius", f.turns, f.turnImageRadius}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(shape.members[i].first, points[i].name);
      if (points[i].has) {
        EXPECT_TRUE(Holds(shape.members[i].second, points[i].value)) << points[i].name;
      } else {
        EXPECT_EQ(shape.members[i].second.kind, Json::kNull) << points[i].name;
      }
    }
    EXPECT_TRUE(Holds(root.members[10].second, m.fold.cornerRadius));
    EXPECT_EQ(root.members[11].second.kind, Json::kBool);
    EXPECT_EQ(root.members[11].second.kind == Json::kBool &&
                  text.find("\"folds_inside_image\": true") != std::string::npos,
              m.fold.foldsInsideImage);
    const Json& bands = root.members[12].second;
    ASSERT_EQ(bands.kind, Json::kArray);
    ASSERT_EQ(bands.items.size(), m.fold.bands.size());
    for (std::size_t i = 0; i < bands.items.size(); ++i) {
      const Json& band = bands.items[i];
      const ImageRadiusBand& expected = m.fold.bands[i];
      ASSERT_EQ(band.kind, Json::kObject);
      ASSERT_EQ(band.members.size(), 5u);
      EXPECT_EQ(band.members[0].first, "from");
      EXPECT_TRUE(Holds(band.members[0].second, expected.from));
      EXPECT_EQ(band.members[1].first, "to");
      EXPECT_TRUE(Holds(band.members[1].second, expected.to));
      EXPECT_EQ(band.members[2].first, "before_fold");
      EXPECT_TRUE(Holds(band.members[2].second, expected.preimages.beforeFold));
      EXPECT_EQ(band.members[3].first, "beyond_fold");
      EXPECT_TRUE(Holds(band.members[3].second, expected.preimages.beyondFold));
      EXPECT_EQ(band.members[4].first, "opposite_side");
      EXPECT_TRUE(Holds(band.members[4].second, expected.preimages.oppositeSide));
    }
  }
}

TEST(FormatMatricesJson, FoldRadiusIsANumberOnlyWhenTheLensFolds) {
  const CameraMatrices folding =
      ComputeCameraMatrices(Camera(300, 300, 320, 240, -0.1, 0, 0, 0), 640, 480);
  const CameraMatrices mild =
      ComputeCameraMatrices(Camera(300, 300, 320, 240, -0.01, 0, 0, 0), 640, 480);
  ASSERT_TRUE(folding.folds);
  ASSERT_FALSE(mild.folds);
  EXPECT_NE(FormatMatricesJson(folding).find("\"fold_radius\": 1.825741858350553"),
            std::string::npos);
  EXPECT_NE(FormatMatricesJson(mild).find("\"fold_radius\": null,\n"), std::string::npos);
}

// --- Text -------------------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FormatMatricesText, LabelsAlignedRowsAndTheFoldLineLast) {
  CameraModel camera = Camera(300, 300, 320, 240, -0.1, 0, 0, 0);
  SetPose(camera, 0.5, -1.0, 1.5, 0.0, -40.0);
  SetImageBounds(camera, 640, 480);
  const std::string text = FormatMatricesText(ComputeCameraMatrices(camera, 640, 480));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);

  // Each label, in order, and the block of rows below it, all of one width.
  const struct {
    const char* label;
    int rows;
  } blocks[] = {{"K", 3}, {"dist (k1 k2 p1 p2)", 1}, {"R", 3},
                {"C", 1}, {"t = -R C", 1},           {"P = K [R | t]", 3}};
  std::size_t at = 0;
  for (const auto& block : blocks) {
    SCOPED_TRACE(block.label);
    while (at < lines.size() && lines[at].rfind(block.label, 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << text;
    for (int r = 1; r <= block.rows; ++r) {
      ASSERT_LT(at + r, lines.size());
      EXPECT_EQ(lines[at + r].rfind("  [", 0), 0u) << lines[at + r];
      EXPECT_EQ(lines[at + r].size(), lines[at + 1].size()) << lines[at + r];
    }
    at += block.rows;
  }
  EXPECT_NE(text.find("\nimage size\n  640 x 480\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nbounds"), std::string::npos) << text;

  // K of this camera, right-aligned.
  EXPECT_NE(text.find("  [  300    0  320  ]\n  [    0  300  240  ]\n  [    0    0    1  ]\n"),
            std::string::npos)
      << text;
  // The fold statement ends the text: k1 = -0.1, k2 = 0 reaches its largest image radius 1.217 at
  // r = 1.826 and then falls through 0, so every image radius below 1.217 has a ray beyond the fold
  // and one on the opposite side too, and the radii up to the corner only the latter.
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> fold(lines.end() - 3, lines.end());
  EXPECT_EQ(fold[0],
            "the lens folds back at r = 1.82574, where the image radius reaches 1.21716; farthest "
            "corner 1.33333");
  EXPECT_EQ(fold[1],
            "  image radius 0 to 1.21716: three preimages: one before the fold, one beyond it and "
            "one on the opposite side");
  EXPECT_EQ(fold[2],
            "  image radius 1.21716 to 1.33333: one preimage, on the opposite side; none before "
            "the fold");
}

TEST(FormatMatricesText, TheFoldStatementOfALensThatTurnsAndGrowsAgain) {
  // k1 = -0.5, k2 = 0.1: the map falls after r = 1 (image radius 0.6) and grows again after
  // r = sqrt(2) (image radius 0.566); the corner radius 4/3 is imaged from r ~ 2.04 only.
  const CameraMatrices m =
      ComputeCameraMatrices(Camera(300, 300, 320, 240, -0.5, 0.1, 0, 0), 640, 480);
  ASSERT_TRUE(m.folds);
  const std::vector<std::string> lines = Lines(FormatMatricesText(m));
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> fold(lines.end() - 4, lines.end());
  EXPECT_EQ(fold[0],
            "the lens folds back at r = 1, where the image radius reaches 0.6; farthest corner "
            "1.33333");
  EXPECT_EQ(fold[1], "  image radius 0 to 0.565685: one preimage, before the fold");
  EXPECT_EQ(
      fold[2],
      "  image radius 0.565685 to 0.6: three preimages: one before the fold and two beyond it");
  EXPECT_EQ(fold[3],
            "  image radius 0.6 to 1.33333: one preimage, beyond the fold; none before the fold");
}

TEST(FormatMatricesText, ShowsZeroWithoutASign) {
  // The start-up pose (pan 0, tilt -40) has R[2][0] = -sin(0) cos(-40) = -0, and P with it; the
  // text shows 0, the JSON keeps -0 (it gives the very doubles back).
  CameraModel camera = Camera(300, 300, 320, 240, 0, 0, 0, 0);
  SetPose(camera, 0.5, -1.0, 1.5, 0.0, -40.0);
  SetImageBounds(camera, 640, 480);
  const CameraMatrices m = ComputeCameraMatrices(camera, 640, 480);
  ASSERT_TRUE(SameBits(m.R[2][0], -0.0));
  const std::string text = FormatMatricesText(m);
  std::istringstream words(text);
  int zeros = 0;
  for (std::string word; words >> word;) {
    EXPECT_NE(word, "-0") << text;
    if (word == "0") ++zeros;
  }
  EXPECT_GE(zeros, 8) << text;  // K's six zeros, R[2][0] and P[2][0] at least
  EXPECT_NE(FormatMatricesJson(m).find("[-0, 0.76604444311897801, -0.64278760968653925]"),
            std::string::npos)
      << FormatMatricesJson(m);
}

TEST(FormatMatricesText, NoFoldLineForAMildLensAndTenDigits) {
  CameraModel camera = Camera(300.123456789, 300, 320.5, 240, -0.01, 0, 0, 0);
  SetImageBounds(camera, 640, 480);
  const std::string text = FormatMatricesText(ComputeCameraMatrices(camera, 640, 480));
  EXPECT_EQ(text.find("the lens folds"), std::string::npos) << text;
  EXPECT_NE(text.find("300.1234568"), std::string::npos) << text;
  EXPECT_EQ(Lines(text).back().rfind("  xMin ", 0), 0u) << text;
}

// Under a lens model: the model and its parameters by name, and the field of view of the
// equidistant fisheye at f = 200 on 640 x 480, whose angle is r / f: 640 / 200 radians across
// (183.35 degrees), 480 / 200 down, 800 / 200 along the diagonal (229.18), the largest at a corner.
// 1e-9 degrees: the rays are exact to about 1e-12 px.
TEST(FormatMatricesJson, LensModelAndFieldOfView) {
  CameraModel camera = Camera(200, 200, 320, 240, 0, 0, 0, 0);
  const double k[4] = {0.0, 0.0, 0.0, 0.0};
  SetLensModel(camera, LensModelId::kFisheye, 4, k);
  SetImageBounds(camera, 640, 480);
  const CameraMatrices m = ComputeCameraMatrices(camera, 640, 480);
  Json root;
  ASSERT_TRUE(JsonParser(FormatMatricesJson(m)).Parse(root));
  const Json& lens = root.members[13].second;
  ASSERT_EQ(lens.kind, Json::kObject);
  EXPECT_EQ(lens.members[0].second.text, "fisheye");
  const Json& parameters = lens.members[1].second;
  ASSERT_EQ(parameters.members.size(), 4u);
  const char* names[] = {"k1", "k2", "k3", "k4"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(parameters.members[i].first, names[i]);
  const Json& fov = root.members[14].second;
  const double degrees = 180.0 / kPi;
  const double expected[4] = {3.2 * degrees, 2.4 * degrees, 4.0 * degrees, 2.0 * degrees};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(fov.members[i].second.kind, Json::kNumber);
    EXPECT_NEAR(fov.members[i].second.number, expected[i], 1e-9) << fov.members[i].first;
  }
  EXPECT_NE(root.members[15].second.text.find("up to 180.0 degrees off the axis"),
            std::string::npos)
      << root.members[15].second.text;
  const std::string text = FormatMatricesText(m);
  EXPECT_NE(text.find("lens model fisheye"), std::string::npos) << text;
  EXPECT_NE(text.find("diagonal 229.2"), std::string::npos) << text;
}

}  // namespace

namespace {

// The undistorted view's K': its label with the balance and fov scale, then three rows that read
// back to K to the ten digits shown (relative 1e-9).
TEST(FormatUndistortedText, LabelAndRowsThatReadBack) {
  const double K[3][3] = {{287.123456789, 0.0, 321.5}, {0.0, 290.25, 239.75}, {0.0, 0.0, 1.0}};
  const std::string text = FormatUndistortedText(K, 0.3, 1.25);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0].rfind("K' (undistorted view, balance 0.3, fov scale 1.25)", 0), 0u) << text;
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const std::string& row = lines[1 + r];
    ASSERT_EQ(row.rfind("  [", 0), 0u) << row;
    EXPECT_EQ(row.size(), lines[1].size()) << row;
    std::istringstream in(row.substr(3, row.rfind(']') - 3));
    for (int c = 0; c < 3; ++c) {
      double value = NAN;
      ASSERT_TRUE(in >> value) << row;
      EXPECT_LE(std::fabs(value - K[r][c]), 1e-9 * std::fabs(K[r][c])) << row;
    }
  }
}

}  // namespace
