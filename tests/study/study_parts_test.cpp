// The parts of the calibration study, each against an oracle of its own.
//
// * Refusals: every bad input is refused with one line, and a refused study leaves its result as
//   it was; a lens that folds close to the centre leaves no room for a view; OpenCV's refusal
//   becomes one line.
// * The views: every corner is in front of the camera and inside the picture (inside the middle
//   third for "centre only"); the coverage figure counts the cells of a 10 x 10 grid, so centre
//   only can never reach more than the 16 cells that the middle third touches.
// * The random numbers: the Gaussian noise has mean 0 and variance 1 (within four standard errors
//   over 200000 draws), the uniform numbers stay in [0, 1).
// * The same seed gives the same JSON bit for bit whatever the number of threads; another seed
//   gives other views.
// * The lens error: an estimate equal to the truth has none; a focal length 1 % too long puts the
//   pixel at distance d from the principal point 0.01 d away (pinhole truth), so the corner error
//   of a 640 x 480 image is 0.01 * 400 = 4 px; a folding lens moves its corners in towards the
//   principal point, to where the distorted radius reaches the largest value of the radial map.
// * Progress and cancellation, the pictures (grey where the field has no value), and the board
//   outlines in the world (taken back to the camera frame by the camera's own CameraFromWorld).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "calibration/camera_matrices.h"
#include "geometry/camera_model.h"
#include "study/heat_map.h"
#include "study/study.h"
#include "study/study_json.h"
#include "study/study_pictures.h"
#include "study/study_random.h"

namespace {

const CameraIntrinsics kCamera{500.0, 500.0, 320.0, 240.0, -0.1, 0.02, 0.0, 0.0, 640, 480};

StudyConfig Small() {
  StudyConfig config;
  config.views = 6;
  config.boardWidth = 5;
  config.boardHeight = 4;
  return config;
}

TEST(StudyRefusals, BadInputsAreRefusedWithOneLine) {
  struct Case {
    const char* name;
    void (*change)(StudyConfig&);
  };
  // clang-format off
  const Case cases[] = {
      {"no_views", [](StudyConfig& c) { c.views = 0; }},
      {"too_many_views", [](StudyConfig& c) { c.views = kMaxStudyViews + 1; }},
      {"negative_noise", [](StudyConfig& c) { c.noise = -0.1; }},
      {"nan_noise", [](StudyConfig& c) { c.noise = NAN; }},
      {"infinite_noise", [](StudyConfig& c) { c.noise = INFINITY; }},
      {"board_1_wide", [](StudyConfig& c) { c.boardWidth = 1; }},
      {"board_1_high", [](StudyConfig& c) { c.boardHeight = 1; }},
      {"board_too_large", [](StudyConfig& c) { c.boardWidth = kMaxBoardSide + 1; }},
      {"zero_square", [](StudyConfig& c) { c.square = 0.0; }},
      {"negative_square", [](StudyConfig& c) { c.square = -0.1; }},
      {"nan_square", [](StudyConfig& c) { c.square = NAN; }},
      {"no_trials", [](StudyConfig& c) { c.trials = 0; }},
      {"too_many_trials", [](StudyConfig& c) { c.trials = kMaxStudyTrials + 1; }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudyConfig config;
    c.change(config);
    const std::string reason = CheckStudyConfig(config);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), std::string::npos);
    StudyResult result;
    result.points = -7;
    std::string message;
    EXPECT_EQ(RunStudy(config, kCamera, result, message), StudyOutcome::kRefused);
    EXPECT_EQ(message, reason);
    EXPECT_EQ(result.points, -7);
  }
  EXPECT_EQ(CheckStudyConfig(StudyConfig()), "");
}

