// Pixel-exact checks of the renderer on small images: the dash pattern and where it starts, the
// rounding of halves, which pass wins where a dashed and a solid edge meet, labels only at
// unmoved ends and their origins, the angle readout, and edges whose ends lie far outside the
// int range. The larger fixtures are the start-up pictures, where the expected pixels are known
// from the camera set-up alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>

#include "geometry/projection.h"
#include "render/annotations.h"
#include "render/draw_object.h"
#include "render/pixel.h"
#include "support/image_support.h"
#include "viewer/viewer.h"

namespace {

// A camera at the origin looking along +Y with fx = fy = 1 and the principal point at pixel
// (0, 0): the world point (u*d, d, -v*d) lands exactly on pixel (u, v) for any depth d.
ViewerState UnitCameraView(int width, int height) {
  ViewerState view;
  view.m_camera.fx = view.m_camera.fy = 1.0;
  SetPose(view.m_camera, 0, 0, 0, 0, 0);
  SetImageBounds(view.m_camera, width, height);
  view.m_nearClip = kNearClip;
  view.m_imageWidth = width;
  view.m_imageHeight = height;
  view.m_objectType = -1;  // no readout
  return view;
}

Point3D AtPixel(double u, double v, double depth = 1.0) { return {u * depth, depth, -v * depth}; }

// A large square face at depth 0.5 that hides every point at depth 1 behind it.
void AddScreen(WireObject& object) {
  const int a = object.AddPoint({-100, 0.5, 100});
  const int b = object.AddPoint({100, 0.5, 100});
  const int c = object.AddPoint({100, 0.5, -100});
  const int d = object.AddPoint({-100, 0.5, -100});
  object.AddFace({a, b, c, d});
}

cv::Mat Draw(ViewerState& view, WireObject& object) {
  cv::Mat image = cv::Mat::zeros(view.m_imageHeight, view.m_imageWidth, CV_8UC1);
  DrawObject(view, object, image, view.m_projected);
  return image;
}

TEST(DashedEdge, PatternStartsUntouchedAtTheFromEndInEitherDirection) {
  struct Case {
    double fromU, toU;
  };
  for (const Case c : {Case{1, 12}, Case{12, 1}}) {
    ViewerState view = UnitCameraView(16, 5);
    WireObject object;
    AddScreen(object);
    const int from = object.AddPoint(AtPixel(c.fromU, 2));
    const int to = object.AddPoint(AtPixel(c.toU, 2));
    object.AddEdge({from, to, EDGE_SEGMENT});
    const cv::Mat image = Draw(view, object);
    ASSERT_TRUE(object.hidden[from] && object.hidden[to]) << "fixture: the screen must hide both";
    for (int u = 0; u < 16; ++u) {
      const bool onEdge = u >= 1 && u <= 12;
      const int k = static_cast<int>(std::fabs(u - c.fromU));  // steps from the from end
      const int expected = onEdge && k % 5 != 0 ? kDashedGrey : 0;
      EXPECT_EQ(image.at<uchar>(2, u), expected) << "from " << c.fromU << ", column " << u;
    }
    EXPECT_EQ(cv::countNonZero(image.rowRange(0, 2)) + cv::countNonZero(image.rowRange(3, 5)), 0);
  }
}

TEST(DashedEdge, SinglePixelEdgeChangesNothing) {
  ViewerState view = UnitCameraView(8, 8);
  WireObject object;
  AddScreen(object);
  const int p = object.AddPoint(AtPixel(3, 3));
  object.AddEdge({p, p, EDGE_SEGMENT});
  EXPECT_EQ(cv::countNonZero(Draw(view, object)), 0);
}

TEST(SolidEdge, EndsRoundHalvesToEven) {
  // 10.5 goes to column 10 and 11.5 to column 12; 2.5 goes to row 2.
  struct Case {
    double u;
    int column;
  };
  for (const Case c : {Case{10.5, 10}, Case{11.5, 12}, Case{12.5, 12}, Case{0.5, 0}}) {
    ViewerState view = UnitCameraView(16, 8);
    WireObject object;
    const int a = object.AddPoint(AtPixel(c.u, 2.5));
    const int b = object.AddPoint(AtPixel(c.u, 6));
    object.AddEdge({a, b, EDGE_SEGMENT});
    const cv::Mat image = Draw(view, object);
    EXPECT_EQ(cv::countNonZero(image.col(c.column)), 5) << "u = " << c.u;  // rows 2..6
    EXPECT_EQ(cv::countNonZero(image), 5) << "u = " << c.u;
    EXPECT_EQ(image.at<uchar>(2, c.column), kSolidGrey);
    EXPECT_EQ(image.at<uchar>(1, c.column), 0);
  }
}

TEST(Passes, SolidEdgeOverwritesDashedWhereTheyCross) {
  ViewerState view = UnitCameraView(16, 12);
  WireObject object;
  AddScreen(object);
  const int d0 = object.AddPoint(AtPixel(1, 5));
  const int d1 = object.AddPoint(AtPixel(12, 5));
  // Depth 0.25 puts the vertical edge in front of the screen, so it stays solid.
  const int s0 = object.AddPoint(AtPixel(3, 1, 0.25));
  const int s1 = object.AddPoint(AtPixel(3, 9, 0.25));
  object.AddEdge({s0, s1, EDGE_SEGMENT});  // listed first, drawn in the second pass
  object.AddEdge({d0, d1, EDGE_SEGMENT});
  const cv::Mat image = Draw(view, object);
  EXPECT_EQ(image.at<uchar>(5, 3), kSolidGrey);   // k = 2 on the dash: grey, then overwritten
  EXPECT_EQ(image.at<uchar>(5, 4), kDashedGrey);  // k = 3
  EXPECT_EQ(image.at<uchar>(5, 6), 0);            // k = 5: untouched
  EXPECT_EQ(image.at<uchar>(1, 3), kSolidGrey);
  EXPECT_EQ(image.at<uchar>(9, 3), kSolidGrey);
}

TEST(FarEnds, EdgesBeyondTheIntRangeAreCutOnTheirLineAndNonFiniteOnesSkipped) {
  // Each drawn row gives the pixel ends EdgeToPixels must return (a far end cut exactly onto the
  // border of the square |x|, |y| <= 2^30 that the line meets first, on the line itself) and a
  // short segment on the same line whose picture in a 16 x 8 image the edge must draw.
  constexpr int L = 1073741824;  // 2^30
  struct Case {
    const char* name;
    ImagePoint a, b;
    bool drawn;
    cv::Point p1, p2;        // expected pixel ends
    cv::Point nearA, nearB;  // a short segment on the same line
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // clang-format off
  const Case cases[] = {
      {"row, both ends at 1e300",   {-1e300, 5}, {1e300, 5},      true, {-L, 5}, {L, 5},  {-5, 5}, {20, 5}},
      {"row, both ends at 3e9",     {-3e9, 2}, {3e9, 2},          true, {-L, 2}, {L, 2},  {-5, 2}, {20, 2}},
      {"row, ends near DBL_MAX",    {-1.7e308, 4}, {1.7e308, 4},  true, {-L, 4}, {L, 4},  {-5, 4}, {20, 4}},
      {"column",                    {3, -1e300}, {3, 1e300},      true, {3, -L}, {3, L},  {3, -5}, {3, 12}},
      {"shallow, one end inside",   {8, 1}, {8 + 3e300, 1 + 1.5e300}, true, {8, 1}, {L, 536870909}, {8, 1}, {20, 7}},
      // Slope -3: the line meets the border y = -2^30 long before x = 2^30.
      {"steep, one end inside",     {8, 1}, {8 + 1e10, 1 - 3e10}, true, {8, 1}, {357913950, -L}, {8, 1}, {9, -2}},
      {"steep, reversed",           {8 + 1e10, 1 - 3e10}, {8, 1}, true, {357913950, -L}, {8, 1}, {9, -2}, {8, 1}},
      {"both ends beyond one side", {1e300, 5}, {2e300, 5},       false, {}, {}, {}, {}},
      {"NaN end",                   {nan, 5}, {3, 5},             false, {}, {}, {}, {}},
      {"infinite ends",             {-inf, 5}, {inf, 5},          false, {}, {}, {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Point p1(-7, -7), p2(-7, -7);
    ASSERT_EQ(EdgeToPixels(c.a, c.b, p1, p2), c.drawn);
    cv::Mat image = cv::Mat::zeros(8, 16, CV_8UC1);
    cv::Mat reference = cv::Mat::zeros(8, 16, CV_8UC1);
    if (c.drawn) {
      EXPECT_EQ(p1, c.p1);
      EXPECT_EQ(p2, c.p2);
      cv::line(image, p1, p2, cv::Scalar(255), 1, cv::LINE_8, 0);
      cv::line(reference, c.nearA, c.nearB, cv::Scalar(255), 1, cv::LINE_8, 0);
    }
    EXPECT_TRUE(qvtest::SameImage(image, reference));
  }
}

TEST(FarEnds, BothEndsFarAwayAreCutExactlyOnTheirLine) {
  // With both ends far from the image, a cut computed by interpolating from either end loses
  // |end| * 2^-53 (128 px at 1e18) to cancellation. The ends here are integers below 2^63, so
  // the exact crossing of each border is a ratio of 128-bit integers: the cut end must be that
  // crossing rounded to the nearest pixel (ties either way).
  constexpr double L = 1073741824.0;  // 2^30
  struct Case {
    const char* name;
    long long ax, ay, bx, by;
  };
  // clang-format off
  const Case cases[] = {
      {"slope 1/2, 102.4 px above the origin", -(1LL << 60), -(1LL << 59), 1LL << 62, (1LL << 61) + 512},
      {"steep, ends 1e18 away",               -1000000000000000000LL, 3000000000000000000LL,
                                                999999999999999744LL, -2999999999999999488LL},
      {"nearly a row, ends 4e18 away",         -4000000000000000000LL, 123456789, 4000000000000000000LL, -987654321},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImagePoint a{static_cast<double>(c.ax), static_cast<double>(c.ay)};
    const ImagePoint b{static_cast<double>(c.bx), static_cast<double>(c.by)};
    // The ends are exactly the integers.
    ASSERT_EQ(static_cast<long long>(a.x), c.ax);
    ASSERT_EQ(static_cast<long long>(a.y), c.ay);
    ASSERT_EQ(static_cast<long long>(b.x), c.bx);
    ASSERT_EQ(static_cast<long long>(b.y), c.by);
    cv::Point p1, p2;
    ASSERT_TRUE(EdgeToPixels(a, b, p1, p2));
    for (const cv::Point& p : {p1, p2}) {
      // The cut lies on a border; the other coordinate is the exact crossing of that border.
      const bool onX = std::fabs(p.x) == L;
      ASSERT_TRUE(onX || std::fabs(p.y) == L) << p;
      const __int128 border = onX ? p.x : p.y;
      const __int128 ap = onX ? c.ax : c.ay, aq = onX ? c.ay : c.ax;
      const __int128 bp = onX ? c.bx : c.by, bq = onX ? c.by : c.bx;
      // q = (aq (bp - border) + bq (border - ap)) / (bp - ap), exactly.
      const __int128 numerator = aq * (bp - border) + bq * (border - ap);
      const long double exact =
          static_cast<long double>(numerator) / static_cast<long double>(bp - ap);
      const int q = onX ? p.y : p.x;
      EXPECT_LE(std::fabs(static_cast<long double>(q) - exact), 0.5L)
          << p << " exact " << static_cast<double>(exact);
    }
  }

  // Both ends near DBL_MAX: the diagonal through the origin stays the diagonal, and a line
  // through the origin from two ends near 1e300 crosses y = 2^30 at x = 2^30 * bx / by.
  cv::Point p1, p2;
  ASSERT_TRUE(EdgeToPixels({-1e308, -1e308}, {1e308, 1e308}, p1, p2));
  EXPECT_EQ(p1, cv::Point(-1073741824, -1073741824));
  EXPECT_EQ(p2, cv::Point(1073741824, 1073741824));
  ASSERT_TRUE(EdgeToPixels({-1e300, -3.1e300}, {1e300, 3.1e300}, p1, p2));
  EXPECT_EQ(p2, cv::Point(static_cast<int>(std::nearbyint(L * (1e300 / 3.1e300))), 1073741824));
  EXPECT_EQ(p1, -p2);
}

TEST(FarEnds, SteepEdgeTowardsAFarEndLeavesTheImageOnItsOwnLine) {
  // A rectangle seen straight down through k1 = 1e9: the edge from point 3 to point 0 joins
  // (5.56e9, -9.62e9) and the principal point, a 60 degree line that leaves row 0 at column
  // 458.7. Cutting the far end must not bend it (a cut that clamped the interpolated
  // coordinate drew it at 45 degrees, leaving row 0 at column 560).
  ViewerState state;
  state.m_objectType = OBJECT_RECTANGLE;
  state.m_camX = 0;
  state.m_camY = 0;
  state.m_camZ = 3;
  state.m_pan = 30;
  state.m_tilt = -90;
  state.m_k1 = 1e9;
  ASSERT_TRUE(StartViewer(state, nullptr, nullptr));
  ImagePoint first, second;
  WireObject& rectangle = state.m_objects[OBJECT_RECTANGLE];
  ASSERT_TRUE(ClipEdge(state.m_camera, rectangle, rectangle.edges[3], kNearClip, first, second));
  EXPECT_GE(first.x, 5.5e9);
  EXPECT_LE(first.y, -9.6e9);
  // Point 0 lies straight below the camera; cos 90 deg rounds to 6e-17, not 0, so its image is
  // the principal point to within a millionth of a pixel.
  EXPECT_LE(std::fabs(second.x - 320.0), 1e-6);
  EXPECT_LE(std::fabs(second.y - 240.0), 1e-6);
  std::vector<int> lit;
  for (int col = 0; col < 640; ++col) {
    if (state.m_image.at<uchar>(0, col) != 0) lit.push_back(col);
  }
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_TRUE(lit[0] == 458 || lit[0] == 459) << "row 0 is crossed at column " << lit[0];
}

TEST(PixelConversion, RefusesWhatAnIntCannotHold) {
  int out = 7;
  EXPECT_TRUE(RoundToPixel(-2.5, out));
  EXPECT_EQ(out, -2);
  for (double v : {std::numeric_limits<double>::quiet_NaN(), 1e10, -1e10,
                   std::numeric_limits<double>::infinity()}) {
    out = 7;
    EXPECT_FALSE(RoundToPixel(v, out)) << v;
    EXPECT_EQ(out, 7);
  }
}

// Labels ---------------------------------------------------------------------------------------

cv::Mat LabelReference(int rows, int cols, const char* text, cv::Point origin) {
  cv::Mat image = cv::Mat::zeros(rows, cols, CV_8UC1);
  cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, 0.4, cv::Scalar(255, 255, 255, 0), 1,
              cv::LINE_8, false);
  return image;
}

TEST(Labels, OriginIsTheRoundedEndFiveRowsUp) {
  struct Case {
    double x, y;
    const char* text;
    cv::Point origin;
  };
  const Case cases[] = {
      {320, 240, "(320.0,240.0)", {320, 235}},
      {10.5, 10.5, "(10.5,10.5)", {10, 6}},  // 10.5 -> 10, 5.5 -> 6
      {11.5, 12.5, "(11.5,12.5)", {12, 8}},  // 11.5 -> 12, 7.5 -> 8
  };
  for (const Case& c : cases) {
    cv::Mat image = cv::Mat::zeros(300, 400, CV_8UC1);
    DrawPixelLabel(image, c.x, c.y);
    EXPECT_TRUE(qvtest::SameImage(image, LabelReference(300, 400, c.text, c.origin))) << c.text;
  }
  cv::Mat image = cv::Mat::zeros(60, 100, CV_8UC1);
  DrawWorldLabel(image, 20, 30, {1, 0, 1});
  EXPECT_TRUE(qvtest::SameImage(image, LabelReference(60, 100, "(1,0,1)", {20, 25})));
}

TEST(Labels, TextsAreWhatPrintfWrites) {
  // The label texts are built without snprintf; they must match "(%.1lf,%.1lf)" and
  // "(%.0lf,%.0lf,%.0lf)" character for character, halfway cases and long texts included.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.05,
                                0.15,
                                0.25,
                                0.35,
                                -0.05,
                                2.5,
                                3.5,
                                -2.5,
                                233.30611588256124,
                                1e15,
                                123456.75,
                                -1e300,
                                1e-300,
                                99.95,
                                -99.95,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937 random(5);
  std::uniform_real_distribution<double> pixel(-2000.0, 20000.0);
  for (int i = 0; i < 2000; ++i) values.push_back(pixel(random));
  for (int i = 0; i < 200; ++i) values.push_back(std::round(pixel(random)) / 2.0 + 0.05);
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    const double x = values[i];
    const double y = values[values.size() - 1 - i];
    char expected[64];
    const int expectedLength = std::snprintf(expected, sizeof expected, "(%.1lf,%.1lf)", x, y);
    char text[kLabelBufferSize];
    const int length = FormatPixelLabel(x, y, text);
    if (expectedLength >= kLabelBufferSize) {
      EXPECT_EQ(length, kLabelBufferSize) << expected;
    } else {
      ASSERT_EQ(length, expectedLength) << expected;
      EXPECT_STREQ(text, expected);
    }
    const double z = values[(i * 7) % values.size()];
    const int worldLength =
        std::snprintf(expected, sizeof expected, "(%.0lf,%.0lf,%.0lf)", x, y, z);
    const int ours = FormatWorldLabel({x, y, z}, text);
    if (worldLength >= kLabelBufferSize) {
      EXPECT_EQ(ours, kLabelBufferSize) << expected;
    } else {
      ASSERT_EQ(ours, worldLength) << expected;
      EXPECT_STREQ(text, expected);
    }
  }
}

TEST(Labels, OnlyUnmovedEndsAreLabelled) {
  ViewerState view;
  view.m_showPixelCoord = 1;
  WireObject object;
  object.AddPoint({0, 0, 0});
  object.AddPoint({1, 0, 0});
  const std::vector<ImagePoint> projected = {{20, 30}, {60, 30}};
  const ImagePoint cutFirst{20.000000001, 30};  // moved by clipping
  const ImagePoint keptSecond = projected[1];

  cv::Mat image = cv::Mat::zeros(60, 160, CV_8UC1);
  DrawEdgeLabels(view, image, object, projected, 0, 1, cutFirst, keptSecond);
  EXPECT_TRUE(qvtest::SameImage(image, LabelReference(60, 160, "(60.0,30.0)", {60, 25})));

  view.m_showPixelCoord = 0;
  image.setTo(0);
  DrawEdgeLabels(view, image, object, projected, 0, 1, projected[0], projected[1]);
  EXPECT_EQ(cv::countNonZero(image), 0) << "both switches off: no label";
}

TEST(Labels, FarOrNonFinitePositionsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ImagePoint positions[] = {{nan, 5},   {5, nan}, {1e300, 1e300}, {-123456.7, -123456.7},
                                  {-3e9, 10}, {10, 3e9}};
  for (const ImagePoint& p : positions) {
    cv::Mat image = cv::Mat::zeros(40, 40, CV_8UC1);
    DrawPixelLabel(image, p.x, p.y);
    DrawWorldLabel(image, p.x, p.y, {1e300, -1e300, nan});
    EXPECT_EQ(cv::countNonZero(image), 0) << p.x << ", " << p.y;
  }
}

// The readout ----------------------------------------------------------------------------------

TEST(Readout, TextForEachCosine) {
  struct Case {
    double c;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "0.0 deg"},
      {-1.0, "180.0 deg"},
      {0.0, "90.0 deg"},
      {std::nextafter(1.0, 2.0), "0.0 deg"},      // rounding beyond +1
      {std::nextafter(-1.0, -2.0), "180.0 deg"},  // and beyond -1
      {std::numeric_limits<double>::quiet_NaN(), "--.- deg"},
  };
  for (const Case& c : cases) {
    char text[kReadoutBufferSize];
    FormatAngleReadout(c.c, text);
    EXPECT_STREQ(text, c.text) << c.c;
  }
}

// Start-up pictures ----------------------------------------------------------------------------

ViewerState StartedView() {
  ViewerState view;
  ConfigureViewer(view);
  return view;
}

cv::Mat Rendered(ViewerState& view) {
  EXPECT_TRUE(Refresh(view, nullptr, nullptr));
  return view.m_image;
}

TEST(StartUpPicture, RectangleThroughItsFourCorners) {
  ViewerState view = StartedView();
  cv::Mat reference = cv::Mat::zeros(480, 640, CV_8UC1);
  const cv::Point corners[] = {{233, 328}, {407, 328}, {380, 224}, {260, 224}};
  for (int i = 0; i < 4; ++i) {
    cv::line(reference, corners[i], corners[(i + 1) % 4], cv::Scalar(255), 1, cv::LINE_8, 0);
  }
  EXPECT_TRUE(qvtest::SameImage(Rendered(view), reference));
}

TEST(StartUpPicture, RectangleWithPixelLabelsAtEachCorner) {
  ViewerState view = StartedView();
  view.m_showPixelCoord = 1;
  const cv::Point corners[] = {{233, 328}, {407, 328}, {380, 224}, {260, 224}};
  const char* texts[] = {"(233.3,327.8)", "(406.7,327.8)", "(380.1,223.6)", "(259.9,223.6)"};
  const cv::Point origins[] = {{233, 323}, {407, 323}, {380, 219}, {260, 219}};
  cv::Mat reference = cv::Mat::zeros(480, 640, CV_8UC1);
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    cv::line(reference, corners[i], corners[j], cv::Scalar(255), 1, cv::LINE_8, 0);
    for (int k : {i, j}) {
      cv::putText(reference, texts[k], origins[k], cv::FONT_HERSHEY_SIMPLEX, 0.4, cv::Scalar(255),
                  1, cv::LINE_8, false);
    }
  }
  EXPECT_TRUE(qvtest::SameImage(Rendered(view), reference));
}

