// The lens picture's map view and the outline of what undistortion keeps:
//  - the region's edge lies at the region's angle off the axis (the ray of each of its points,
//    taken back with RayOfPixel, 1e-9 rad: Newton's method ends below that);
//  - the kept outline is the border of OpenCV's own new camera matrix carried onto the distorted
//    image: at alpha 0 (getOptimalNewCameraMatrix keeps only valid pixels) it lies inside the
//    image, at alpha 1 (every source pixel kept) the image's corners lie inside it; a mapping taken
//    the wrong way round (distorting where it should undistort) fails both. Tolerance 1 px:
//    OpenCV chooses the matrix from a sampled grid of the border, not the border itself;
//  - the map is drawn where it belongs: a map that grows from left to right is dark violet at the
//    heat area's left and yellow at its right, its samples without a distance are hatched grey,
//    and a map above its colour scale stays yellow;
//  - a fisheye fitted as opencv:5 up to 60 degrees has its largest errors outside the region,
//    towards the corners, which the map shows.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "geometry/lens_projection.h"
#include "lens/lens_map.h"
#include "lens/lens_picture.h"

namespace {

CameraModel Camera(double k1, double k2) {
  CameraModel c;
  c.fx = c.fy = 300.0;
  c.cx = 320.0;
  c.cy = 240.0;
  c.k1 = k1;
  c.k2 = k2;
  return c;
}

CameraModel Fisheye() {
  CameraModel c = Camera(0.0, 0.0);
  const double none[4] = {0.0, 0.0, 0.0, 0.0};
  SetLensModel(c, LensModelId::kFisheye, 4, none);
  return c;
}

TEST(LensMap, TheRegionEdgeLiesAtItsAngle) {
  for (const double degrees : {30.0, 60.0, 85.0}) {
    const std::vector<ImagePoint> edge = RegionEdge(Fisheye(), degrees);
    ASSERT_EQ(edge.size(), 361u);
    for (const ImagePoint& p : edge) {
      Point3D ray;
      ASSERT_TRUE(RayOfPixel(Fisheye(), p.x, p.y, ray)) << p.x << " " << p.y;
      EXPECT_NEAR(AngleOffAxis(ray.x, ray.y, ray.z), degrees * kPi / 180.0, 1e-9) << degrees;
    }
  }
}

TEST(LensMap, TheKeptOutlineIsTheBorderOfOpenCVsNewCamera) {
  const int w = 640, h = 480;
  for (const double k1 : {-0.05, 0.1}) {
    const CameraModel camera = Camera(k1, 0.0);
    const cv::Matx33d K(300, 0, 320, 0, 300, 240, 0, 0, 1);
    const std::vector<double> dist = {k1, 0.0, 0.0, 0.0};
    for (const double alpha : {0.0, 1.0}) {
      SCOPED_TRACE("k1 " + std::to_string(k1) + ", alpha " + std::to_string(alpha));
      const cv::Mat newK = cv::getOptimalNewCameraMatrix(K, dist, cv::Size(w, h), alpha);
      UndistortedView view;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) view.K[i][j] = newK.at<double>(i, j);
      }
      view.balance = alpha;
      const std::vector<ImagePoint> outline = KeptOutline(camera, view, w, h);
      ASSERT_GT(outline.size(), 1000u);
      std::vector<cv::Point2f> polygon;
      for (const ImagePoint& p : outline) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        polygon.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        if (alpha == 0.0) {
          EXPECT_GE(p.x, -1.0);
          EXPECT_LE(p.x, w);
          EXPECT_GE(p.y, -1.0);
          EXPECT_LE(p.y, h);
        }
      }
      if (alpha == 1.0) {
        for (const cv::Point2f corner : {cv::Point2f(1, 1), cv::Point2f(w - 2, 1),
                                         cv::Point2f(1, h - 2), cv::Point2f(w - 2, h - 2)}) {
          EXPECT_GE(cv::pointPolygonTest(polygon, corner, true), -1.0) << corner;
        }
      }
    }
  }
}

// A 640 x 480 map on the grid of step 8 growing from 0 at the left to 10 px at the right, without
// a distance in its top hundred rows.
LensPictureInput RampMap(double scale) {
  LensPictureInput in;
  in.camera = Camera(0.0, 0.0);
  in.width = 640;
  in.height = 480;
  in.view = LensView::kMap;
  DistanceMap& m = in.map.distances;
  m.width = 640;
  m.height = 480;
  m.step = 8;
  m.us = GridPixels(640, 8);
  m.vs = GridPixels(480, 8);
  m.columns = static_cast<int>(m.us.size());
  m.rows = static_cast<int>(m.vs.size());
  for (const int v : m.vs) {
    for (const int u : m.us) m.distance.push_back(v < 100 ? NAN : 10.0 * u / 639.0);
  }
  in.map.title = "ramp (px)";
  in.map.scale = scale;
  return in;
}

// Whether some pixel of the picture's heat area in the rectangle (fractions of the area) has
// colour, to within 2 per channel (the colour map's rounding).
bool HasColour(const cv::Mat& picture, const cv::Rect& heat, double x0, double y0, double x1,
               double y1, const cv::Vec3b& colour) {
  for (int j = heat.y + static_cast<int>(y0 * heat.height);
       j < heat.y + static_cast<int>(y1 * heat.height); ++j) {
    for (int i = heat.x + static_cast<int>(x0 * heat.width);
         i < heat.x + static_cast<int>(x1 * heat.width); ++i) {
      const cv::Vec3b p = picture.at<cv::Vec3b>(j, i);
      if (std::abs(p[0] - colour[0]) <= 2 && std::abs(p[1] - colour[1]) <= 2 &&
          std::abs(p[2] - colour[2]) <= 2) {
        return true;
      }
    }
  }
  return false;
}

