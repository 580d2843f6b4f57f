// The lens models of geometry/lens_model.h against OpenCV's own calls on the same camera:
//  - projection of 1000 camera-frame points, PixelOfCameraPoint per point, against
//    cv::projectPoints with 14 coefficients (opencv), cv::fisheye::projectPoints (fisheye) and
//    cv::omnidir::projectPoints (omni); the models OpenCV does not have are shown beside the call
//    closest to them (ds and eucm beside the unified model, fov beside the fisheye, brown4 beside
//    cv::projectPoints with its four coefficients);
//  - the pixel ray of every pixel of a 640 x 480 image, RayOfPixel per pixel, against
//    cv::undistortPoints with 14 coefficients, cv::fisheye::undistortPoints and
//    cv::omnidir::undistortPoints, each called as a user calls it (its own default iterations).
//    Each side also reports how far its result lands from the pixel when it is projected back:
//    ours with PixelOfCameraPoint, OpenCV's with OpenCV's own projection of the same model.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/ccalib/omnidir.hpp>
#include <random>
#include <vector>

#include "geometry/lens_projection.h"

namespace {

struct BenchLens {
  LensModelId id;
  std::vector<double> params;
  double fx, fy, cx, cy;
};

// Cameras of 640 x 480 whose every pixel has a ray, below 90 degrees off the axis for the fisheye
// and the unified model (where OpenCV's undistortion has an answer: the perspective point).
// clang-format off
const BenchLens kBrown4 = {LensModelId::kBrown4, {-0.2, 0.05, 0.001, 0.002}, 450, 440, 320, 240};
const BenchLens kOpenCV14 = {LensModelId::kOpenCV,
    {-0.2, 0.05, 0.001, 0.002, 0.0, 0.1, 0.0, 0.0, 0.002, -0.001, 0.001, 0.0005, 0.01, -0.02},
    450, 440, 320, 240};
const BenchLens kFisheye = {LensModelId::kFisheye, {-0.013, 0.021, -0.012, 0.002}, 280, 282, 330, 236};
const BenchLens kOmni = {LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.002}, 500, 500, 320, 240};
const BenchLens kDoubleSphere = {LensModelId::kDoubleSphere, {-0.2, 0.59}, 200, 200, 320, 240};
const BenchLens kEucm = {LensModelId::kEucm, {0.63, 1.04}, 250, 250, 320, 240};
const BenchLens kFov = {LensModelId::kFov, {0.92}, 280, 280, 320, 240};
// clang-format on

CameraModel CameraOf(const BenchLens& lens) {
  CameraModel camera;
  camera.fx = lens.fx;
  camera.fy = lens.fy;
  camera.cx = lens.cx;
  camera.cy = lens.cy;
  SetLensModel(camera, lens.id, static_cast<int>(lens.params.size()), lens.params.data());
  return camera;
}

cv::Matx33d MatrixOf(const BenchLens& lens) {
  return {lens.fx, 0, lens.cx, 0, lens.fy, lens.cy, 0, 0, 1};
}

cv::Vec4d FourTerms(const BenchLens& lens, int first) {
  return {lens.params[first], lens.params[first + 1], lens.params[first + 2],
          lens.params[first + 3]};
}

// 1000 points in front of the camera, up to 60 degrees off the axis, 0.5 to 5 units away.
std::vector<cv::Point3d> CameraFramePoints() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(0.0, 60.0 * kPi / 180.0);
  std::uniform_real_distribution<double> azimuth(-kPi, kPi);
  std::uniform_real_distribution<double> distance(0.5, 5.0);
  std::vector<cv::Point3d> points;
  for (int i = 0; i < 1000; ++i) {
    const double theta = angle(random), phi = azimuth(random), d = distance(random);
    points.emplace_back(d * std::sin(theta) * std::cos(phi), d * std::sin(theta) * std::sin(phi),
                        d * std::cos(theta));
  }
  return points;
}