TEST(StartUpPicture, BoxHasItsBackBottomCornersHiddenAndFiveEdgesDashed) {
  ViewerState view = StartedView();
  view.m_objectType = OBJECT_BOX;
  const cv::Mat image = Rendered(view);
  const WireObject& box = view.m_objects[OBJECT_BOX];
  const std::vector<bool> expectedHidden = {false, false, true, true, false, false, false, false};
  EXPECT_EQ(box.hidden, expectedHidden);
  // Edge 2 runs dashed from point 2 at (380, 224) to point 3 at (260, 224), along a row that no
  // other edge crosses between them.
  for (int u = 262; u <= 378; ++u) {
    const int expected = (380 - u) % 5 == 0 ? 0 : kDashedGrey;
    ASSERT_EQ(image.at<uchar>(224, u), expected) << "column " << u;
  }
  // Edge 0 (front bottom) and edge 6 (back top) are solid.
  EXPECT_EQ(image.at<uchar>(328, 320), kSolidGrey);
  EXPECT_EQ(image.at<uchar>(94, 320), kSolidGrey);
  // Only edges 1, 2, 3, 10 and 11 carry grey.
  std::vector<cv::Point> grey;
  cv::findNonZero(image == kDashedGrey, grey);
  for (const cv::Point& p : grey) ASSERT_LE(p.y, 329) << "grey below the box at " << p;
  EXPECT_GT(grey.size(), 300u);
}

