// Camera files on the command line: --camera reads every format with its model, --camera-id picks
// one camera of a file of several (a file of several without it is refused with the list, on one
// line), --camera-model reads the file's numbers as another model, --save-camera writes the camera
// in use in the format of the file's name or of --camera-format, refusing a model the format
// cannot hold with the formats that can. The pictures are compared with those of the same camera
// given by another format: a COLMAP file, whose pixel centres sit half a pixel off the program's,
// draws exactly what an OpenCV file with the shifted principal point draws.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "calibration/calibration_file.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

using qvtest::CliRun;
using qvtest::RunArgs;
using qvtest::TempWorkDir;
using qvtest::WriteFile;

// Two cameras, so the file cannot be used without an id. Camera 2 is the one drawn below: its
// centre (640.5, 512.5) becomes (640, 512) in the program's convention. Its size, focal lengths
// and four lens terms are repeated by WriteOpenCv and the vector k, so a change here must be made
// there too.
const char kCameras[] =
    "# Camera list with one line of data per camera:\n"
    "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
    "# Number of cameras: 2\n"
    "1 PINHOLE 640 480 500 500 320.5 240.5\n"
    "2 OPENCV_FISHEYE 1280 1024 350 351 640.5 512.5 -0.013 -0.006 0.004 -0.001\n";

// An OpenCV file written by cv::FileStorage, with a named model or none.
void WriteOpenCv(const std::string& path, double cx, double cy, const std::vector<double>& dist,
                 const char* model) {
  // The storage is closed by its destructor when the function returns, so the file is complete
  // before a command reads it.
  cv::FileStorage fs(path, cv::FileStorage::WRITE);
  // The size and the focal lengths 350 and 351 are fixed to those of camera 2 in kCameras; only
  // the centre, the terms and the model name vary. A vector turned into a cv::Mat is a column, and
  // t() makes it a row of 1 x N.
  fs << "image_width" << 1280 << "image_height" << 1024 << "camera_matrix"
     << cv::Mat(cv::Matx33d(350, 0, cx, 0, 351, cy, 0, 0, 1)) << "distortion_coefficients"
     << cv::Mat(dist).t();
  // A null model leaves the key out, so the file holds numbers without saying which lens they
  // belong to.
  if (model != nullptr) fs << "distortion_model" << model;
}

// Splits at newlines, and a final newline does not start another line: "a\n" gives one line,
// "a\n\n" gives two and an empty text gives none. The tests below count on this to check that a
// message is a single line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // May step one past the end when the last line has no newline; the loop condition then ends
    // the loop.
    start = end + 1;
  }
  return lines;
}

