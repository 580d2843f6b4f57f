// Projection and undistortion against OpenCV's own calls on the same camera and points.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <random>

#include "bench_cameras.h"
#include "geometry/projection.h"
#include "scene/objects.h"

namespace {

WireObject BoxObject() {
  ObjectSet objects;
  BuildObjects(objects);
  return objects[OBJECT_BOX];
}

WireObject ThousandPoints() {
  WireObject object;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1.0, 2.0);
  for (int i = 0; i < 1000; ++i) {
    object.AddPoint({coordinate(random), coordinate(random) + 1.0, coordinate(random) * 0.5});
  }
  return object;
}

void Ours(benchmark::State& state, const WireObject& object) {
  const CameraModel camera = DistortedCamera();
  std::vector<ImagePoint> projected;
  projected.reserve(object.points.size());
  for (auto _ : state) {
    ProjectPoints(camera, object, projected);
    benchmark::DoNotOptimize(projected.data());
  }
  state.SetItemsProcessed(state.iterations() * object.points.size());
}

void OpenCv(benchmark::State& state, const WireObject& object) {
  const CvCamera cv = ToOpenCv(DistortedCamera());
  std::vector<cv::Point3d> points;
  for (const Point3D& p : object.points) points.emplace_back(p.x, p.y, p.z);
  std::vector<cv::Point2d> projected;
  for (auto _ : state) {
    cv::projectPoints(points, cv.rvec, cv.tvec, cv.K, cv.dist, projected);
    benchmark::DoNotOptimize(projected.data());
  }
  state.SetItemsProcessed(state.iterations() * object.points.size());
}

void BM_ProjectPoints_Box(benchmark::State& state) { Ours(state, BoxObject()); }
void BM_CvProjectPoints_Box(benchmark::State& state) { OpenCv(state, BoxObject()); }
void BM_ProjectPoints_1000(benchmark::State& state) { Ours(state, ThousandPoints()); }
void BM_CvProjectPoints_1000(benchmark::State& state) { OpenCv(state, ThousandPoints()); }

// A point near the image corner, where the iteration needs several steps. Read through volatile
// so that the compiler cannot fold the call: benchmark::DoNotOptimize on a non-const double is
// miscompiled by GCC 12 with this Google Benchmark release (its "+m,r" constraint hands the
// function a different value), so results are only ever passed to it as const.
volatile double kDistortedX = 0.9;
volatile double kDistortedY = -0.7;

void BM_Undistort_1(benchmark::State& state) {
  const CameraModel camera = DistortedCamera();
  for (auto _ : state) {
    double x = kDistortedX;
    double y = kDistortedY;
    Undistort(camera, x, y);
    benchmark::DoNotOptimize(static_cast<const double&>(x));
    benchmark::DoNotOptimize(static_cast<const double&>(y));
  }
}

void BM_CvUndistortPoints_1(benchmark::State& state) {
  const CameraModel camera = DistortedCamera();
  const CvCamera cv = ToOpenCv(camera);
  const std::vector<cv::Point2d> in = {
      {camera.fx * kDistortedX + camera.cx, camera.fy * kDistortedY + camera.cy}};
  std::vector<cv::Point2d> out;
  for (auto _ : state) {
    cv::undistortPoints(in, out, cv.K, cv.dist);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_ProjectPoints_Box);
BENCHMARK(BM_CvProjectPoints_Box);
BENCHMARK(BM_ProjectPoints_1000);
BENCHMARK(BM_CvProjectPoints_1000);
BENCHMARK(BM_Undistort_1);
BENCHMARK(BM_CvUndistortPoints_1);
