// What the calibration study finds, against properties a wrong study cannot satisfy.
//
// * Without noise cv::calibrateCamera must give back the camera the corners were projected with,
//   on a table of cameras including strong, tangential and folding lenses: this catches any
//   disagreement between the program's projection and the model the study asks OpenCV to fit (a
//   wrong flag, a missing or extra term, a board that differs between projection and
//   calibration). Tolerance 1e-6, relative for fx, fy, cx, cy and absolute for k1, k2, p1, p2: the
//   image points reach OpenCV as float (a rounding of about 1e-5 px at 640 px), which alone moves
//   the estimate by about 1e-8 relative in fx and 2e-7 in k1 (the largest error over the table
//   is printed as the measured floor).
// * With noise, the spread of the estimates over 200 trials must match the predicted standard
//   deviation after the correction of OpenCV's noise estimate. The sample standard deviation of
//   200 draws has a relative standard error of 1 / sqrt(2 * 199) = 5 %, and the prediction is a
//   linearisation, so the band is 0.8 to 1.25 (four standard errors each side); OpenCV 4.6's own
//   figure is 1.5 times too large for these views and would fall outside it.
// * Views only in the middle of the image leave the corners of the lens guessed: the lens error
//   at the image corners must be larger than with views covering the image, for the same number
//   of views and the same noise, on a table of cameras.
// * A fit that did not reach the truth is said, not shown as an estimate: on a table of cameras
//   and noises the study flags exactly the fits whose estimate lies many of its own standard
//   deviations from the truth (the independent mark of a false minimum), and leaves the others
//   alone; NaN never passes the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "study/study.h"

