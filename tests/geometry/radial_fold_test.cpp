// The radial map and its fold statement (geometry/radial_fold.h) against independent oracles.
//  * RadialFoldRadius agrees with a dense scan for sign changes of 1 + 3 k1 r^2 + 5 k2 r^4 over a
//    table of (k1, k2) signs, and with the closed form sqrt(-1 / (3 k1)) for k2 = 0.
//  * FirstBranchRadius, the radial map's inverse on its first branch, finds the smallest positive
//    real root of k2 r^5 + k1 r^3 + r - rho that cv::solvePoly finds, and nothing beyond the fold's
//    image radius.
//  * The fold statement against an independent root count: for a table of (k1, k2) covering every
//    sign pattern (and both shapes of k1 < 0 < k2), the rays imaged at an image radius rho are the
//    real roots of k2 r^5 + k1 r^3 + r - rho, which cv::solvePoly finds without knowing anything of
//    folds; a positive root is "before the fold" when the derivative of the radial map stays
//    positive between 0 and it (checked by dense sampling, again without the fold radius),
//    "beyond" otherwise, and a negative root is a ray on the opposite side. The counts of every
//    band, at several radii inside it, must agree; the bands must cover 0 to the corner radius
//    without a gap; the lens folds inside the image exactly when the corner has no root before the
//    fold. A dense sign-change count checks solvePoly's total in turn. The worked example of the
//    matrices window (k1 = -0.5, k2 = 0.1 at fx = 300, 640 x 480) is pinned in words.
#include "geometry/radial_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <opencv2/core.hpp>
#include <vector>

