// The calibration study under the lens models other than brown4 (brown4 is the other files').
//
// * Without noise the study gives back the camera its corners were projected with, for each model
//   OpenCV can calibrate (fisheye, omni, opencv with 5 and 8 terms): fx, fy, cx, cy within 1e-6
//   relative, the RMS below 1e-4 px (the image points reach OpenCV as float: about 1e-5 px of
//   rounding), the lens error (the estimate's pixel of every true ray) below 1e-3 px. The lens's
//   own parameters: within 1e-6 absolute for fisheye and omni (measured: 1e-7 for fisheye's k1,
//   7e-7 for omni's xi). The rational model's parameters are far less determined (its numerator
//   and denominator trade against each other: OpenCV's own standard deviation of k1 and k4 is 3e-5
//   for the 1e-5 px of float rounding), so there they must lie within 5 of OpenCV's corrected
//   standard deviations, and below 1e-4 absolute; the measured floors are printed.
// * What ran is the model's own OpenCV calibration: the estimate equals, bit for bit, that of
//   the OpenCV call made here on the same points with the flags the study names
//   (cv::fisheye::calibrate, cv::omnidir::calibrate, cv::calibrateCamera with
//   CALIB_RATIONAL_MODEL).
// * ds, eucm and fov: refused in one line, "OpenCV has no calibration for the lens model NAME",
//   before anything is placed, and the result is untouched.
// * The views of a fisheye reach far off the axis (beyond 70 degrees), every corner in front of
//   the camera and inside
//   the picture at the pixel PixelOfCameraPoint gives it.
// * cv::omnidir::calibrate leaves out views its initialisation cannot use: the result names them in
//   one line, their figures are NaN, and the others are calibrated.
// * The lens error under a model: none for the truth itself (below RayOfPixel's 1e-9 px per axis);
//   a focal length 1 % too long moves
//   every pixel 1 % of its distance from the principal point (the equidistant image scales with
//   f), so 4 px at the corners of a 640 x 480 image centred at (320, 240).
// * The JSON names the model and its parameters, says which function ran, and has null where
//   the function gives no standard deviations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <opencv2/calib3d.hpp>
#include <opencv2/ccalib/omnidir.hpp>
#include <string>
#include <vector>

#include "geometry/lens_projection.h"
#include "study/study.h"
#include "study/study_json.h"

namespace {

StudyCamera Camera(CameraIntrinsics intrinsics, LensModelId id, std::vector<double> params) {
  LensModel lens;
  lens.id = id;
  lens.count = static_cast<int>(params.size());
  std::copy(params.begin(), params.end(), lens.params);
  return StudyCamera(intrinsics, lens);
}

const StudyCamera kFisheye = Camera({220.0, 222.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480},
                                    LensModelId::kFisheye, {-0.02, 0.004, -0.001, 0.0002});
const StudyCamera kOmni = Camera({450.0, 455.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480},
                                 LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.0015});
const StudyCamera kOpenCv5 = Camera({400.0, 405.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480},
                                    LensModelId::kOpenCV, {-0.25, 0.08, 0.001, -0.0015, -0.01});
const StudyCamera kRational =
    Camera({300.0, 305.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480}, LensModelId::kOpenCV,
           {0.6, -0.1, 0.001, -0.0015, 0.02, 0.9, 0.05, 0.0});

StudyConfig Exact() {
  StudyConfig config;
  config.views = 12;
  config.noise = 0.0;
  return config;
}

StudyResult RunOrFail(const StudyCamera& camera, const StudyConfig& config) {
  StudyResult result;
  std::string message;
  EXPECT_EQ(RunStudy(config, camera, result, message), StudyOutcome::kDone) << message;
  return result;
}

std::vector<std::vector<cv::Point3f>> Boards(const StudyConfig& config, std::size_t views) {
  std::vector<cv::Point3f> board;
  for (const Point3D& p : BoardCorners(config)) {
    board.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
  }
  return std::vector<std::vector<cv::Point3f>>(views, board);
}