TEST(StudyRefusals, ViewsThatCannotBePlaced) {
  // The lens folds at a normalized radius of 0.08, far inside a board a third of the image wide.
  CameraIntrinsics folding = kCamera;
  folding.k1 = -50.0;
  folding.k2 = 0.0;
  StudyResult result;
  std::string message;
  EXPECT_EQ(RunStudy(Small(), folding, result, message), StudyOutcome::kRefused);
  EXPECT_NE(message.find("could not be placed"), std::string::npos) << message;
  CameraIntrinsics noFocal = kCamera;
  noFocal.fx = 0.0;
  EXPECT_EQ(RunStudy(Small(), noFocal, result, message), StudyOutcome::kRefused);
  EXPECT_FALSE(message.empty());
}

TEST(StudyRefusals, OpenCvRefusalIsOneLine) {
  std::vector<StudyView> views;
  std::string message;
  ASSERT_TRUE(PlaceStudyViews(Small(), kCamera, views, message)) << message;
  auto points = NoisyImagePoints(Small(), views, 0);
  points[1].pop_back();  // one corner fewer than the board has
  StudyCalibration out;
  out.rms = -3.0;
  EXPECT_FALSE(CalibrateStudy(Small(), kCamera, points, out, message));
  EXPECT_EQ(message.rfind("OpenCV refused the calibration: ", 0), 0u) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_EQ(out.rms, -3.0);
}

TEST(StudyViews, TheBoardIsTheOneOpenCvReceives) {
  // OpenCV receives the board as float: the projected board must hold exactly those values.
  StudyConfig config;
  config.square = 0.1;
  const std::vector<Point3D> board = BoardCorners(config);
  ASSERT_EQ(board.size(), 54u);
  for (const Point3D& p : board) {
    EXPECT_EQ(p.x, static_cast<double>(static_cast<float>(p.x)));
    EXPECT_EQ(p.y, static_cast<double>(static_cast<float>(p.y)));
    EXPECT_EQ(p.z, 0.0);
  }
  EXPECT_EQ(board[1].x, static_cast<double>(0.1f));
  EXPECT_EQ(board[9].y, static_cast<double>(0.1f));
}

TEST(StudyViews, CornersLieInsideThePictureAndInFront) {
  for (bool centre : {false, true}) {
    SCOPED_TRACE(centre ? "centre only" : "covering");
    StudyConfig config;
    config.centreOnly = centre;
    std::vector<StudyView> views;
    std::string message;
    ASSERT_TRUE(PlaceStudyViews(config, kCamera, views, message)) << message;
    ASSERT_EQ(views.size(), 20u);
    const double lo = centre ? 1.0 / 3.0 : 0.0;
    const double hi = centre ? 2.0 / 3.0 : 1.0;
    for (const StudyView& view : views) {
      ASSERT_EQ(view.corners.size(), 54u);
      for (const ImagePoint& p : view.corners) {
        EXPECT_GE(p.x, lo * 640.0);
        EXPECT_LE(p.x, centre ? hi * 640.0 : 639.0);
        EXPECT_GE(p.y, lo * 480.0);
        EXPECT_LE(p.y, centre ? hi * 480.0 : 479.0);
      }
      for (const Point3D& q : view.outline) EXPECT_GT(q.z, 0.0);
    }
    const double coverage = StudyCoverage(views, 640, 480);
    if (centre) {
      EXPECT_LE(coverage, 0.16);
    } else {
      EXPECT_GE(coverage, 0.6);
    }
  }
}