TEST(StartUpPicture, ParallelLinesReadout) {
  struct Case {
    double tilt;
    const char* text;
  };
  for (const Case c : {Case{-40, "28.6 deg"}, Case{-30, "32.2 deg"}}) {
    ViewerState view = StartedView();
    view.m_objectType = OBJECT_PARALLEL_LINE;
    view.m_tilt = c.tilt;
    SetPose(view.m_camera, view.m_camX, view.m_camY, view.m_camZ, view.m_pan, view.m_tilt);
    const cv::Mat image = Rendered(view);
    // The lines stay right of column 190 in the top rows; the readout is alone there.
    const cv::Rect corner(0, 0, 190, 45);
    cv::Mat reference = cv::Mat::zeros(480, 640, CV_8UC1);
    cv::putText(reference, c.text, {10, 30}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(255), 1,
                cv::LINE_8, false);
    EXPECT_TRUE(qvtest::SameImage(image(corner), reference(corner))) << c.text;
  }
}

TEST(StartUpPicture, ReadoutNeedsBothLinesDrawn) {
  ViewerState view = StartedView();
  view.m_objectType = OBJECT_PARALLEL_LINE;
  view.m_tilt = 60;  // looking up: neither line is visible
  SetPose(view.m_camera, view.m_camX, view.m_camY, view.m_camZ, view.m_pan, view.m_tilt);
  EXPECT_EQ(cv::countNonZero(Rendered(view)), 0);
}

}  // namespace