// The share of the pixels in that rectangle that have exactly colour.
double Share(const cv::Mat& picture, const cv::Rect& heat, double x0, double y0, double x1,
             double y1, const cv::Vec3b& colour) {
  const cv::Rect part(
      heat.x + static_cast<int>(x0 * heat.width), heat.y + static_cast<int>(y0 * heat.height),
      static_cast<int>((x1 - x0) * heat.width), static_cast<int>((y1 - y0) * heat.height));
  int count = 0;
  for (int j = part.y; j < part.y + part.height; ++j) {
    for (int i = part.x; i < part.x + part.width; ++i) {
      count += picture.at<cv::Vec3b>(j, i) == colour ? 1 : 0;
    }
  }
  return static_cast<double>(count) / part.area();
}

cv::Vec3b Viridis(int level) {
  cv::Mat one(1, 1, CV_8U, cv::Scalar(level));
  cv::Mat out;
  cv::applyColorMap(one, out, cv::COLORMAP_VIRIDIS);
  return out.at<cv::Vec3b>(0, 0);
}

TEST(LensMap, TheMapIsDrawnWhereItBelongs) {
  const cv::Size size(640, 480);
  const cv::Rect heat = LensHeatArea(size, 640, 480);
  cv::Mat picture;
  ASSERT_TRUE(DrawLens(RampMap(0.0), size, picture));
  // Left: near 0 (at most 0.05 px, level 1); right: near the top (level 254 or 255).
  const bool left = HasColour(picture, heat, 0.0, 0.6, 0.005, 0.9, Viridis(0)) ||
                    HasColour(picture, heat, 0.0, 0.6, 0.005, 0.9, Viridis(1));
  const bool right = HasColour(picture, heat, 0.995, 0.6, 1.0, 0.9, Viridis(255)) ||
                     HasColour(picture, heat, 0.995, 0.6, 1.0, 0.9, Viridis(254));
  EXPECT_TRUE(left);
  EXPECT_TRUE(right);
  // The rows without a distance: hatched grey (3 of every 4 pixels dark grey, a quarter light),
  // the others not (a label's anti-aliased rim may hit the grey now and then).
  EXPECT_GT(Share(picture, heat, 0.3, 0.02, 0.7, 0.15, cv::Vec3b(60, 60, 60)), 0.7);
  EXPECT_GT(Share(picture, heat, 0.3, 0.02, 0.7, 0.15, cv::Vec3b(120, 120, 120)), 0.2);
  EXPECT_LT(Share(picture, heat, 0.0, 0.3, 1.0, 1.0, cv::Vec3b(60, 60, 60)), 0.01);
  // The colours stop at a scale of 5 px: the right half is yellow throughout.
  ASSERT_TRUE(DrawLens(RampMap(5.0), size, picture));
  EXPECT_TRUE(HasColour(picture, heat, 0.75, 0.6, 0.8, 0.9, Viridis(255)));
  EXPECT_FALSE(HasColour(picture, heat, 0.75, 0.6, 0.8, 0.9, Viridis(128)));
  // A map whose grid does not match its samples is refused.
  LensPictureInput broken = RampMap(0.0);
  broken.map.distances.distance.pop_back();
  EXPECT_FALSE(DrawLens(broken, size, picture));
}

TEST(LensMap, AFisheyeAsFiveTermsErrsMostOutsideItsRegion) {
  FitRequest request;
  request.model = LensModelId::kOpenCV;
  request.count = 5;
  request.limitAngle = true;
  request.maxAngleDeg = 60.0;
  LensFit fit;
  std::string message;
  ASSERT_TRUE(FitLensModel(Fisheye(), 640, 480, request, fit, message)) << message;
  LensMap map;
  ASSERT_TRUE(FitMapOf(Fisheye(), fit, request, 640, 480, map));
  ASSERT_EQ(map.regionEdge.size(), 361u);
  EXPECT_EQ(map.scale, fit.max);
  const DistanceMap& d = map.distances;
  double inside = 0.0, outside = 0.0;
  for (int r = 0; r < d.rows; ++r) {
    for (int k = 0; k < d.columns; ++k) {
      const double value = d.distance[static_cast<std::size_t>(r) * d.columns + k];
      Point3D ray;
      ASSERT_TRUE(RayOfPixel(Fisheye(), d.us[k], d.vs[r], ray));
      const bool in = AngleOffAxis(ray.x, ray.y, ray.z) <= kPi / 3.0;
      if (in) {
        ASSERT_TRUE(std::isfinite(value));
        inside = std::max(inside, value);
      } else if (std::isfinite(value)) {
        outside = std::max(outside, value);
      }
    }
  }
  EXPECT_NEAR(inside, fit.max, 1e-12);
  EXPECT_GT(outside, 3.0 * inside);
  // The corners err more than the centre.
  EXPECT_LT(d.distance[static_cast<std::size_t>(d.rows / 2) * d.columns + d.columns / 2], inside);
}

}  // namespace
