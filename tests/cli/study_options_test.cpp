// The calibration study on the command line: each bad value is a usage error with one line (and
// nothing is written); a setting of the study without --study is refused; the options reach the
// study (the file holds exactly the JSON of the same study run directly, on the camera the run
// starts from); views that cannot be placed are a usage error, a calibration without a finite
// estimate is status 1; and the same command gives the same file bit for bit. A fit that did not
// converge is written with fit_failed and said in one line on stderr (status 0). A study that
// runs long reports its progress on stderr, even while one calibration holds it, and stops
// reporting when it ends; a quick study prints nothing. The study follows --lens-model: a model
// OpenCV cannot calibrate is one line and status 1 with nothing written, a fisheye's study is the
// one RunStudy gives for the start camera with that lens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "study/study.h"
#include "study/study_json.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/test_support.h"
#include "viewer/viewer.h"

namespace {

using qvtest::Drain;
using qvtest::TempWorkDir;

using qvtest::CliRun;
using qvtest::RunArgs;

bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

TEST(StudyOptions, BadValuesAreUsageErrors) {
  TempWorkDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* errContains;
  };
  // clang-format off
  const Case cases[] = {
      {{"--study", "s.txt"}, "--study needs a file name ending in .json"},
      {{"--study", "s.json", "--views", "0"}, "--views needs a number of views from 1 to 200"},
      {{"--study", "s.json", "--views", "201"}, "not '201'"},
      {{"--study", "s.json", "--views", "2.5"}, "not '2.5'"},
      {{"--study", "s.json", "--noise", "-0.5"}, "--noise needs a finite number of pixels >= 0"},
      {{"--study", "s.json", "--noise", "nan"}, "not 'nan'"},
      {{"--study", "s.json", "--noise", "inf"}, "not 'inf'"},
      {{"--study", "s.json", "--noise", "0.5px"}, "not '0.5px'"},
      {{"--study", "s.json", "--board", "1x6"}, "--board needs WxH inner corners"},
      {{"--study", "s.json", "--board", "9x1"}, "not '9x1'"},
      {{"--study", "s.json", "--board", "9"}, "not '9'"},
      {{"--study", "s.json", "--square", "0"}, "--square needs a finite length > 0"},
      {{"--study", "s.json", "--square", "-0.1"}, "not '-0.1'"},
      {{"--study", "s.json", "--seed", "-1"}, "--seed needs a whole number"},
      {{"--study", "s.json", "--seed", "18446744073709551616"}, "not '18446744073709551616'"},
      {{"--study", "s.json", "--trials", "0"}, "--trials needs a number of trials from 1 to 10000"},
      {{"--study", "s.json", "--trials", "10001"}, "not '10001'"},
      {{"--views", "5", "--points"}, "--views shapes only --study, which is not given"},
      {{"--centre-only", "--render", "a.png"}, "--centre-only shapes only --study"},
      {{"--study", "s.json", "--trials", "2", "--trials", "3"}, "--trials may be given only once"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("quorvista: ", 0), 0u);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
    EXPECT_FALSE(Exists("s.json"));
  }
}