// The pixels of a 640 x 480 image, row by row.
std::vector<cv::Point2d> ImagePixels() {
  std::vector<cv::Point2d> pixels;
  pixels.reserve(640 * 480);
  for (int v = 0; v < 480; ++v) {
    for (int u = 0; u < 640; ++u) pixels.emplace_back(u, v);
  }
  return pixels;
}

// --- projection of 1000 points -----------------------------------------------------------------

void ProjectModel(benchmark::State& bench, const BenchLens& lens) {
  const CameraModel camera = CameraOf(lens);
  const std::vector<cv::Point3d> points = CameraFramePoints();
  std::vector<ImagePoint> pixels(points.size());
  int inside = 0;
  for (auto _ : bench) {
    inside = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const cv::Point3d& p = points[i];
      inside += PixelOfCameraPoint(camera, p.x, p.y, p.z, pixels[i]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::DoNotOptimize(static_cast<const int&>(inside));
    benchmark::ClobberMemory();
  }
  if (inside != static_cast<int>(points.size())) bench.SkipWithError("a point has no pixel");
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(points.size()));
}

void CvProjectPoints(benchmark::State& bench, const BenchLens& lens) {
  const std::vector<cv::Point3d> points = CameraFramePoints();
  const cv::Vec3d zero(0, 0, 0);
  const cv::Matx33d K = MatrixOf(lens);
  std::vector<cv::Point2d> pixels;
  for (auto _ : bench) {
    cv::projectPoints(points, zero, zero, K, lens.params, pixels);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(points.size()));
}

void CvFisheyeProjectPoints(benchmark::State& bench, const BenchLens& lens) {
  const std::vector<cv::Point3d> points = CameraFramePoints();
  const cv::Vec3d zero(0, 0, 0);
  const cv::Matx33d K = MatrixOf(lens);
  const cv::Vec4d D = FourTerms(lens, 0);
  std::vector<cv::Point2d> pixels;
  for (auto _ : bench) {
    cv::fisheye::projectPoints(points, pixels, zero, zero, K, D);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(points.size()));
}