namespace {

struct RootCount {
  int before = 0;
  int beyond = 0;
  int opposite = 0;
  int Total() const { return before + beyond + opposite; }
};

// dr_d/dr > 0 everywhere on (0, r], sampled at 20000 points.
bool GrowsUpTo(double k1, double k2, double r) {
  for (int i = 1; i <= 20000; ++i) {
    const double x = r * i / 20000.0;
    const double s = x * x;
    if (!(1.0 + 3.0 * k1 * s + 5.0 * k2 * s * s > 0.0)) return false;
  }
  return true;
}

// The real roots of k2 r^5 + k1 r^3 + r - rho by cv::solvePoly (the cubic or the line when the
// higher coefficients are 0), classified as above. A root counts as real when its imaginary part
// is below 1e-7 of its size: the radii tested stay well away from double roots, where two real
// roots would merge into a complex pair.
RootCount SolvedRoots(double k1, double k2, double rho) {
  std::vector<double> coefficients = {-rho, 1.0, 0.0, k1, 0.0, k2};
  while (coefficients.back() == 0.0) coefficients.pop_back();
  std::vector<std::complex<double>> roots;
  cv::solvePoly(coefficients, roots, 1000);
  RootCount count;
  for (const std::complex<double>& z : roots) {
    if (std::fabs(z.imag()) > 1e-7 * std::max(1.0, std::abs(z))) continue;
    const double r = z.real();
    if (r < 0.0) {
      ++count.opposite;
    } else if (GrowsUpTo(k1, k2, r)) {
      ++count.before;
    } else {
      ++count.beyond;
    }
  }
  return count;
}

// The number of sign changes of r_d(r) - rho over -limit..limit in 400000 steps.
int SignChanges(double k1, double k2, double rho, double limit) {
  int changes = 0;
  double previous = 0.0;
  for (int i = 0; i <= 400000; ++i) {
    const double r = -limit + 2.0 * limit * i / 400000.0;
    const double g = r * (1.0 + k1 * r * r + k2 * r * r * r * r) - rho;
    if (i > 0 && (g > 0.0) != (previous > 0.0)) ++changes;
    previous = g;
  }
  return changes;
}

struct SignCase {
  const char* label;
  double k1, k2;
  double corner;  // the largest image radius
  bool foldsInside;
  int bands;
};

// clang-format off
const SignCase kSignCases[] = {
    {"no distortion",                       0.0,    0.0,   4.0 / 3.0, false, 1},
    {"k1 > 0 (pincushion)",                 0.1,    0.0,   4.0 / 3.0, false, 1},
    {"k1 < 0, folds inside",               -0.1,    0.0,   4.0 / 3.0, true,  2},
    {"k1 < 0, folds outside",              -0.05,   0.0,   4.0 / 3.0, false, 1},
    {"k1 = -0.25, corners have no ray",    -0.25,   0.0,   4.0 / 3.0, true,  2},
    {"k2 > 0 only",                         0.0,    0.1,   4.0 / 3.0, false, 1},
    {"k2 < 0 only, folds inside",           0.0,   -0.1,   4.0 / 3.0, true,  2},
    {"k1 > 0, k2 > 0",                      0.1,    0.05,  4.0 / 3.0, false, 1},
    {"k1 > 0, k2 < 0, folds inside",        0.1,   -0.08,  4.0 / 3.0, true,  2},
    {"k1 < 0, k2 > 0, no fold",            -0.2,    0.1,   4.0 / 3.0, false, 1},
    {"k1 < 0, k2 > 0, turns above 0",      -0.5,    0.1,   4.0 / 3.0, true,  3},
    {"k1 < 0, k2 > 0, turns below 0",      -1.0,    0.22,  4.0 / 3.0, true,  3},
    {"k1 < 0, k2 > 0, turns, small image", -1.0,    0.22,  0.3,       false, 2},
    {"k1 < 0, k2 < 0",                     -0.1,   -0.02,  4.0 / 3.0, true,  2},
    {"k1 < 0, k2 < 0, small image",        -0.1,   -0.02,  0.3,       false, 1},
};
// clang-format on

// Smallest positive r (scanned to 10) where the derivative changes sign, or -1.
double ScanFirstSignChange(double k1, double k2) {
  auto d = [&](double r) { return 1.0 + 3.0 * k1 * r * r + 5.0 * k2 * r * r * r * r; };
  double previous = d(0.0);
  for (int i = 1; i <= 1000000; ++i) {
    const double r = 10.0 * i / 1000000;
    const double now = d(r);
    if ((previous > 0.0) != (now > 0.0)) return r;
    previous = now;
  }
  return -1.0;
}

TEST(RadialFoldRadius, AgreesWithAScanOverTheSigns) {
  struct Case {
    double k1, k2;
  };
  const Case cases[] = {{-0.25, 0},   {-0.05, 0},   {0.1, 0},    {0, 0},       {0, -0.04},
                        {0, 0.05},    {-0.2, 0.05}, {-0.3, 0.1}, {0.2, -0.05}, {0.2, 0.05},
                        {-0.6, 0.15}, {-1, 0.3},    {-1, 0.2}};
  for (const Case& c : cases) {
    double radius = -7.0;
    const bool folds = RadialFoldRadius(c.k1, c.k2, radius);
    const double scanned = ScanFirstSignChange(c.k1, c.k2);
    EXPECT_EQ(folds, scanned > 0.0) << c.k1 << ", " << c.k2;
    EXPECT_EQ(AnalyseRadialMap(c.k1, c.k2).folds, folds) << c.k1 << ", " << c.k2;
    if (folds) {
      EXPECT_NEAR(radius, scanned, 1e-5) << c.k1 << ", " << c.k2;  // the scan's step
    } else {
      EXPECT_EQ(radius, -7.0) << "left unchanged";
    }
  }
  double radius = 0.0;
  ASSERT_TRUE(RadialFoldRadius(-0.25, 0.0, radius));
  EXPECT_EQ(radius, std::sqrt(-1.0 / (3.0 * -0.25)));
  EXPECT_FALSE(RadialFoldRadius(std::numeric_limits<double>::quiet_NaN(), 0.0, radius));
  EXPECT_FALSE(RadialFoldRadius(-0.1, std::numeric_limits<double>::infinity(), radius));
}

// The smallest positive real root of k2 r^5 + k1 r^3 + r - rho by cv::solvePoly, or -1.
double SmallestPositiveRoot(double k1, double k2, double rho) {
  std::vector<double> coefficients = {-rho, 1.0, 0.0, k1, 0.0, k2};
  while (coefficients.back() == 0.0) coefficients.pop_back();
  std::vector<std::complex<double>> roots;
  cv::solvePoly(coefficients, roots, 1000);
  double smallest = -1.0;
  for (const std::complex<double>& z : roots) {
    if (std::fabs(z.imag()) > 1e-7 * std::max(1.0, std::abs(z))) continue;
    if (z.real() > 0.0 && (smallest < 0.0 || z.real() < smallest)) smallest = z.real();
  }
  return smallest;
}

TEST(FirstBranchRadius, IsTheSmallestPositiveRootAndNoneBeyondTheFold) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(c.label);
    const RadialFold fold = AnalyseRadialMap(c.k1, c.k2);
    const double top = fold.folds ? fold.foldImageRadius : 2.0;
    for (const double at : {0.0, 0.001, 0.3, 0.7, 0.98, 1.0}) {
      const double rho = at * top;
      SCOPED_TRACE(testing::Message() << "rho " << rho);
      // From the rho itself, from 0 and from far beyond the fold: the same root.
      for (const double start : {rho, 0.0, 50.0, std::numeric_limits<double>::quiet_NaN()}) {
        double r = -1.0;
        ASSERT_TRUE(FirstBranchRadius(c.k1, c.k2, fold, rho, start, 0.0, r)) << start;
        if (fold.folds) {
          EXPECT_LE(r, fold.foldRadius);
        }
        // The map's value there: rho to a few ulps.
        EXPECT_LE(std::fabs(RadialImage(c.k1, c.k2, r) - rho), 1e-14 * std::max(1.0, rho)) << start;
        if (rho == 0.0) {
          EXPECT_EQ(r, 0.0);
        } else if (at < 1.0) {
          // solvePoly polishes its roots to about 1e-12; the fold itself is a double root, where
          // it is far less accurate, and is left to the value check above.
          EXPECT_NEAR(r, SmallestPositiveRoot(c.k1, c.k2, rho), 1e-9) << start;
        }
      }
    }
    double r = -7.0;
    if (fold.folds) {
      EXPECT_FALSE(FirstBranchRadius(c.k1, c.k2, fold, 1.001 * top, 0.0, 0.0, r));
      EXPECT_EQ(r, -7.0);
    }
    EXPECT_FALSE(FirstBranchRadius(c.k1, c.k2, fold, -0.1, 0.0, 0.0, r));
    EXPECT_FALSE(
        FirstBranchRadius(c.k1, c.k2, fold, std::numeric_limits<double>::infinity(), 0.0, 0.0, r));
    EXPECT_EQ(r, -7.0);
  }
}

