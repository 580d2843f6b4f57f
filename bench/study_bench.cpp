// The calibration study against cv::calibrateCamera alone, and its trials on all cores against
// the same trials on one.
//
// A study of 20 views of a 9 x 6 board (placing, projecting, noise, the calibration, coverage and
// the lens error) beside the bare cv::calibrateCamera call of that study on the same points, with
// the same flags, criteria and outputs: what the study adds should cost next to nothing.
// 200 trials of a smaller study (6 views of a 5 x 4 board, as the trials test uses, so that a
// repetition takes seconds rather than minutes) on std::thread::hardware_concurrency() threads
// beside one thread: the trials are independent, so the speed-up should approach the number of
// cores.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <opencv2/calib3d.hpp>

#include "study/study.h"

namespace {

const CameraIntrinsics kBenchCamera{500.0, 500.0, 320.0, 240.0, -0.1, 0.02, 0.0, 0.0, 640, 480};

void BM_Study_20Views_9x6(benchmark::State& state) {
  StudyConfig config;
  StudyControl control;
  control.threads = 1;
  for (auto _ : state) {
    StudyResult result;
    std::string message;
    RunStudy(config, kBenchCamera, result, message, control);
    benchmark::DoNotOptimize(result.calibration.rms);
  }
}

void BM_CvCalibrateCamera_20Views_9x6(benchmark::State& state) {
  StudyConfig config;
  std::vector<StudyView> views;
  std::string message;
  PlaceStudyViews(config, kBenchCamera, views, message);
  const std::vector<std::vector<cv::Point2f>> imagePoints = NoisyImagePoints(config, views, 0);
  std::vector<cv::Point3f> board;
  for (const Point3D& p : BoardCorners(config)) {
    board.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
  }
  const std::vector<std::vector<cv::Point3f>> objectPoints(imagePoints.size(), board);
  for (auto _ : state) {
    cv::Mat K;
    cv::Mat dist = cv::Mat::zeros(1, 5, CV_64F);
    std::vector<cv::Mat> rvecs;
    std::vector<cv::Mat> tvecs;
    cv::Mat stdIntrinsics;
    cv::Mat stdExtrinsics;
    cv::Mat perView;
    const double rms = cv::calibrateCamera(
        objectPoints, imagePoints, cv::Size(kBenchCamera.width, kBenchCamera.height), K, dist,
        rvecs, tvecs, stdIntrinsics, stdExtrinsics, perView, cv::CALIB_FIX_K3,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, DBL_EPSILON));
    benchmark::DoNotOptimize(rms);
  }
}

void Trials(benchmark::State& state, int threads) {
  StudyConfig config;
  config.views = 6;
  config.boardWidth = 5;
  config.boardHeight = 4;
  config.trials = 200;
  StudyControl control;
  control.threads = threads;
  for (auto _ : state) {
    StudyResult result;
    std::string message;
    RunStudy(config, kBenchCamera, result, message, control);
    benchmark::DoNotOptimize(result.trials[0].std);
  }
}

void BM_Trials200_AllCores(benchmark::State& state) { Trials(state, 0); }
void BM_Trials200_OneCore(benchmark::State& state) { Trials(state, 1); }

}  // namespace

BENCHMARK(BM_Study_20Views_9x6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvCalibrateCamera_20Views_9x6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Trials200_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Trials200_OneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