void CvOmnidirProjectPoints(benchmark::State& bench, const BenchLens& lens) {
  const std::vector<cv::Point3d> points = CameraFramePoints();
  const cv::Mat object = cv::Mat(points, true).reshape(3, 1);
  const cv::Vec3d zero(0, 0, 0);
  const cv::Matx33d K = MatrixOf(lens);
  const cv::Vec4d D = FourTerms(lens, 1);
  cv::Mat pixels;
  for (auto _ : bench) {
    cv::omnidir::projectPoints(object, pixels, zero, zero, K, lens.params[0], D);
    benchmark::DoNotOptimize(pixels.data);
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_LensProject_Brown4_1000(benchmark::State& s) { ProjectModel(s, kBrown4); }
void BM_LensProject_OpenCV14_1000(benchmark::State& s) { ProjectModel(s, kOpenCV14); }
void BM_LensProject_Fisheye_1000(benchmark::State& s) { ProjectModel(s, kFisheye); }
void BM_LensProject_Omni_1000(benchmark::State& s) { ProjectModel(s, kOmni); }
void BM_LensProject_DoubleSphere_1000(benchmark::State& s) { ProjectModel(s, kDoubleSphere); }
void BM_LensProject_Eucm_1000(benchmark::State& s) { ProjectModel(s, kEucm); }
void BM_LensProject_Fov_1000(benchmark::State& s) { ProjectModel(s, kFov); }
void BM_CvProjectPoints4_1000(benchmark::State& s) { CvProjectPoints(s, kBrown4); }
void BM_CvProjectPoints14_1000(benchmark::State& s) { CvProjectPoints(s, kOpenCV14); }
void BM_CvFisheyeProjectPoints_1000(benchmark::State& s) { CvFisheyeProjectPoints(s, kFisheye); }
void BM_CvOmnidirProjectPoints_1000(benchmark::State& s) { CvOmnidirProjectPoints(s, kOmni); }

// --- pixel rays of every pixel -----------------------------------------------------------------

// Distance in pixels from each pixel to where its answer lands when projected back; a pixel
// without an answer (or whose answer does not project back) counts as failed.
struct RoundTrip {
  std::vector<double> distances;
  int failed = 0;
};

void AddDistance(RoundTrip& trip, const cv::Point2d& pixel, double u, double v) {
  const double d = std::hypot(u - pixel.x, v - pixel.y);
  if (std::isfinite(d)) {
    trip.distances.push_back(d);
  } else {
    ++trip.failed;
  }
}

void ReportRoundTrip(benchmark::State& bench, RoundTrip& trip) {
  std::vector<double>& d = trip.distances;
  std::sort(d.begin(), d.end());
  bench.counters["back_px_median"] = d.empty() ? NAN : d[d.size() / 2];
  bench.counters["back_px_max"] = d.empty() ? NAN : d.back();
  bench.counters["no_answer"] = trip.failed;
}

void RayModel(benchmark::State& bench, const BenchLens& lens) {
  const CameraModel camera = CameraOf(lens);
  const std::vector<cv::Point2d> pixels = ImagePixels();
  std::vector<Point3D> rays(pixels.size());
  int found = 0;
  for (auto _ : bench) {
    found = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      found += RayOfPixel(camera, pixels[i].x, pixels[i].y, rays[i]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(rays.data());
    benchmark::DoNotOptimize(static_cast<const int&>(found));
    benchmark::ClobberMemory();
  }
  RoundTrip trip;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    Point3D ray;
    ImagePoint back;
    if (!RayOfPixel(camera, pixels[i].x, pixels[i].y, ray) ||
        !PixelOfCameraPoint(camera, ray.x, ray.y, ray.z, back)) {
      ++trip.failed;
      continue;
    }
    AddDistance(trip, pixels[i], back.x, back.y);
  }
  ReportRoundTrip(bench, trip);
}

void CvUndistortPoints(benchmark::State& bench, const BenchLens& lens) {
  const std::vector<cv::Point2d> pixels = ImagePixels();
  const cv::Matx33d K = MatrixOf(lens);
  std::vector<cv::Point2d> normalized;
  for (auto _ : bench) {
    cv::undistortPoints(pixels, normalized, K, lens.params);
    benchmark::DoNotOptimize(normalized.data());
    benchmark::ClobberMemory();
  }
  std::vector<cv::Point3d> points;
  for (const cv::Point2d& n : normalized) points.emplace_back(n.x, n.y, 1.0);
  std::vector<cv::Point2d> back;
  const cv::Vec3d zero(0, 0, 0);
  cv::projectPoints(points, zero, zero, K, lens.params, back);
  RoundTrip trip;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    AddDistance(trip, pixels[i], back[i].x, back[i].y);
  }
  ReportRoundTrip(bench, trip);
}

void CvFisheyeUndistortPoints(benchmark::State& bench, const BenchLens& lens) {
  const std::vector<cv::Point2d> pixels = ImagePixels();
  const cv::Matx33d K = MatrixOf(lens);
  const cv::Vec4d D = FourTerms(lens, 0);
  std::vector<cv::Point2d> normalized;
  for (auto _ : bench) {
    cv::fisheye::undistortPoints(pixels, normalized, K, D);
    benchmark::DoNotOptimize(normalized.data());
    benchmark::ClobberMemory();
  }
  std::vector<cv::Point3d> points;
  for (const cv::Point2d& n : normalized) points.emplace_back(n.x, n.y, 1.0);
  std::vector<cv::Point2d> back;
  const cv::Vec3d zero(0, 0, 0);
  cv::fisheye::projectPoints(points, back, zero, zero, K, D);
  RoundTrip trip;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    AddDistance(trip, pixels[i], back[i].x, back[i].y);
  }
  ReportRoundTrip(bench, trip);
}