TEST(StudyRandom, GaussianMomentsAndUniformRange) {
  std::mt19937_64 engine(MixSeed(5, kNoiseStream));
  constexpr int kPairs = 100000;
  double sum = 0.0;
  double squares = 0.0;
  for (int i = 0; i < kPairs; ++i) {
    double a = 0.0;
    double b = 0.0;
    GaussianPair(engine, a, b);
    sum += a + b;
    squares += a * a + b * b;
  }
  const double n = 2.0 * kPairs;
  const double mean = sum / n;
  const double variance = squares / n - mean * mean;
  EXPECT_LE(std::fabs(mean), 4.0 / std::sqrt(n));
  EXPECT_LE(std::fabs(variance - 1.0), 4.0 * std::sqrt(2.0 / n));
  for (int i = 0; i < 100000; ++i) {
    const double u = UniformUnit(engine);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_NE(MixSeed(1, kNoiseStream), MixSeed(2, kNoiseStream));
  EXPECT_NE(MixSeed(1, kNoiseStream), MixSeed(1, kPlacementStream));
}

TEST(StudyJson, SameSeedSameTextWhateverTheThreads) {
  StudyConfig config = Small();
  config.trials = 5;
  std::string texts[3];
  for (int threads = 1; threads <= 3; ++threads) {
    StudyResult result;
    std::string message;
    StudyControl control;
    control.threads = threads;
    ASSERT_EQ(RunStudy(config, kCamera, result, message, control), StudyOutcome::kDone) << message;
    texts[threads - 1] = FormatStudyJson(result);
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(texts[0], texts[2]);
  EXPECT_EQ(texts[0].back(), '}');
  for (const char* key :
       {"\"config\"", "\"camera\"", "\"points\"", "\"fitted_parameters\"", "\"std_correction\"",
        "\"rms\"", "\"coverage\"", "\"parameters\"", "\"lens_error\"", "\"corner_max\"",
        "\"trials\"", "\"views\"", "\"std_opencv\"", "\"std_corrected\"", "\"error_sigmas\""}) {
    EXPECT_NE(texts[0].find(key), std::string::npos) << key;
  }
  config.seed = 2;
  StudyResult other;
  std::string message;
  ASSERT_EQ(RunStudy(config, kCamera, other, message), StudyOutcome::kDone) << message;
  EXPECT_NE(FormatStudyJson(other), texts[0]);
}

TEST(StudyLensError, EqualCameraNoError) {
  const LensError lens = MeasureLensError(kCamera, kCamera);
  EXPECT_LE(lens.max, 1e-6);
  EXPECT_FALSE(lens.folds);
  EXPECT_EQ(lens.samples, lens.field.rows * lens.field.cols);
}

TEST(StudyLensError, LongerFocalLengthMovesTheCornersByItsShare) {
  CameraIntrinsics truth = kCamera;
  truth.k1 = 0.0;
  truth.k2 = 0.0;
  CameraIntrinsics estimate = truth;
  estimate.fx *= 1.01;
  estimate.fy *= 1.01;
  const LensError lens = MeasureLensError(truth, estimate);
  EXPECT_NEAR(lens.cornerMax, 4.0, 1e-9);
  EXPECT_NEAR(lens.max, 4.0, 1e-9);
  for (double e : lens.cornerErrors) EXPECT_NEAR(e, 4.0, 1e-9);
  // The mean over the field lies between the centre's 0 and the corners' 4.
  EXPECT_GT(lens.mean, 1.0);
  EXPECT_LT(lens.mean, 3.0);
}

TEST(StudyLensError, FoldingLensMovesItsCornersToTheFold) {
  CameraIntrinsics truth{300.0, 300.0, 320.0, 240.0, -0.5, 0.0, 0.0, 0.0, 640, 480};
  double rf = 0.0;
  ASSERT_TRUE(RadialFoldRadius(truth.k1, truth.k2, rf));
  const double edge = rf * (1.0 + truth.k1 * rf * rf);  // the largest distorted radius
  const LensError lens = MeasureLensError(truth, truth);
  EXPECT_TRUE(lens.folds);
  for (const ImagePoint& p : lens.cornerPixels) {
    const double r = std::hypot((p.x - truth.cx) / truth.fx, (p.y - truth.cy) / truth.fy);
    EXPECT_NEAR(r, edge, 1e-4);
  }
  // Beyond the fold the field has no value.
  EXPECT_TRUE(std::isnan(lens.field.at<float>(0, 0)));
  EXPECT_LT(lens.samples, lens.field.rows * lens.field.cols);
  EXPECT_LE(lens.max, 1e-6);
}

TEST(StudyControl, ProgressCountsTrialsAndCancelStops) {
  StudyConfig config = Small();
  config.trials = 4;
  std::vector<int> seen;
  StudyControl control;
  control.threads = 2;
  control.progress = [&](int finished, int total) {
    EXPECT_EQ(total, 4);
    seen.push_back(finished);
  };
  StudyResult result;
  std::string message;
  ASSERT_EQ(RunStudy(config, kCamera, result, message, control), StudyOutcome::kDone);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));

  std::atomic<bool> cancel{true};
  control.cancel = &cancel;
  StudyResult untouched;
  untouched.points = -1;
  EXPECT_EQ(RunStudy(config, kCamera, untouched, message, control), StudyOutcome::kCancelled);
  EXPECT_EQ(untouched.points, -1);
}