TEST(StudyLensModels, WithoutNoiseTheEstimateIsTheTruth) {
  struct Case {
    const char* name;
    StudyCamera camera;
    const char* function;
    bool withinSigmas;  // the rational model: parameters against OpenCV's own figures
  };
  const Case cases[] = {
      {"fisheye", kFisheye, "cv::fisheye::calibrate", false},
      {"omni", kOmni, "cv::omnidir::calibrate", false},
      {"opencv_5", kOpenCv5, "cv::calibrateCamera", false},
      {"opencv_8", kRational, "cv::calibrateCamera", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StudyResult r = RunOrFail(c.camera, Exact());
    EXPECT_STREQ(StudyCalibrationFunction(r.truthLens), c.function);
    const int n = StudyParameterCount(c.camera.lens);
    ASSERT_EQ(n, 4 + c.camera.lens.count);
    const StudyValues truth = StudyParameterValues(c.camera.intrinsics, c.camera.lens);
    const StudyValues estimate =
        StudyParameterValues(r.calibration.estimate, r.calibration.estimateLens);
    EXPECT_EQ(r.calibration.estimateLens.id, c.camera.lens.id);
    EXPECT_EQ(r.calibration.estimateLens.count, c.camera.lens.count);
    double relative = 0.0;
    double absolute = 0.0;
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(StudyParameterName(c.camera.lens, i));
      const double error = std::fabs(estimate[i] - truth[i]);
      if (i < 4) {
        EXPECT_LE(error / std::fabs(truth[i]), 1e-6);  // NaN fails
        relative = std::max(relative, error / std::fabs(truth[i]));
      } else if (c.withinSigmas) {
        EXPECT_LE(error, 5.0 * r.calibration.stdCorrected[i]);
        EXPECT_LE(error, 1e-4);
        absolute = std::max(absolute, error);
      } else {
        EXPECT_LE(error, 1e-6);
        absolute = std::max(absolute, error);
      }
    }
    std::cout << c.name << ": largest relative error " << relative << " (fx fy cx cy), absolute "
              << absolute << " (lens), RMS " << r.calibration.rms << " px, lens error "
              << r.lens.max << " px, " << r.droppedViews << " draws dropped\n";
    EXPECT_LT(r.calibration.rms, 1e-4);
    EXPECT_LT(r.lens.max, 1e-3);
    EXPECT_EQ(r.failedFits, 0);
    EXPECT_EQ(r.fitFailure, "");
    EXPECT_EQ(r.calibration.stdGiven, c.camera.lens.id == LensModelId::kOpenCV);
    if (!r.calibration.stdGiven) {
      EXPECT_TRUE(std::isnan(r.stdCorrection));
      for (int i = 0; i < n; ++i) EXPECT_TRUE(std::isnan(r.calibration.stdOpenCv[i]));
    }
  }
}

TEST(StudyLensModels, ViewsOmnidirLeavesOutAreNamedInOneLine) {
  const StudyResult r = RunOrFail(kOmni, Exact());
  // With these views its initialisation drops the second (its error under xi = 1 is >= 100 px).
  ASSERT_EQ(r.calibration.unusedViews, std::vector<int>{1});
  EXPECT_EQ(r.calibrationNote,
            "cv::omnidir::calibrate left out 1 of 12 views, which its initialisation could not "
            "use (view 2)");
  EXPECT_TRUE(std::isnan(r.calibration.perViewErrors[1]));
  EXPECT_TRUE(std::isnan(r.calibration.rvecs[1][0]));
  for (int i : {0, 2, 11}) EXPECT_LT(r.calibration.perViewErrors[i], 1e-4) << i;
  EXPECT_EQ(r.unusedViewTrials, 1);
  EXPECT_EQ(r.mostUnusedViews, 1);
  const std::string json = FormatStudyJson(r);
  EXPECT_NE(json.find("\"note\": \"cv::omnidir::calibrate left out 1 of 12 views"),
            std::string::npos);
  EXPECT_NE(json.find("\"rvec_estimate\": [null, null, null]"), std::string::npos);
}