TEST(FoldStatement, AgreesWithAnIndependentRootCountForEverySign) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(c.label);
    const FoldStatement statement = StateRadialFold(c.k1, c.k2, c.corner);
    EXPECT_EQ(statement.foldsInsideImage, c.foldsInside);
    ASSERT_EQ(statement.bands.size(), static_cast<std::size_t>(c.bands));
    EXPECT_EQ(statement.bands.front().from, 0.0);
    EXPECT_EQ(statement.bands.back().to, c.corner);
    for (std::size_t i = 0; i < statement.bands.size(); ++i) {
      const ImageRadiusBand& band = statement.bands[i];
      SCOPED_TRACE(testing::Message() << "band " << band.from << " to " << band.to);
      ASSERT_LT(band.from, band.to);
      if (i > 0) {
        EXPECT_EQ(band.from, statement.bands[i - 1].to);
      }
      for (const double at : {0.02, 0.5, 0.98}) {
        const double rho = band.from + at * (band.to - band.from);
        SCOPED_TRACE(testing::Message() << "rho " << rho);
        const RootCount expected = SolvedRoots(c.k1, c.k2, rho);
        const Preimages counted = CountPreimages(statement.fold, rho);
        EXPECT_EQ(counted.beforeFold, expected.before);
        EXPECT_EQ(counted.beyondFold, expected.beyond);
        EXPECT_EQ(counted.oppositeSide, expected.opposite);
        EXPECT_EQ(band.preimages.beforeFold, expected.before);
        EXPECT_EQ(band.preimages.beyondFold, expected.beyond);
        EXPECT_EQ(band.preimages.oppositeSide, expected.opposite);
        // All roots lie within |r| < 30 for these lenses.
        EXPECT_EQ(SignChanges(c.k1, c.k2, rho, 30.0), expected.Total());
      }
    }
    // The lens folds inside the image exactly when the farthest corner has no ray on the first
    // branch.
    EXPECT_EQ(statement.foldsInsideImage, SolvedRoots(c.k1, c.k2, c.corner).before == 0);
  }
}