TEST(StudyPictures, HeatMapGreyWithoutValueAndContoursLabelled) {
  cv::Mat field(11, 11, CV_32F);
  for (int r = 0; r < 11; ++r) {
    for (int c = 0; c < 11; ++c) field.at<float>(r, c) = static_cast<float>(c);
  }
  field.at<float>(10, 10) = NAN;
  cv::Mat image(101, 101, CV_8UC3, cv::Scalar(1, 2, 3));
  DrawHeatMap(field, 0.0, 10.0, NiceLevels(10.0, 4), image);
  EXPECT_EQ(image.at<cv::Vec3b>(100, 100),
            cv::Vec3b(kHeatMapNoValue, kHeatMapNoValue, kHeatMapNoValue));
  EXPECT_NE(image.at<cv::Vec3b>(0, 0), image.at<cv::Vec3b>(0, 99));  // low and high differ
  EXPECT_EQ(NiceLevels(10.0, 4), (std::vector<double>{2.0, 4.0, 6.0, 8.0}));
  EXPECT_TRUE(NiceLevels(NAN, 4).empty());
  // A wrong image type is left alone.
  cv::Mat grey(5, 5, CV_8UC1, cv::Scalar(9));
  DrawHeatMap(field, 0.0, 10.0, {}, grey);
  EXPECT_EQ(cv::countNonZero(grey != 9), 0);
}

TEST(StudyPictures, CoverageAndMapDrawAndOutlinesReturnToTheCamera) {
  StudyResult result;
  std::string message;
  ASSERT_EQ(RunStudy(Small(), kCamera, result, message), StudyOutcome::kDone) << message;
  cv::Mat coverage(240, 320, CV_8UC3);
  DrawCoverage(result, coverage);
  cv::Mat map(240, 320, CV_8UC3, cv::Scalar(0, 0, 0));
  DrawLensErrorMap(result, map);
  EXPECT_GT(cv::countNonZero(map.reshape(1) != 0), 0);
  // Every view's colour appears in the coverage picture.
  for (int i = 0; i < 6; ++i) {
    const OverviewColour c = StudyViewColour(i, 6);
    cv::Mat mask;
    cv::inRange(coverage, cv::Scalar(c.b, c.g, c.r), cv::Scalar(c.b, c.g, c.r), mask);
    EXPECT_GT(cv::countNonZero(mask), 0) << "view " << i;
  }
  CameraModel camera = CameraModelOf(kCamera);
  SetPose(camera, 0.5, -1.0, 1.5, 20.0, -40.0);
  const std::vector<OverviewOutline> outlines = StudyOutlines(result, camera);
  ASSERT_EQ(outlines.size(), 6u);
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      const CameraPoint back = CameraFromWorld(camera, outlines[i].corners[k]);
      const Point3D& expected = result.views[i].outline[k];
      EXPECT_NEAR(back.X, expected.x, 1e-12);
      EXPECT_NEAR(back.Y, expected.y, 1e-12);
      EXPECT_NEAR(back.Z, expected.z, 1e-12);
    }
  }
}

}  // namespace