TEST(StudyOptions, TheFileHoldsTheStudyOfTheStartCamera) {
  TempWorkDir dir;
  const std::vector<std::string> args = {
      "--study",  "s.json", "--views", "5", "--board",  "5x4", "--noise",      "0.25",
      "--square", "0.05",   "--seed",  "7", "--trials", "3",   "--centre-only"};
  const CliRun run = RunArgs(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");

  ViewerState state;
  ConfigureViewer(state);
  StudyConfig config;
  config.views = 5;
  config.boardWidth = 5;
  config.boardHeight = 4;
  config.noise = 0.25;
  config.square = 0.05;
  config.seed = 7;
  config.trials = 3;
  config.centreOnly = true;
  StudyResult result;
  std::string message;
  ASSERT_EQ(RunStudy(config, CurrentIntrinsics(state), result, message), StudyOutcome::kDone);
  const std::string written = qvtest::ReadFile("s.json");
  EXPECT_EQ(written, FormatStudyJson(result) + "\n");

  // Again, bit for bit.
  ASSERT_EQ(RunArgs(args).status, 0);
  EXPECT_EQ(qvtest::ReadFile("s.json"), written);
}

TEST(StudyOptions, UnplaceableViewsAndFailedCalibrations) {
  TempWorkDir dir;
  // A lens that folds at a normalized radius of 0.08 leaves no room for a board.
  dir.Write("fold.yml",
            "%YAML:1.0\n---\nimage_width: 640\nimage_height: 480\n"
            "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n"
            "   data: [ 500., 0., 320., 0., 500., 240., 0., 0., 1. ]\n"
            "distortion_coefficients: !!opencv-matrix\n   rows: 1\n   cols: 5\n   dt: d\n"
            "   data: [ -50., 0., 0., 0., 0. ]\n");
  // Read as brown4 by name, so that no note on an assumed model comes before the study's line.
  CliRun run = RunArgs(
      {"--camera", "fold.yml", "--camera-model", "brown4", "--study", "s.json", "--views", "2"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("could not be placed"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
  EXPECT_FALSE(Exists("s.json"));

  // Noise beyond a float's range leaves OpenCV nothing finite to fit.
  run = RunArgs({"--study", "s.json", "--views", "3", "--board", "3x3", "--noise", "1e300"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quorvista: OpenCV's calibration gave no finite estimate\n");
  EXPECT_FALSE(Exists("s.json"));
}

TEST(StudyOptions, AFitThatMissedTheTruthIsWrittenAndSaid) {
  TempWorkDir dir;
  // The start-up camera with a strong lens: the optimiser stops 2.2 px from the points.
  dir.Write("trap.yml",
            "%YAML:1.0\n---\nimage_width: 640\nimage_height: 480\n"
            "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n"
            "   data: [ 300., 0., 320., 0., 300., 240., 0., 0., 1. ]\n"
            "distortion_coefficients: !!opencv-matrix\n   rows: 1\n   cols: 5\n   dt: d\n"
            "   data: [ -0.6, 0.3, 0.01, 0.02, 0. ]\n");
  CliRun run = RunArgs({"--camera", "trap.yml", "--study", "s.json", "--noise", "0"});
  EXPECT_EQ(run.status, 0);
  // One line, the last (a loaded machine may take long enough for progress lines before it).
  const std::size_t at = run.err.rfind("quorvista: the calibration did not converge to the truth");
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_TRUE(at == 0 || run.err[at - 1] == '\n') << run.err;
  EXPECT_NE(run.err.find("mean nothing", at), std::string::npos);
  EXPECT_EQ(run.err.find('\n', at), run.err.size() - 1);
  const std::string json = qvtest::ReadFile("s.json");
  EXPECT_NE(json.find("\"fit_failed\": true,\n  \"fit_failure\": \"the calibration did not "
                      "converge to the truth"),
            std::string::npos)
      << json;

  // The start-up camera itself converges: nothing said, and the JSON says so too.
  run = RunArgs({"--study", "s.json", "--noise", "0.5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(qvtest::ReadFile("s.json").find("\"fit_failed\": false,\n  \"fit_failure\": null,\n"),
            std::string::npos);
}

TEST(StudyOptions, ALongStudyReportsItsProgress) {
  // The report's own clock, shortened: a study of one long calibration (no trial finishes for a
  // while) still reports, and the lines stop when the report ends.
  std::FILE* err = std::tmpfile();
  {
    StudyProgressReport report(err, 3, std::chrono::milliseconds(100),
                               std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    report.Finished(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string text = Drain(err);
  EXPECT_EQ(text.rfind("quorvista: study running for 0 s, 0 of 3 trials done\n", 0), 0u) << text;
  EXPECT_NE(text.find(", 2 of 3 trials done\n"), std::string::npos) << text;
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  // About 7 reports at 100, 200, ... 700 ms; a loaded machine may drop some, never add.
  EXPECT_GE(lines, 3u) << text;
  EXPECT_LE(lines, 8u) << text;

  // The command line's own clock: a study of a few seconds (many views of a large board, a
  // single calibration) reports after kStudyQuietTime and not before; stdout stays empty.
  TempWorkDir dir;
  const auto start = std::chrono::steady_clock::now();
  const CliRun run = RunArgs({"--study", "s.json", "--views", "60", "--board", "20x20"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::cout << "a study of 60 views of 20 x 20 took " << seconds << " s: " << run.err;
  if (seconds < 2.9) {
    EXPECT_EQ(run.err, "");
  }
  if (seconds > 3.2) {
    EXPECT_EQ(run.err.rfind("quorvista: study running for 3 s, 0 of 1 trials done\n", 0), 0u)
        << run.err;
  }
}

TEST(StudyOptions, TheStudyFollowsTheLensModel) {
  TempWorkDir dir;
  // A model OpenCV cannot calibrate: one line, status 1, nothing written.
  for (const char* model : {"ds:-0.2,0.6", "eucm:0.6,1.1", "fov:0.9"}) {
    SCOPED_TRACE(model);
    const std::string name = std::string(model).substr(0, std::string(model).find(':'));
    const CliRun run = RunArgs({"--lens-model", model, "--study", "s.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvista: OpenCV has no calibration for the lens model " + name + "\n");
    EXPECT_FALSE(Exists("s.json"));
  }
  // A fisheye: the file holds the study of the start camera with that lens.
  const CliRun run = RunArgs({"--lens-model", "fisheye:-0.02,0.004,-0.001,0.0002", "--study",
                              "s.json", "--views", "5", "--board", "5x4", "--noise", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  ViewerState state;
  ConfigureViewer(state);
  const double k[4] = {-0.02, 0.004, -0.001, 0.0002};
  ApplyLensModel(state, LensModelId::kFisheye, 4, k);
  StudyConfig config;
  config.views = 5;
  config.boardWidth = 5;
  config.boardHeight = 4;
  config.noise = 0.0;
  StudyResult result;
  std::string message;
  ASSERT_EQ(
      RunStudy(config, StudyCamera(CurrentIntrinsics(state), state.m_camera.lens), result, message),
      StudyOutcome::kDone)
      << message;
  const std::string written = qvtest::ReadFile("s.json");
  EXPECT_EQ(written, FormatStudyJson(result) + "\n");
  EXPECT_NE(written.find("\"lens_model\": {\"name\": \"fisheye\""), std::string::npos);
  EXPECT_NE(written.find("cv::fisheye::calibrate"), std::string::npos);
}

}  // namespace