TEST(FoldStatement, TheTurningLensOfTheMatricesWindow) {
  // 1 - 1.5 s + 0.5 s^2 = 0 at s = 1 and 2: the fold at r = 1 (image radius 0.6), the turn at
  // r = sqrt(2) (image radius 0.4 sqrt(2) = 0.5657); the corner 4/3 is imaged from r ~ 2.04.
  const FoldStatement s = StateRadialFold(-0.5, 0.1, 4.0 / 3.0);
  ASSERT_TRUE(s.fold.folds);
  ASSERT_TRUE(s.fold.turns);
  EXPECT_NEAR(s.fold.foldRadius, 1.0, 1e-15);
  EXPECT_NEAR(s.fold.foldImageRadius, 0.6, 1e-15);
  EXPECT_NEAR(s.fold.turnRadius, std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(s.fold.turnImageRadius, 0.4 * std::sqrt(2.0), 1e-15);
  ASSERT_EQ(s.bands.size(), 3u);
  EXPECT_EQ(DescribePreimages(s.bands[0].preimages), "one preimage, before the fold");
  EXPECT_EQ(DescribePreimages(s.bands[1].preimages),
            "three preimages: one before the fold and two beyond it");
  EXPECT_EQ(DescribePreimages(s.bands[2].preimages),
            "one preimage, beyond the fold; none before the fold");
  // The corner's one ray lies between r = 2.035 and 2.045, where the map grows.
  EXPECT_LT(RadialImage(-0.5, 0.1, 2.035), 4.0 / 3.0);
  EXPECT_GT(RadialImage(-0.5, 0.1, 2.045), 4.0 / 3.0);
}

TEST(DescribePreimages, SaysEachBranch) {
  struct Case {
    Preimages p;
    const char* text;
  };
  const Case cases[] = {
      {{1, 0, 0}, "one preimage, before the fold"},
      {{1, 1, 1},
       "three preimages: one before the fold, one beyond it and one on the opposite side"},
      {{0, 0, 1}, "one preimage, on the opposite side; none before the fold"},
      {{0, 2, 0}, "two preimages, both beyond the fold; none before the fold"},
      {{0, 2, 1},
       "three preimages: two beyond the fold and one on the opposite side; none before the fold"},
      {{1, 2, 2},
       "five preimages: one before the fold, two beyond it and two on the opposite side"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribePreimages(c.p), c.text);
}

TEST(RadialImage, IsTheRadialPartOfDistort) {
  // Distort of (r, 0) with p1 = p2 = 0 is (r_d(r), 0); the grouping differs, so a few ulps.
  for (const double k1 : {-0.5, 0.0, 0.2}) {
    for (const double k2 : {-0.05, 0.0, 0.1}) {
      CameraModel camera;
      camera.k1 = k1;
      camera.k2 = k2;
      for (const double r : {0.0, 0.3, 1.0, 1.7, 3.0}) {
        double x = r;
        double y = 0.0;
        Distort(camera, x, y);
        EXPECT_NEAR(RadialImage(k1, k2, r), x, 1e-14 * std::max(1.0, std::fabs(x)));
      }
    }
  }
  // No power of r overflows by itself: k1 = -1e-310 at its fold r ~ 5.8e154.
  double r = 0.0;
  ASSERT_TRUE(RadialFoldRadius(-1e-310, 0.0, r));
  EXPECT_TRUE(std::isfinite(RadialImage(-1e-310, 0.0, r)));
}

TEST(FoldStatement, NothingForValuesThatAreNotNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(AnalyseRadialMap(nan, 0.0).folds);
  EXPECT_FALSE(AnalyseRadialMap(0.0, -inf).folds);
  const FoldStatement s = StateRadialFold(-0.1, 0.0, nan);
  EXPECT_FALSE(s.foldsInsideImage);
  EXPECT_TRUE(s.bands.empty());
  EXPECT_TRUE(StateRadialFold(-0.1, 0.0, 0.0).bands.empty());
  EXPECT_EQ(CountPreimages(s.fold, nan).Total(), 0);
  EXPECT_EQ(CountPreimages(s.fold, -1.0).Total(), 0);
}

TEST(LargestCornerRadius, IsTheFarthestOfTheFourCorners) {
  CameraModel camera;
  camera.fx = 300.0;
  camera.fy = 200.0;
  camera.cx = 100.0;
  camera.cy = 400.0;
  // Corner (640, 0): (540 / 300, -400 / 200) = (1.8, -2).
  EXPECT_EQ(LargestCornerRadius(camera, 640, 480), std::hypot(1.8, -2.0));
  camera.fx = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(LargestCornerRadius(camera, 640, 480)));
}

}  // namespace