TEST(StudyLensModels, TheModelsOwnOpenCvCallIsWhatRan) {
  const StudyConfig config = Exact();
  const auto points = [&config](const StudyCamera& camera) {
    std::vector<StudyView> views;
    std::string message;
    EXPECT_TRUE(PlaceStudyViews(config, camera, views, message)) << message;
    return NoisyImagePoints(config, views, 0);
  };
  const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100,
                                  DBL_EPSILON);
  {
    SCOPED_TRACE("fisheye");
    const auto image = points(kFisheye);
    const auto boards = Boards(config, image.size());
    // The start the study documents: the image centre, the farthest corner 1.2 rad off the axis.
    double farthest = 0.0;
    for (const auto& view : image) {
      for (const cv::Point2f& p : view) {
        farthest = std::max(farthest, std::hypot(p.x - 319.5, p.y - 239.5));
      }
    }
    const int flags = cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_FIX_SKEW |
                      cv::fisheye::CALIB_USE_INTRINSIC_GUESS;
    cv::Matx33d K(farthest / 1.2, 0.0, 319.5, 0.0, farthest / 1.2, 239.5, 0.0, 0.0, 1.0);
    cv::Vec4d D(0.0, 0.0, 0.0, 0.0);
    cv::fisheye::calibrate(boards, image, cv::Size(640, 480), K, D, cv::noArray(), cv::noArray(),
                           flags | cv::fisheye::CALIB_FIX_K1 | cv::fisheye::CALIB_FIX_K2 |
                               cv::fisheye::CALIB_FIX_K3 | cv::fisheye::CALIB_FIX_K4,
                           criteria);
    D = cv::Vec4d(0.0, 0.0, 0.0, 0.0);
    const double rms = cv::fisheye::calibrate(boards, image, cv::Size(640, 480), K, D,
                                              cv::noArray(), cv::noArray(), flags, criteria);
    StudyCalibration got;
    std::string message;
    ASSERT_TRUE(CalibrateStudy(config, kFisheye, image, got, message)) << message;
    EXPECT_EQ(got.estimate.fx, K(0, 0));
    EXPECT_EQ(got.estimate.cy, K(1, 2));
    EXPECT_EQ(got.estimateLens.params[0], D[0]);
    EXPECT_EQ(got.estimateLens.params[3], D[3]);
    EXPECT_EQ(got.rms, rms);
  }
  {
    SCOPED_TRACE("omni");
    const auto image = points(kOmni);
    cv::Mat K;
    cv::Mat xi;
    cv::Mat D;
    std::vector<cv::Mat> rvecs;
    std::vector<cv::Mat> tvecs;
    const double rms = cv::omnidir::calibrate(
        Boards(config, image.size()), image, cv::Size(640, 480), K, xi, D, rvecs, tvecs,
        cv::omnidir::CALIB_FIX_SKEW,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 1000, 1e-12));
    StudyCalibration got;
    std::string message;
    ASSERT_TRUE(CalibrateStudy(config, kOmni, image, got, message)) << message;
    EXPECT_EQ(got.estimate.fx, K.at<double>(0, 0));
    EXPECT_EQ(got.estimateLens.params[0], xi.at<double>(0));
    EXPECT_EQ(got.estimateLens.params[2], D.at<double>(1));
    EXPECT_EQ(got.rms, rms);
  }
  {
    SCOPED_TRACE("opencv_8");
    const auto image = points(kRational);
    cv::Mat K;
    cv::Mat dist;
    std::vector<cv::Mat> rvecs;
    std::vector<cv::Mat> tvecs;
    const double rms =
        cv::calibrateCamera(Boards(config, image.size()), image, cv::Size(640, 480), K, dist, rvecs,
                            tvecs, cv::CALIB_RATIONAL_MODEL, criteria);
    StudyCalibration got;
    std::string message;
    ASSERT_TRUE(CalibrateStudy(config, kRational, image, got, message)) << message;
    EXPECT_EQ(got.estimate.fx, K.at<double>(0, 0));
    ASSERT_GE(dist.total(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got.estimateLens.params[i], dist.at<double>(i)) << i;
    EXPECT_EQ(got.rms, rms);
  }
}

TEST(StudyLensModels, ModelsWithoutAnOpenCvCalibrationAreRefusedInOneLine) {
  const StudyCamera cameras[] = {
      Camera({300.0, 300.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480}, LensModelId::kDoubleSphere,
             {-0.2, 0.6}),
      Camera({300.0, 300.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480}, LensModelId::kEucm,
             {0.6, 1.1}),
      Camera({300.0, 300.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480}, LensModelId::kFov, {0.9})};
  for (const StudyCamera& camera : cameras) {
    const std::string name = LensModelInfoOf(camera.lens.id).name;
    SCOPED_TRACE(name);
    const std::string expected = "OpenCV has no calibration for the lens model " + name;
    EXPECT_EQ(CheckStudyLens(camera.lens), expected);
    StudyResult result;
    result.points = -7;
    std::string message;
    EXPECT_EQ(RunStudy(Exact(), camera, result, message), StudyOutcome::kCalibrationFailed);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(result.points, -7);
    // Refused before anything else, even with a config that would be refused too.
    StudyConfig bad = Exact();
    bad.views = 0;
    EXPECT_EQ(RunStudy(bad, camera, result, message), StudyOutcome::kCalibrationFailed);
    EXPECT_EQ(message, expected);
  }
  for (LensModelId id :
       {LensModelId::kBrown4, LensModelId::kOpenCV, LensModelId::kFisheye, LensModelId::kOmni}) {
    LensModel lens;
    lens.id = id;
    EXPECT_EQ(CheckStudyLens(lens), "");
  }
}