namespace {

struct NamedCamera {
  const char* name;
  CameraIntrinsics camera;
};

// clang-format off
const NamedCamera kCameras[] = {
    {"pinhole", {500.0, 500.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480}},
    {"mild_barrel", {500.0, 500.0, 320.0, 240.0, -0.1, 0.02, 0.0, 0.0, 640, 480}},
    {"strong_barrel", {400.0, 420.0, 330.0, 235.0, -0.35, 0.12, 0.001, -0.0015, 640, 480}},
    {"strong_pincushion", {800.0, 780.0, 650.0, 350.0, 0.3, 0.1, 0.0, 0.0, 1280, 720}},
    {"tangential", {600.0, 600.0, 310.0, 250.0, -0.05, 0.0, 0.004, -0.003, 640, 480}},
    {"folding", {400.0, 400.0, 320.0, 240.0, -0.3, 0.0, 0.0, 0.0, 640, 480}},
    {"small_image", {100.0, 105.0, 80.0, 60.0, -0.2, 0.03, 0.0, 0.0, 160, 120}},
};
// clang-format on

StudyResult RunOrFail(const CameraIntrinsics& camera, const StudyConfig& config) {
  StudyResult result;
  std::string message;
  const StudyOutcome outcome = RunStudy(config, camera, result, message);
  EXPECT_EQ(outcome, StudyOutcome::kDone) << message;
  return result;
}

TEST(StudyExactness, WithoutNoiseTheEstimateIsTheTruth) {
  double floorRelative = 0.0;
  double floorAbsolute = 0.0;
  for (const NamedCamera& c : kCameras) {
    SCOPED_TRACE(c.name);
    StudyConfig config;
    config.views = 12;
    config.noise = 0.0;
    const StudyResult result = RunOrFail(c.camera, config);
    const auto truth = ParameterValues(c.camera);
    const auto estimate = ParameterValues(result.calibration.estimate);
    double cameraRelative = 0.0;
    double cameraAbsolute = 0.0;
    for (int i = 0; i < kStudyParameters; ++i) {
      SCOPED_TRACE(kStudyParameterNames[i]);
      const double error = std::fabs(estimate[i] - truth[i]);
      if (i < 4) {
        const double relative = error / std::fabs(truth[i]);
        EXPECT_LE(relative, 1e-6);  // NaN fails
        cameraRelative = std::max(cameraRelative, relative);
      } else {
        EXPECT_LE(error, 1e-6);
        cameraAbsolute = std::max(cameraAbsolute, error);
      }
    }
    std::cout << c.name << ": largest relative error " << cameraRelative << ", absolute "
              << cameraAbsolute << "\n";
    floorRelative = std::max(floorRelative, cameraRelative);
    floorAbsolute = std::max(floorAbsolute, cameraAbsolute);
    // The float rounding of the image points is all that is left.
    EXPECT_LT(result.calibration.rms, 1e-4);
    EXPECT_EQ(result.failedFits, 0);
    EXPECT_EQ(result.fitFailure, "");
  }
  std::cout << "measured floor: relative " << floorRelative << " (fx fy cx cy), absolute "
            << floorAbsolute << " (k1 k2 p1 p2)\n";
}

TEST(StudyTrials, ObservedSpreadMatchesTheCorrectedPrediction) {
  // Six views of a 5 x 4 board keep 200 calibrations quick; the check is the same for any size.
  StudyConfig config;
  config.views = 6;
  config.boardWidth = 5;
  config.boardHeight = 4;
  config.noise = 0.5;
  config.trials = 200;
  const StudyResult result = RunOrFail(kCameras[1].camera, config);
  for (int i : {0, 4}) {  // fx, k1
    SCOPED_TRACE(kStudyParameterNames[i]);
    const TrialFigures& f = result.trials[i];
    const double ratio = f.std / f.meanStdCorrected;
    std::cout << kStudyParameterNames[i] << ": observed " << f.std << ", predicted (corrected) "
              << f.meanStdCorrected << ", OpenCV " << f.meanStdOpenCv << ", ratio " << ratio
              << "\n";
    EXPECT_GE(ratio, 0.8);
    EXPECT_LE(ratio, 1.25);
    // The estimates scatter around the truth: the mean lies within four standard errors of it.
    const double truth = ParameterValues(kCameras[1].camera)[i];
    EXPECT_LE(std::fabs(f.mean - truth), 4.0 * f.std / std::sqrt(200.0));
  }
}

TEST(StudyCoverage, CentreOnlyLeavesTheCornersWorse) {
  for (const NamedCamera& c : kCameras) {
    if (std::string(c.name) == "pinhole") continue;  // no lens to get wrong at the corners
    SCOPED_TRACE(c.name);
    StudyConfig config;
    config.views = 12;
    config.noise = 0.5;
    const StudyResult covering = RunOrFail(c.camera, config);
    config.centreOnly = true;
    const StudyResult centre = RunOrFail(c.camera, config);
    EXPECT_GT(centre.lens.cornerMax, covering.lens.cornerMax);
    EXPECT_GT(covering.coverage, centre.coverage);
  }
}

// The largest |estimate - truth| / corrected standard deviation over the eight parameters.
double LargestSigmas(const StudyResult& r) {
  const auto truth = ParameterValues(r.truth);
  const auto estimate = ParameterValues(r.calibration.estimate);
  double largest = 0.0;
  for (int i = 0; i < kStudyParameters; ++i) {
    largest = std::max(largest, std::fabs(estimate[i] - truth[i]) / r.calibration.stdCorrected[i]);
  }
  return largest;
}

TEST(StudyFitCheck, AFitThatMissedTheTruthIsSaid) {
  // The start-up camera, and the same with a strong lens that holds the optimiser in a false
  // minimum (RMS 2.2 px without noise).
  const CameraIntrinsics startUp{300.0, 300.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480};
  const CameraIntrinsics trapped{300.0, 300.0, 320.0, 240.0, -0.6, 0.3, 0.01, 0.02, 640, 480};
  struct Case {
    const char* name;
    CameraIntrinsics camera;
    double noise;
    int trials;
    bool fails;
  };
  // clang-format off
  const Case cases[] = {
      {"start_up_no_noise", startUp, 0.0, 1, false},
      {"start_up_noise", startUp, 0.5, 1, false},
      {"mild_barrel_noise", kCameras[1].camera, 1.0, 1, false},
      {"strong_barrel_noise", kCameras[2].camera, 0.3, 1, false},
      {"trapped_no_noise", trapped, 0.0, 1, true},
      {"trapped_noise", trapped, 0.2, 1, true},
      {"trapped_trials", trapped, 0.1, 3, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudyConfig config;
    config.noise = c.noise;
    config.trials = c.trials;
    const StudyResult r = RunOrFail(c.camera, config);
    const double sigmas = LargestSigmas(r);
    std::cout << c.name << ": RMS " << r.calibration.rms << ", largest error " << sigmas
              << " sigmas, " << r.failedFits << " failed fits\n";
    EXPECT_EQ(r.fitFailure.empty(), !c.fails) << r.fitFailure;
    if (c.fails) {
      // The estimate really is far from the truth, by its own figures.
      EXPECT_GT(sigmas, 5.0);
      EXPECT_GT(r.calibration.rms, kFitNoiseFactor * c.noise + kFitSlackPixels);
      EXPECT_EQ(r.failedFits, c.trials);
      EXPECT_NE(r.fitFailure.find("did not converge to the truth"), std::string::npos);
      EXPECT_NE(r.fitFailure.find("standard deviations"), std::string::npos);
      EXPECT_NE(r.fitFailure.find("mean nothing"), std::string::npos);
      EXPECT_EQ(r.fitFailure.find('\n'), std::string::npos);
      if (c.trials > 1) {
        EXPECT_NE(r.fitFailure.find("in 3 of 3 trials"), std::string::npos) << r.fitFailure;
      }
    } else {
      EXPECT_LT(sigmas, 5.0);  // NaN fails
      EXPECT_EQ(r.failedFits, 0);
    }
  }
}

TEST(StudyFitCheck, TheBoundIsTwiceTheNoisePlusATwentiethOfAPixel) {
  EXPECT_TRUE(FitConverged(1.05, 0.5));
  EXPECT_FALSE(FitConverged(std::nextafter(1.05, 2.0), 0.5));
  EXPECT_TRUE(FitConverged(0.05, 0.0));
  EXPECT_FALSE(FitConverged(0.051, 0.0));
  EXPECT_FALSE(FitConverged(std::nan(""), 0.5));
}

}  // namespace