TEST(CameraFileOptions, ACameraOfAColmapListDrawsAsTheSameCameraOfAnOpenCvFile) {
  TempWorkDir dir;
  WriteFile("cameras.txt", kCameras);
  const std::vector<double> k = {-0.013, -0.006, 0.004, -0.001};
  // The COLMAP centre less half a pixel on each axis, which should draw the same picture.
  WriteOpenCv("same.yml", 640.0, 512.0, k, "fisheye");
  // The counterexample, with the COLMAP numbers copied without the shift.
  WriteOpenCv("unshifted.yml", 640.5, 512.5, k, "fisheye");
  WriteOpenCv("numbers.yml", 640.0, 512.0, k, nullptr);

  const CliRun colmap = RunArgs({"--camera", "cameras.txt", "--camera-id", "2", "--object", "2",
                                 "--render", "box.png", "--matrices"});
  ASSERT_EQ(colmap.status, 0) << colmap.err;
  EXPECT_EQ(colmap.err, "");
  EXPECT_NE(colmap.out.find("\"image_size\": [1280, 1024]"), std::string::npos) << colmap.out;
  // 640.5 and 512.5 in the file are printed as 640 and 512, so the shift shows in the numbers as
  // well as in the picture.
  EXPECT_NE(colmap.out.find("\"K\": [[350, 0, 640], [0, 351, 512], [0, 0, 1]]"), std::string::npos)
      << colmap.out;
  const cv::Mat box = cv::imread("box.png", cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(box.empty());
  // Two blank pictures would compare as equal, so the box must have drawn something before the
  // comparison means anything.
  EXPECT_GT(cv::countNonZero(box), 0);

  struct Case {
    std::vector<std::string> args;
    bool same;
  };
  const Case cases[] = {
      {{"--camera", "same.yml"}, true},
      {{"--camera", "numbers.yml", "--camera-model", "fisheye"}, true},
      {{"--camera", "unshifted.yml"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // The cases are const, so the arguments are copied before the drawing options are added. These
    // match the options of the first run, leaving the camera as the only difference.
    std::vector<std::string> args = c.args;
    for (const char* a : {"--object", "2", "--render", "other.png"}) args.push_back(a);
    const CliRun run = RunArgs(args);
    // Each turn writes to the same other.png. Stopping here on a failed run keeps the picture of
    // the turn before from being compared in its place.
    ASSERT_EQ(run.status, 0) << run.err;
    const cv::Mat other = cv::imread("other.png", cv::IMREAD_UNCHANGED);
    // The unshifted row expects a difference, which proves that half a pixel is enough to change
    // this picture.
    EXPECT_EQ(qvtest::SameImage(other, box), c.same);
  }
}

TEST(CameraFileOptions, AFileOfSeveralCamerasNeedsAnId) {
  TempWorkDir dir;
  WriteFile("cameras.txt", kCameras);
  const CliRun run = RunArgs({"--camera", "cameras.txt", "--matrices"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The whole message is compared, because the list of ids, models and sizes is what the user
  // needs to choose from.
  EXPECT_EQ(run.err,
            "quorvista: the calibration file 'cameras.txt' was not loaded: it holds 2 cameras; "
            "choose one by its id: 1 (PINHOLE, 640x480), 2 (OPENCV_FISHEYE, 1280x1024).\n");
  const CliRun wrong = RunArgs({"--camera", "cameras.txt", "--camera-id", "5", "--matrices"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(Lines(wrong.err).size(), 1u);
  EXPECT_NE(wrong.err.find("it has no camera with the id '5'"), std::string::npos) << wrong.err;
}

// These mistakes end with status 2, while a file that cannot be loaded or a model that cannot be
// saved ends with 1. No file is written here, so the row with c.yml also shows that the options
// are judged before the camera file is opened.
TEST(CameraFileOptions, UsageErrors) {
  TempWorkDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* errContains;
  };
  const Case cases[] = {
      {{"--camera-id", "2", "--matrices"}, "--camera-id needs --camera FILE"},
      {{"--camera-model", "fisheye", "--matrices"}, "--camera-model needs --camera FILE"},
      {{"--camera", "c.yml", "--camera-model", "kb4", "--matrices"},
       "--camera-model needs brown4, opencv, fisheye, omni, ds, eucm or fov, not 'kb4'"},
      {{"--camera-format", "ros", "--matrices"}, "--camera-format"},
      {{"--camera-format", "json", "--save-camera", "c.json"},
       "--camera-format needs opencv, ros, colmap or kalibr, not 'json'"},
      {{"--save-camera", "c.bin"}, "ending in .yml or .yaml (OpenCV) or .txt (COLMAP)"},
  };
  for (const Case& c : cases) {
    // Uses the first two arguments as the label, so each row needs at least two.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

TEST(CameraFileOptions, SaveCameraWritesEveryFormatThatHoldsTheModel) {
  TempWorkDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* path;
    int status;
    const char* text;  // in the file written, or in the message of a refusal
  };
  // Each row must start with --lens-model and its value, since the read-back below reuses just
  // those two arguments. The same fisheye lens is called fisheye, equidistant or OPENCV_FISHEYE
  // depending on the format. For opencv the number of terms matters too: eight terms fit the ROS
  // file, while five are refused by Kalibr.
  const Case cases[] = {
      {{"--lens-model", "fisheye:0.1,0,0,0", "--save-camera", "f.yml"},
       "f.yml",
       0,
       "distortion_model: fisheye"},
      {{"--lens-model", "fisheye:0.1,0,0,0", "--camera-format", "ros", "--save-camera", "f.info"},
       "f.info",
       0,
       "distortion_model: equidistant"},
      {{"--lens-model", "fisheye:0.1,0,0,0", "--save-camera", "cameras.txt"},
       "cameras.txt",
       0,
       " OPENCV_FISHEYE "},
      {{"--lens-model", "opencv:0,0,0,0,0.01,0,0,0.001", "--camera-format", "ros", "--save-camera",
        "r.yaml"},
       "r.yaml",
       0,
       "distortion_model: rational_polynomial"},
      {{"--lens-model", "fov:0.9", "--save-camera", "fov.yml"},
       "fov.yml",
       1,
       "OpenCV YAML cannot hold the lens model fov; COLMAP cameras.txt and Kalibr camchain can."},
      {{"--lens-model", "ds:-0.2,0.6", "--save-camera", "ds.txt"},
       "ds.txt",
       1,
       "COLMAP cameras.txt cannot hold the lens model ds; Kalibr camchain can."},
      {{"--lens-model", "brown4:-0.1,0.01,0.001,0", "--camera-format", "kalibr", "--save-camera",
        "camchain.yaml"},
       "camchain.yaml",
       0,
       "camera_model: pinhole"},
      {{"--lens-model", "ds:-0.2,0.6", "--camera-format", "kalibr", "--save-camera", "ds.yaml"},
       "ds.yaml",
       0,
       "camera_model: ds"},
      {{"--lens-model", "opencv:0,0,0,0,0.01", "--camera-format", "kalibr", "--save-camera",
        "o.yaml"},
       "o.yaml",
       1,
       "Kalibr camchain cannot hold the lens model opencv with 5 terms; OpenCV YAML, ROS "
       "camera_info and COLMAP cameras.txt can."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CliRun run = RunArgs(c.args);
    ASSERT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
      EXPECT_EQ(Lines(run.err).size(), 1u);
      // A refused save must leave nothing behind under that name, neither a partial file nor one
      // without its lens.
      EXPECT_EQ(qvtest::ReadFile(c.path), "");
      continue;
    }
    EXPECT_NE(qvtest::ReadFile(c.path).find(c.text), std::string::npos) << qvtest::ReadFile(c.path);
    // Read back, the camera draws as the one saved.
    const CliRun saved = RunArgs({c.args[0], c.args[1], "--matrices"});
    // Neither --camera-format nor --camera-id is given, so the format has to be recognised from
    // the file itself, and a saved cameras.txt must hold a single camera.
    const CliRun back = RunArgs({"--camera", c.path, "--matrices"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "");
    // The output is compared as text with that of the lens given directly. For COLMAP this means
    // that the half pixel added on writing is taken off again on reading.
    EXPECT_EQ(back.out, saved.out);
  }
}

}  // namespace