void CvOmnidirUndistortPoints(benchmark::State& bench, const BenchLens& lens) {
  const std::vector<cv::Point2d> pixels = ImagePixels();
  const cv::Mat distorted = cv::Mat(pixels, true).reshape(2, 1);
  const cv::Matx33d K = MatrixOf(lens);
  const cv::Vec4d D = FourTerms(lens, 1);
  const double xi = lens.params[0];
  const cv::Mat xiMat = (cv::Mat_<double>(1, 1) << xi);
  const cv::Matx33d R = cv::Matx33d::eye();
  cv::Mat undistorted;
  for (auto _ : bench) {
    cv::omnidir::undistortPoints(distorted, undistorted, K, D, xiMat, R);
    benchmark::DoNotOptimize(undistorted.data);
    benchmark::ClobberMemory();
  }
  // The answer is the perspective point (X / Z, Y / Z) of the pixel's ray (every pixel of this
  // camera sees less than 90 degrees off the axis): projected back by OpenCV through (x, y, 1).
  std::vector<cv::Point3d> points;
  for (int i = 0; i < undistorted.cols; ++i) {
    const cv::Vec2d m = undistorted.at<cv::Vec2d>(0, i);
    points.emplace_back(m[0], m[1], 1.0);
  }
  const cv::Mat object = cv::Mat(points, true).reshape(3, 1);
  cv::Mat back;
  const cv::Vec3d zero(0, 0, 0);
  cv::omnidir::projectPoints(object, back, zero, zero, K, xi, D);
  RoundTrip trip;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const cv::Vec2d b = back.at<cv::Vec2d>(0, static_cast<int>(i));
    AddDistance(trip, pixels[i], b[0], b[1]);
  }
  ReportRoundTrip(bench, trip);
}

void BM_LensRays_OpenCV14_640x480(benchmark::State& s) { RayModel(s, kOpenCV14); }
void BM_LensRays_Fisheye_640x480(benchmark::State& s) { RayModel(s, kFisheye); }
void BM_LensRays_Omni_640x480(benchmark::State& s) { RayModel(s, kOmni); }
void BM_LensRays_DoubleSphere_640x480(benchmark::State& s) { RayModel(s, kDoubleSphere); }
void BM_LensRays_Eucm_640x480(benchmark::State& s) { RayModel(s, kEucm); }
void BM_LensRays_Fov_640x480(benchmark::State& s) { RayModel(s, kFov); }
void BM_CvUndistortPoints14_640x480(benchmark::State& s) { CvUndistortPoints(s, kOpenCV14); }
void BM_CvFisheyeUndistortPoints_640x480(benchmark::State& s) {
  CvFisheyeUndistortPoints(s, kFisheye);
}
void BM_CvOmnidirUndistortPoints_640x480(benchmark::State& s) {
  CvOmnidirUndistortPoints(s, kOmni);
}

}  // namespace

BENCHMARK(BM_LensProject_Brown4_1000);
BENCHMARK(BM_LensProject_OpenCV14_1000);
BENCHMARK(BM_LensProject_Fisheye_1000);
BENCHMARK(BM_LensProject_Omni_1000);
BENCHMARK(BM_LensProject_DoubleSphere_1000);
BENCHMARK(BM_LensProject_Eucm_1000);
BENCHMARK(BM_LensProject_Fov_1000);
BENCHMARK(BM_CvProjectPoints4_1000);
BENCHMARK(BM_CvProjectPoints14_1000);
BENCHMARK(BM_CvFisheyeProjectPoints_1000);
BENCHMARK(BM_CvOmnidirProjectPoints_1000);
BENCHMARK(BM_LensRays_OpenCV14_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensRays_Fisheye_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensRays_Omni_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensRays_DoubleSphere_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensRays_Eucm_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensRays_Fov_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvUndistortPoints14_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvFisheyeUndistortPoints_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvOmnidirUndistortPoints_640x480)->Unit(benchmark::kMillisecond);
