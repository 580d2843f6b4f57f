// The lens on the command line: --lens writes exactly what DrawLens draws for the camera of the
// run (the start-up camera, a calibration file's), at the default size or --lens-size, without
// the window's hint of its key D; --lens-view dropped draws the terms a calibration file had
// beyond k1 k2 p1 p2, and is refused before anything is written when there are none;
// --distortion-table prints the rows of the library's table on the --table-step grid; the settings
// without their output, bad sizes and steps, a second printing action and a name without .png are
// usage errors with one line.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "lens/lens_field.h"
#include "lens/lens_picture.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/image_support.h"
#include "support/test_support.h"
#include "viewer/viewer.h"

namespace {

using qvtest::Drain;
using qvtest::TempWorkDir;

using qvtest::CliRun;
using qvtest::RunArgs;

// The state a run with no camera arguments is expected to start from. Tests draw or tabulate from
// it themselves and compare with the program's output, so it must go through ConfigureViewer
// rather than use a bare ViewerState.
ViewerState StartState() {
  ViewerState state;
  ConfigureViewer(state);
  return state;
}

TEST(LensOptions, UsageErrors) {
  TempWorkDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* errContains;
  };
  // Each case has at least two arguments, because the trace label below joins the first two.
  // 100x100 is well formed yet refused for its size, while 400x300 is accepted in the next test.
  // The last case gives two outputs one file name.
  const Case cases[] = {
      {{"--lens", "l.jpg"}, "--lens needs a file name ending in .png"},
      {{"--lens-size", "640x480", "--points"}, "--lens-size"},
      {{"--table-step", "8", "--points"}, "--table-step"},
      {{"--lens-size", "100x100", "--lens", "l.png"}, "--lens-size needs WxH"},
      {{"--lens-size", "640*480", "--lens", "l.png"}, "--lens-size needs WxH"},
      {{"--lens-size", "9000x480", "--lens", "l.png"}, "not '9000x480'"},
      {{"--table-step", "0", "--distortion-table"}, "--table-step needs a whole number"},
      {{"--table-step", "-3", "--distortion-table"}, "not '-3'"},
      {{"--table-step", "1.5", "--distortion-table"}, "not '1.5'"},
      {{"--distortion-table", "--points"}, "only one action"},
      {{"--lens", "l.png", "--lens", "m.png"}, "only one action"},
      {{"--lens", "same.png", "--render", "same.png"}, "same.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    // The first newline must be the last character, so the message is exactly one line. An empty
    // err would also pass, since npos equals size() - 1 wrapped around from zero; the search for
    // errContains above rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_EQ(std::fopen("l.png", "rb"), nullptr) << "nothing written on a usage error";
}

TEST(LensOptions, LensWritesWhatDrawLensDraws) {
  TempWorkDir dir;
  const CliRun run = RunArgs({"--lens", "l.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const cv::Mat written = cv::imread("l.png", cv::IMREAD_UNCHANGED);
  cv::Mat expected;
  // The second argument of LensInputOf selects the dropped-terms view; false gives the ordinary
  // one. 640 x 480 is the size expected when --lens-size is absent.
  ASSERT_TRUE(DrawLens(LensInputOf(StartState(), false), {640, 480}, expected));
  EXPECT_TRUE(qvtest::SameImage(written, expected));

  const CliRun sized = RunArgs({"--lens-size", "400x300", "--lens", "s.png"});
  ASSERT_EQ(sized.status, 0) << sized.err;
  const cv::Mat small = cv::imread("s.png", cv::IMREAD_UNCHANGED);
  ASSERT_TRUE(DrawLens(LensInputOf(StartState(), false), {400, 300}, expected));
  EXPECT_TRUE(qvtest::SameImage(small, expected));
}

TEST(LensOptions, TheDistortionTableOfACalibrationFile) {
  TempWorkDir dir;
  {
    // The inner scope destroys the FileStorage, which finishes and closes the file before RunArgs
    // reads it.
    cv::FileStorage fs("cam.yml", cv::FileStorage::WRITE);
    fs << "image_width" << 320 << "image_height" << 240 << "camera_matrix"
       << cv::Mat(cv::Matx33d(150, 0, 160, 0, 150, 120, 0, 0, 1)) << "distortion_coefficients"
       << cv::Mat(std::vector<double>{-0.25, 0.0, 0.001, 0.0}).t();
  }
  const CliRun run = RunArgs({"--camera", "cam.yml", "--table-step", "40", "--distortion-table"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The expected state is built by the library calls, file to intrinsics to state, so the text
  // comparison below covers both the reading of the file and the table's step and size.
  ViewerState state = StartState();
  CameraIntrinsics intrinsics;
  std::string message;
  ASSERT_TRUE(ReadCalibrationFile("cam.yml", intrinsics, message));
  ApplyCalibration(state, intrinsics);
  EXPECT_EQ(run.out, FormatDistortionTable(DistortionTable(state.m_camera, 320, 240, 40)));
  // u = 0, 40, ..., 280, 319 and v = 0, 40, ..., 200, 239, after the header; the corners of this
  // folding lens have no ray.
  std::size_t lines = 0;
  // One line per grid pixel plus the header: 9 columns times 7 rows plus 1 is 64.
  for (const char ch : run.out) lines += ch == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 1u + 9u * 7u);
  // With k1 = -0.25 the distorted radius r(1 - 0.25 r^2) peaks at r = 1.155 with 0.770, about 115
  // px at f = 150. The corner 0,0 lies 200 px from the principal point, past that peak, so its ray
  // fields are empty and valid is 0.
  EXPECT_NE(run.out.find("\n0,0,,,,0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n319,239,,,,0\n"), std::string::npos) << run.out;
  // The default step is 16.
  const CliRun standard = RunArgs({"--distortion-table"});
  ASSERT_EQ(standard.status, 0);
  EXPECT_EQ(standard.out,
            FormatDistortionTable(DistortionTable(StartState().m_camera, 640, 480, 16)));
}

bool Exists(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

// A calibration file of 320 x 240 with the given coefficients.
void WriteCamera(const std::string& path, const std::vector<double>& dist) {
  // The storage closes when the function returns, so a caller can run the program on the file at
  // once. The length of dist decides how many terms the file has: four fill k1 k2 p1 p2, a fifth
  // is k3.
  cv::FileStorage fs(path, cv::FileStorage::WRITE);
  fs << "image_width" << 320 << "image_height" << 240 << "camera_matrix"
     << cv::Mat(cv::Matx33d(200, 0, 160, 0, 200, 120, 0, 0, 1)) << "distortion_coefficients"
     << cv::Mat(dist).t();
}

// The file read as the four-term model (--camera-model brown4), its other terms kept aside.
ViewerState StateOfFile(const std::string& path) {
  ViewerState state = StartState();
  CameraIntrinsics intrinsics;
  std::string message;
  CameraChoice asBrown4;
  asBrown4.model = "brown4";
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value. After a failed read the state is still returned, with the failure recorded.
  EXPECT_TRUE(ReadCalibrationFile(path, asBrown4, intrinsics, message)) << message;
  ApplyCalibration(state, intrinsics);
  return state;
}

TEST(LensOptions, TheDroppedTermsOfAFileAndNoHintOfAKey) {
  TempWorkDir dir;
  WriteCamera("k3.yml", {-0.2, 0.05, 0.001, 0.0, 0.02});
  const ViewerState state = StateOfFile("k3.yml");
  // All five coefficients of the file are kept here, not just the k3 that brown4 leaves out. The
  // dropped view below depends on them.
  ASSERT_EQ(state.m_fileDistortion.size(), 5u);

  // The lens itself, as the window draws it but without the window's hint of its key D.
  const CliRun lens =
      RunArgs({"--camera", "k3.yml", "--camera-model", "brown4", "--lens", "l.png"});
  ASSERT_EQ(lens.status, 0) << lens.err;
  cv::Mat expected, hinted;
  ASSERT_TRUE(DrawLens(LensInputOf(state, false), {320, 240}, expected));
  // The same picture with only the hint switched on. It must differ from the written file, which
  // shows that the equality with the unhinted picture isn't blind to the hint.
  LensPictureInput windowInput = LensInputOf(state, false);
  windowInput.keyHint = true;
  ASSERT_TRUE(DrawLens(windowInput, {320, 240}, hinted));
  const cv::Mat written = cv::imread("l.png", cv::IMREAD_UNCHANGED);
  EXPECT_TRUE(qvtest::SameImage(written, expected));
  EXPECT_FALSE(qvtest::SameImage(written, hinted)) << "the window's hint in a file";

  // --lens-view dropped: what the window's key D shows; shift is the default.
  const CliRun dropped = RunArgs({"--camera", "k3.yml", "--camera-model", "brown4", "--lens-view",
                                  "dropped", "--lens", "d.png"});
  ASSERT_EQ(dropped.status, 0) << dropped.err;
  ASSERT_TRUE(DrawLens(LensInputOf(state, true), {320, 240}, expected));
  EXPECT_TRUE(qvtest::SameImage(cv::imread("d.png", cv::IMREAD_UNCHANGED), expected));
  // Here expected already holds the dropped view and written the ordinary one. Were they alike,
  // the check above would pass even if --lens-view were ignored.
  EXPECT_FALSE(qvtest::SameImage(expected, written));
  const CliRun shift = RunArgs({"--camera", "k3.yml", "--camera-model", "brown4", "--lens-view",
                                "shift", "--lens", "s.png"});
  ASSERT_EQ(shift.status, 0) << shift.err;
  EXPECT_TRUE(qvtest::SameImage(cv::imread("s.png", cv::IMREAD_UNCHANGED), written));
}

TEST(LensOptions, TheFieldAngleViewAndTheDefaultViewOfEachModel) {
  TempWorkDir dir;
  WriteCamera("four.yml", {0.0, 0.0, 0.0, 0.0});
  ViewerState brown4 = StateOfFile("four.yml");
  ViewerState fisheye = brown4;
  const double k[4] = {0.0, 0.0, 0.0, 0.0};
  // Zero coefficients don't make the two states equal: the fisheye stays equidistant (r = f
  // theta), while brown4 without distortion is a pinhole.
  ApplyLensModel(fisheye, LensModelId::kFisheye, 4, k);
  // Sets the view explicitly, so the expected picture doesn't depend on the default that
  // LensInputOf picks. That default is tested through the cases without --lens-view.
  const auto picture = [](const ViewerState& state, LensView view) {
    LensPictureInput in = LensInputOf(state, false);
    in.view = view;
    cv::Mat out;
    EXPECT_TRUE(DrawLens(in, {320, 240}, out));
    return out;
  };
  struct Case {
    std::vector<std::string> args;
    const ViewerState* state;
    LensView view;
  };
  // The first and third cases name no view: brown4 must then default to shift and the fisheye to
  // angle. The other two ask for the opposite view of the same camera.
  const Case cases[] = {
      {{"--camera", "four.yml", "--lens", "l.png"}, &brown4, LensView::kShift},
      {{"--camera", "four.yml", "--lens-view", "angle", "--lens", "l.png"},
       &brown4,
       LensView::kAngle},
      {{"--camera", "four.yml", "--lens-model", "fisheye:0,0,0,0", "--lens", "l.png"},
       &fisheye,
       LensView::kAngle},
      {{"--camera", "four.yml", "--lens-model", "fisheye:0,0,0,0", "--lens-view", "shift", "--lens",
        "l.png"},
       &fisheye,
       LensView::kShift},
  };
  for (const Case& c : cases) {
    // The third argument from the end stands just before --lens: the file name, angle, the fisheye
    // model or shift, which differs in each case.
    SCOPED_TRACE(c.args[c.args.size() - 3]);
    // The cases share one file name. Without the removal, a run that wrote nothing would be
    // compared with the previous case's picture.
    std::remove("l.png");
    const CliRun run = RunArgs(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        qvtest::SameImage(cv::imread("l.png", cv::IMREAD_UNCHANGED), picture(*c.state, c.view)));
  }
  // The two fisheye views must differ, or the last two cases couldn't tell which one was drawn.
  EXPECT_FALSE(
      qvtest::SameImage(picture(fisheye, LensView::kAngle), picture(fisheye, LensView::kShift)));
}

TEST(LensOptions, TheDroppedViewIsRefusedWithoutDroppedTermsBeforeAnythingIsWritten) {
  TempWorkDir dir;
  WriteCamera("four.yml", {-0.2, 0.05, 0.001, 0.0});
  // Five coefficients with k3 = 0: a zero term counts as no dropped term, so this file is refused
  // like the one with four.
  WriteCamera("zero_k3.yml", {-0.2, 0.05, 0.001, 0.0, 0.0});
  struct Case {
    std::vector<std::string> args;
    const char* errContains;
  };
  // Cases with both --lens and --render show that the refusal comes before either output. The name
  // of a view is case-sensitive, so Dropped is unknown.
  const Case cases[] = {
      {{"--lens-view", "dropped", "--lens", "l.png", "--render", "r.png"}, "--camera FILE"},
      {{"--camera", "four.yml", "--lens-view", "dropped", "--lens", "l.png", "--render", "r.png"},
       "'four.yml' has no terms beyond k1 k2 p1 p2"},
      {{"--camera", "zero_k3.yml", "--lens-view", "dropped", "--lens", "l.png", "--render",
        "r.png"},
       "'zero_k3.yml' has no terms beyond"},
      {{"--lens-view", "Dropped", "--lens", "l.png"}, "--lens-view needs shift, angle or dropped"},
      {{"--camera", "four.yml", "--lens-view", "shift", "--render", "r.png"},
       "--lens-view shapes only --lens"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    // Checked after each run in the one shared directory, so the trace names the first case that
    // left a file.
    EXPECT_FALSE(Exists("l.png")) << "nothing written";
    EXPECT_FALSE(Exists("r.png")) << "nothing written";
  }
}

}  // namespace
