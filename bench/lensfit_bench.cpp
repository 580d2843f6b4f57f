// Fitting and comparing lens models (lensfit/) against OpenCV's calibration work of a similar
// size, and against the lens window's own redraw:
//  - the fit of OpenCV's rational model (opencv:8) to an equidistant fisheye (fx = fy = 300) over
//    a 640 x 480 image on the fit's grid (step 8, 4941 pixels), every start included, beside
//    cv::calibrateCamera on the 20 synthetic views of a 9 x 6 board of the study benchmark
//    (BM_CvCalibrateCamera_20Views_9x6);
//  - the comparison map of two calibrations of a 640 x 480 image on the grid the program draws
//    and measures it on (step 8, 4941 rays projected) beside the lens window's redraw of the same
//    size (BM_LensRedraw_Barrel_640x480); the map at every pixel (307200 rays) for scale;
//  - the window's whole redraw of a comparison (the map, its figures, the picture in the map view)
//    beside the same lens redraw.
#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/lens_projection.h"
#include "lens/lens_map.h"
#include "lens/lens_picture.h"
#include "lensfit/camera_compare.h"
#include "lensfit/lens_fit.h"

namespace {

CameraModel Camera(double fx, double fy, double cx, double cy, LensModelId id,
                   const std::vector<double>& params) {
  CameraModel camera;
  camera.fx = fx;
  camera.fy = fy;
  camera.cx = cx;
  camera.cy = cy;
  SetLensModel(camera, id, static_cast<int>(params.size()), params.data());
  return camera;
}

void BM_FitOpenCV8ToFisheye_640x480(benchmark::State& bench) {
  const CameraModel source = Camera(300, 300, 320, 240, LensModelId::kFisheye, {0, 0, 0, 0});
  FitRequest request;
  request.model = LensModelId::kOpenCV;
  request.count = 8;
  LensFit fit;
  std::string message;
  for (auto _ : bench) {
    if (!FitLensModel(source, 640, 480, request, fit, message)) {
      bench.SkipWithError(message.c_str());
      break;
    }
    const double rms = fit.rms;
    benchmark::DoNotOptimize(rms);
  }
  bench.counters["quadratic_mean_px"] = fit.rms;
  bench.counters["fit_max_px"] = fit.max;
}

void CompareMap(benchmark::State& bench, int step) {
  const CameraModel a = Camera(450, 440, 320, 240, LensModelId::kBrown4, {-0.05, 0, 0, 0});
  const CameraModel b =
      Camera(452, 441, 321, 239, LensModelId::kOpenCV, {-0.051, 0.002, 0.0, 0.0, 0.001});
  CameraComparison comparison;
  for (auto _ : bench) {
    if (!CompareCameras(a, b, 640, 480, 640, 480, false, step, comparison)) {
      bench.SkipWithError("the cameras cannot be compared");
      break;
    }
    const double rms = comparison.rms;
    benchmark::DoNotOptimize(rms);
  }
  bench.counters["rms_px"] = comparison.rms;
}

// The lens window's redraw of a comparison: the map, its figures and the picture (640 x 480).
void BM_ComparisonShown_640x480(benchmark::State& bench) {
  const CameraModel a = Camera(450, 440, 320, 240, LensModelId::kBrown4, {-0.05, 0, 0, 0});
  const CameraModel b =
      Camera(452, 441, 321, 239, LensModelId::kOpenCV, {-0.051, 0.002, 0.0, 0.0, 0.001});
  CameraComparison comparison;
  LensPictureInput input;
  input.camera = a;
  input.width = 640;
  input.height = 480;
  input.view = LensView::kMap;
  input.keyHint = true;
  cv::Mat picture;
  LensField field;
  for (auto _ : bench) {
    if (!CompareCameras(a, b, 640, 480, 640, 480, false, kMaxFitGridStep, comparison)) {
      bench.SkipWithError("the cameras cannot be compared");
      break;
    }
    input.map = ComparisonMapOf(comparison, false, "b.yml");
    if (!DrawLens(input, cv::Size(640, 480), picture, field)) {
      bench.SkipWithError("the map cannot be drawn");
      break;
    }
    benchmark::DoNotOptimize(picture.data);
  }
}

}  // namespace

BENCHMARK(BM_ComparisonShown_640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitOpenCV8ToFisheye_640x480)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CompareMap, Grid8_640x480, kMaxFitGridStep)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompareMap, EveryPixel_640x480, 1)->Unit(benchmark::kMillisecond);
