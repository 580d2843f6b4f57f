// Redraw of the lens picture at 640 x 480 for the start-up camera (fx = fy = 300, 640 x 480 image)
// into a kept picture with a kept field, against a baseline of the bare OpenCV calls that a
// pixel-by-pixel heat map would need: cv::undistortPoints of every pixel of the image and
// cv::applyColorMap of a 640 x 480 picture. A mild barrel lens (k1 = -0.05) and one that folds
// inside the image (k1 = -0.25, where the field is computed sample by sample along the fold).
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "lens/lens_picture.h"

namespace {

LensPictureInput StartUpLens(double k1) {
  LensPictureInput in;
  in.camera.fx = in.camera.fy = 300.0;
  in.camera.cx = 320.0;
  in.camera.cy = 240.0;
  in.camera.k1 = k1;
  in.width = 640;
  in.height = 480;
  return in;
}

void LensRedraw(benchmark::State& bench, double k1) {
  const LensPictureInput in = StartUpLens(k1);
  cv::Mat picture;
  LensField field;
  if (!DrawLens(in, {640, 480}, picture, field)) {
    bench.SkipWithError("DrawLens refused the start-up camera");
    return;
  }
  for (auto _ : bench) {
    DrawLens(in, {640, 480}, picture, field);
    benchmark::DoNotOptimize(picture.data);
    benchmark::ClobberMemory();
  }
  bench.counters["exact"] = static_cast<double>(field.exactSamples);
}

void BM_LensRedraw_Barrel_640x480(benchmark::State& bench) { LensRedraw(bench, -0.05); }
void BM_LensRedraw_Fold_640x480(benchmark::State& bench) { LensRedraw(bench, -0.25); }

void LensBaseline(benchmark::State& bench, double k1) {
  std::vector<cv::Point2d> pixels;
  pixels.reserve(640 * 480);
  for (int v = 0; v < 480; ++v) {
    for (int u = 0; u < 640; ++u) pixels.emplace_back(u, v);
  }
  const cv::Matx33d K(300, 0, 320, 0, 300, 240, 0, 0, 1);
  const std::vector<double> dist = {k1, 0.0, 0.0, 0.0};
  std::vector<cv::Point2d> rays;
  const cv::Mat levels(480, 640, CV_8U, cv::Scalar(100));
  cv::Mat colours;
  for (auto _ : bench) {
    cv::undistortPoints(pixels, rays, K, dist);
    cv::applyColorMap(levels, colours, cv::COLORMAP_VIRIDIS);
    benchmark::DoNotOptimize(rays.data());
    benchmark::DoNotOptimize(colours.data);
    benchmark::ClobberMemory();
  }
}

void BM_LensBaseline_Barrel_640x480(benchmark::State& bench) { LensBaseline(bench, -0.05); }
void BM_LensBaseline_Fold_640x480(benchmark::State& bench) { LensBaseline(bench, -0.25); }

}  // namespace

BENCHMARK(BM_LensRedraw_Barrel_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensBaseline_Barrel_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensRedraw_Fold_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensBaseline_Fold_640x480)->Unit(benchmark::kMillisecond);