TEST(StudyLensModels, FisheyeViewsReachFarOffTheAxisInsideThePicture) {
  StudyConfig config;
  std::vector<StudyView> views;
  std::string message;
  int dropped = -1;
  ASSERT_TRUE(PlaceStudyViews(config, kFisheye, views, message, &dropped)) << message;
  ASSERT_EQ(views.size(), 20u);
  EXPECT_GE(dropped, 0);
  CameraModel model = CameraModelOf(kFisheye.intrinsics);
  SetLensModel(model, kFisheye.lens.id, kFisheye.lens.count, kFisheye.lens.params);
  const std::vector<Point3D> board = BoardCorners(config);
  double farthest = 0.0;
  for (const StudyView& view : views) {
    ASSERT_EQ(view.corners.size(), board.size());
    for (std::size_t k = 0; k < board.size(); ++k) {
      const Point3D& b = board[k];
      const double X =
          (view.rotation[0][0] * b.x + view.rotation[0][1] * b.y) + view.translation[0];
      const double Y =
          (view.rotation[1][0] * b.x + view.rotation[1][1] * b.y) + view.translation[1];
      const double Z =
          (view.rotation[2][0] * b.x + view.rotation[2][1] * b.y) + view.translation[2];
      EXPECT_GT(Z, 0.0);
      ImagePoint pixel;
      ASSERT_TRUE(PixelOfCameraPoint(model, X, Y, Z, pixel));
      EXPECT_NEAR(view.corners[k].x, pixel.x, 1e-9);
      EXPECT_NEAR(view.corners[k].y, pixel.y, 1e-9);
      EXPECT_GE(pixel.x, 0.0);
      EXPECT_LE(pixel.x, 639.0);
      EXPECT_GE(pixel.y, 0.0);
      EXPECT_LE(pixel.y, 479.0);
      farthest = std::max(farthest, AngleOffAxis(X, Y, Z) * 180.0 / kPi);
    }
  }
  std::cout << "fisheye views reach " << farthest << " degrees off the axis, " << dropped
            << " draws dropped\n";
  EXPECT_GT(farthest, 70.0);
}

TEST(StudyLensModels, LensErrorUnderTheModel) {
  // The truth against itself: only RayOfPixel's residual (1e-9 px along each axis) is left.
  const LensError none = MeasureLensError(kFisheye, kFisheye);
  EXPECT_LT(none.max, 2e-9);
  EXPECT_GT(none.samples, 1000);
  StudyCamera centred = kFisheye;
  centred.intrinsics.fx = 220.0;
  centred.intrinsics.fy = 220.0;
  centred.intrinsics.cx = 320.0;
  centred.intrinsics.cy = 240.0;
  StudyCamera longer = centred;
  longer.intrinsics.fx *= 1.01;
  longer.intrinsics.fy *= 1.01;
  const LensError lens = MeasureLensError(centred, longer);
  EXPECT_FALSE(lens.folds);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(lens.cornerErrors[i], 4.0, 1e-6) << i;
  EXPECT_NEAR(lens.max, 4.0, 1e-6);
  // An estimate that is no lens of its model projects nothing.
  StudyCamera broken = centred;
  broken.lens.params[0] = NAN;
  const LensError nothing = MeasureLensError(centred, broken);
  EXPECT_EQ(nothing.samples, 0);
  EXPECT_TRUE(std::isnan(nothing.max));
}

TEST(StudyLensModels, JsonNamesTheModelItsParametersAndTheFunction) {
  StudyConfig config;
  config.views = 6;
  config.boardWidth = 5;
  config.boardHeight = 4;
  const StudyResult r = RunOrFail(kFisheye, config);
  const std::string json = FormatStudyJson(r);
  EXPECT_NE(json.find("\"camera\": {\"fx\": 220, \"fy\": 222, \"cx\": 321, \"cy\": 239, \"k1\": "
                      "-0.02, \"k2\": 0.0040000000000000001, \"k3\": -0.001, \"k4\": "
                      "0.00020000000000000001, \"width\": 640, \"height\": 480},\n"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"lens_model\": {\"name\": \"fisheye\", \"parameters\": {\"k1\": -0.02, "
                      "\"k2\": 0.0040000000000000001, \"k3\": -0.001, \"k4\": "
                      "0.00020000000000000001}},\n"),
            std::string::npos);
  EXPECT_NE(json.find("\"calibration\": {\"function\": \"cv::fisheye::calibrate\""),
            std::string::npos);
  EXPECT_NE(json.find("\"std_given\": false"), std::string::npos);
  EXPECT_NE(json.find("\"std_correction\": null"), std::string::npos);
  EXPECT_NE(json.find("\"fitted_parameters\": 44,"), std::string::npos);
  EXPECT_NE(json.find("    \"k4\": {\"truth\": 0.00020000000000000001, \"estimate\": "),
            std::string::npos);
  EXPECT_NE(json.find("\"std_opencv\": null, \"std_corrected\": null"), std::string::npos);
  EXPECT_EQ(json.find("\"p1\""), std::string::npos);
}

}  // namespace
