// The fit, the comparison and the undistorted view on the command line:
//  - the figures of --fit-report are those of its own camera: rms and max recomputed with
//    cv::projectPoints from the written K and distortion, over the rays of the equidistant fisheye
//    written out independently (theta = r / f), equal the reported ones;
//  - the fitted camera is the camera in use (--matrices shows its K, bit for bit the report's);
//  - a normal fit prints nothing on stderr (the solver's logging stays silent);
//  - a fit that cannot be made is one line and exit 1; reports without what they report on,
//    out-of-range settings and unknown models are usage errors;
//  - --compare of the camera with its own saved file is zero, its report complete, under any lens
//    model the file holds; a fisheye compared with its saved opencv:8 fit gives the fit's figures;
//  - --matrices is unchanged without --balance or --undistorted, and with --balance holds the
//    undistorted K that cv::getOptimalNewCameraMatrix gives;
//  - --undistorted draws the image's border in its grey.
// Tolerances: 1e-9 px between the program's projection and cv::projectPoints (the same formulas
// in another order of operations, about 1e-13 px at these sizes).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace {

using qvtest::CliRun;
using qvtest::RunArgs;

// fx = fy = 300, cx = 320, cy = 240, no distortion, 640 x 480 (the settings file's sixteen
// numbers in order).
constexpr const char* kSettings =
    "0\n0.5\n0.5\n0.5\n0\n-10\n300\n300\n320\n240\n0\n0\n0\n0\n640\n480\n";

const std::vector<std::string> kFisheye = {"--settings", "cam.cfg", "--lens-model",
                                           "fisheye:0,0,0,0"};

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(FitOptions, ReportFiguresAreThoseOfTheWrittenCamera) {
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg", kSettings);
  const CliRun run = RunArgs(
      With(kFisheye, {"--fit-lens", "opencv:8", "--fit-angle", "60", "--fit-report", "fit.json"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const nlohmann::json report = nlohmann::json::parse(qvtest::ReadFile("fit.json"));
  EXPECT_EQ(report["model"], "opencv");
  const nlohmann::json& p = report["parameters"];
  ASSERT_EQ(p.size(), 8u);
  const std::vector<double> dist = {p["k1"], p["k2"], p["p1"], p["p2"],
                                    p["k3"], p["k4"], p["k5"], p["k6"]};
  const cv::Matx33d K(report["fx"], 0, report["cx"], 0, report["fy"], report["cy"], 0, 0, 1);
  // The grid pixels (step 8, last row and column in) whose equidistant ray is at most 60 degrees
  // off the axis.
  std::vector<cv::Point3d> rays;
  std::vector<cv::Point2d> pixels;
  for (int v = 0;; v = std::min(v + 8, 479)) {
    for (int u = 0;; u = std::min(u + 8, 639)) {
      const double dx = u - 320.0, dy = v - 240.0, r = std::hypot(dx, dy);
      const double theta = r / 300.0;
      if (theta <= 60.0 * 3.141592653589793 / 180.0) {
        const double s = r > 0.0 ? std::sin(theta) / r : 0.0;
        rays.emplace_back(dx * s, dy * s, std::cos(theta));
        pixels.emplace_back(u, v);
      }
      if (u == 639) break;
    }
    if (v == 479) break;
  }
  std::vector<cv::Point2d> projected;
  cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, projected);
  double sum = 0.0, largest = 0.0;
  for (std::size_t i = 0; i < rays.size(); ++i) {
    const double e = std::hypot(projected[i].x - pixels[i].x, projected[i].y - pixels[i].y);
    sum += e * e;
    largest = std::max(largest, e);
  }
  EXPECT_EQ(report["grid_points"].get<int>(), static_cast<int>(rays.size()));
  EXPECT_EQ(report["misses"].get<int>(), 0);
  EXPECT_NEAR(report["rms"].get<double>(), std::sqrt(sum / rays.size()), 1e-9);
  EXPECT_NEAR(report["max"].get<double>(), largest, 1e-9);
  EXPECT_GE(report["within_1px"].get<double>(), report["within_0_1px"].get<double>());
}

TEST(FitOptions, TheFittedCameraIsTheCameraInUse) {
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg", kSettings);
  const CliRun run =
      RunArgs(With(kFisheye, {"--fit-lens", "opencv:5", "--fit-report", "fit.json", "--matrices"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const nlohmann::json report = nlohmann::json::parse(qvtest::ReadFile("fit.json"));
  const nlohmann::json matrices = nlohmann::json::parse(run.out);
  ASSERT_TRUE(matrices.contains("K")) << run.out;
  EXPECT_EQ(matrices["K"][0][0].get<double>(), report["fx"].get<double>());
  EXPECT_EQ(matrices["K"][1][1].get<double>(), report["fy"].get<double>());
  EXPECT_EQ(matrices["K"][0][2].get<double>(), report["cx"].get<double>());
  EXPECT_FALSE(matrices.contains("undistorted"));
}

TEST(FitOptions, RefusedAndFailedRuns) {
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg", kSettings);
  // The principal point far right of the image: every pixel's ray is more than 45 degrees off
  // the axis, so a 10 degree region holds nothing to fit.
  dir.Write("aside.cfg", "0\n0.5\n0.5\n0.5\n0\n-10\n300\n300\n5000\n240\n0\n0\n0\n0\n640\n480\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"empty region", {"--settings", "aside.cfg", "--fit-lens", "opencv:5", "--fit-angle", "10", "--fit-report", "f.json"}, 1},
      {"report without fit", {"--settings", "cam.cfg", "--fit-report", "f.json"}, 2},
      {"angle without fit", {"--settings", "cam.cfg", "--fit-angle", "30", "--render", "r.png"}, 2},
      {"unknown model", {"--settings", "cam.cfg", "--fit-lens", "kb8", "--render", "r.png"}, 2},
      {"count not taken", {"--settings", "cam.cfg", "--fit-lens", "opencv:6", "--render", "r.png"}, 2},
      {"angle nan", {"--settings", "cam.cfg", "--fit-lens", "opencv:5", "--fit-angle", "nan", "--render", "r.png"}, 2},
      {"angle zero", {"--settings", "cam.cfg", "--fit-lens", "opencv:5", "--fit-angle", "0", "--render", "r.png"}, 2},
      {"report not json", {"--settings", "cam.cfg", "--fit-lens", "opencv:5", "--fit-report", "f.txt"}, 2},
      {"compare report without compare", {"--settings", "cam.cfg", "--compare-report", "c.json"}, 2},
      {"rotation without compare", {"--settings", "cam.cfg", "--compare-rotation", "--render", "r.png"}, 2},
      {"compare missing file", {"--settings", "cam.cfg", "--compare", "none.yml", "--compare-report", "c.json"}, 1},
      {"balance above 1", {"--settings", "cam.cfg", "--balance", "1.5", "--matrices"}, 2},
      {"balance nan", {"--settings", "cam.cfg", "--balance", "nan", "--matrices"}, 2},
      {"fov scale zero", {"--settings", "cam.cfg", "--fov-scale", "0", "--undistorted", "u.png"}, 2},
      {"fov scale alone", {"--settings", "cam.cfg", "--fov-scale", "2", "--render", "r.png"}, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.rfind("quorvista: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists("f.json"));
    EXPECT_FALSE(std::filesystem::exists("r.png"));
  }
}

TEST(FitOptions, CameraComparedWithItsOwnFileIsZero) {
  // A brown4 lens, and a fisheye (whose file names its model: the comparison must read the file's
  // camera with its own lens, not as k1 k2 p1 p2).
  const struct {
    const char* name;
    std::vector<std::string> camera;
  } cases[] = {
      {"brown4", {"--settings", "cam.cfg"}},
      {"fisheye", {"--settings", "cam.cfg", "--lens-model", "fisheye:0.05,-0.01,0.002,-0.0005"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempWorkDir dir;
    dir.Write("cam.cfg",
              "0\n0.5\n0.5\n0.5\n0\n-10\n300\n310\n322\n236\n-0.2\n0.05\n0.001\n0\n640\n480\n");
    ASSERT_EQ(RunArgs(With(c.camera, {"--save-camera", "cam.yml"})).status, 0);
    const CliRun run = RunArgs(With(c.camera, {"--compare", "cam.yml", "--compare-rotation",
                                               "--compare-report", "c.json", "--lens", "c.png"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::json report = nlohmann::json::parse(qvtest::ReadFile("c.json"));
    // The file holds the intrinsics to 17 digits: the same camera, distances of a ray's rounding.
    EXPECT_LE(report["rms"].get<double>(), 1e-8);
    EXPECT_LE(report["max"].get<double>(), 1e-8);
    EXPECT_LE(report["corner_max"].get<double>(), 1e-8);
    EXPECT_EQ(report["same_size"].get<bool>(), true);
    EXPECT_LE(report["rotation_deg"].get<double>(), 1e-9);
    const cv::Mat picture = cv::imread("c.png", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(picture.type(), CV_8UC3);
  }
}

// Every lens model compared with the file the program wrote of it reads back its own model (a file
// camera once came back as brown4 with the first four coefficients, hundreds of pixels off).
TEST(FitOptions, EveryModelComparedWithItsOwnFileIsZero) {
  struct Case {
    const char* lens;
    const char* format;
  };
  const Case cases[] = {
      {"fisheye:0.01,0.002,0,0", "opencv"}, {"opencv:-0.1,0.01,0,0,0.001,0.01,0,0", "opencv"},
      {"omni:0.8,0.01,0,0,0", "kalibr"},    {"ds:-0.2,0.6", "kalibr"},
      {"eucm:0.6,1.1", "kalibr"},           {"fov:0.9", "colmap"}};
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg", kSettings);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lens);
    const std::vector<std::string> lens = {"--settings", "cam.cfg", "--lens-model", c.lens};
    std::filesystem::remove("cam.txt");
    const CliRun save =
        RunArgs(With(lens, {"--camera-format", c.format, "--save-camera", "cam.txt"}));
    ASSERT_EQ(save.status, 0) << save.err;
    const CliRun run = RunArgs(With(lens, {"--compare", "cam.txt", "--compare-report", "c.json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(qvtest::ReadFile("c.json"));
    // 17 digits in the file; Newton's method for the rays ends near 1e-10 px.
    EXPECT_LE(report["rms"].get<double>(), 1e-8);
    EXPECT_LE(report["max"].get<double>(), 1e-8);
  }
}

// A file of several cameras: refused without --compare-id, each camera compared with it.
TEST(FitOptions, CompareIdPicksTheCameraOfAFileOfSeveral) {
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg", kSettings);
  dir.Write("cameras.txt",
            "# Camera list with one line of data per camera (pixel centres at 0.5):\n"
            "1 PINHOLE 640 480 300 300 320.5 240.5\n"
            "2 PINHOLE 640 480 300 300 323.5 240.5\n");
  const CliRun none =
      RunArgs({"--settings", "cam.cfg", "--compare", "cameras.txt", "--compare-report", "0.json"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("choose one by its id"), std::string::npos) << none.err;
  EXPECT_FALSE(std::filesystem::exists("0.json"));
  const CliRun same = RunArgs({"--settings", "cam.cfg", "--compare", "cameras.txt", "--compare-id",
                               "1", "--compare-report", "1.json"});
  ASSERT_EQ(same.status, 0) << same.err;
  // The same camera: zero but for the rounding of the half-pixel shift (1e-13 px).
  EXPECT_LE(nlohmann::json::parse(qvtest::ReadFile("1.json"))["max"].get<double>(), 1e-9);
  const CliRun moved = RunArgs({"--settings", "cam.cfg", "--compare", "cameras.txt", "--compare-id",
                                "2", "--compare-report", "2.json"});
  ASSERT_EQ(moved.status, 0) << moved.err;
  // The principal point 3 px to the right: every pixel 3 px off (to rounding).
  const nlohmann::json two = nlohmann::json::parse(qvtest::ReadFile("2.json"));
  EXPECT_NEAR(two["rms"].get<double>(), 3.0, 1e-9);
  EXPECT_NEAR(two["max"].get<double>(), 3.0, 1e-9);
}

// A file whose camera has a lens model beyond the four terms is compared under that model: the
// camera with its own file is zero, and a fisheye against its saved fit shows the fit's figures.
TEST(FitOptions, FileComparedUnderItsOwnLensModel) {
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg", kSettings);
  const std::vector<std::string> lenses = {
      "opencv:-0.2,0.05,0.001,0,0.01,0.1,0.02,0.003",
      "opencv:0.1,-0.02,0,0,0.004",
      "fisheye:0.05,-0.01,0.002,0",
  };
  for (const std::string& lens : lenses) {
    SCOPED_TRACE(lens);
    const std::vector<std::string> camera = {"--settings", "cam.cfg", "--lens-model", lens};
    ASSERT_EQ(RunArgs(With(camera, {"--save-camera", "cam.yml"})).status, 0);
    const CliRun run =
        RunArgs(With(camera, {"--compare", "cam.yml", "--compare-report", "c.json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(qvtest::ReadFile("c.json"));
    // The same camera read back bit for bit: distances of a ray's rounding.
    EXPECT_LE(report["rms"].get<double>(), 1e-8);
    EXPECT_LE(report["max"].get<double>(), 1e-8);
  }

  // The fit's own measurement and the comparison walk the same grid through different code:
  // 1e-9 px leaves room for the order of the sums only (the figures are about 1e-3 px).
  ASSERT_EQ(RunArgs(With(kFisheye, {"--fit-lens", "opencv:8", "--fit-report", "fit.json",
                                    "--save-camera", "fit.yml"}))
                .status,
            0);
  const CliRun run =
      RunArgs(With(kFisheye, {"--compare", "fit.yml", "--compare-report", "c.json"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json fit = nlohmann::json::parse(qvtest::ReadFile("fit.json"));
  const nlohmann::json compared = nlohmann::json::parse(qvtest::ReadFile("c.json"));
  ASSERT_EQ(fit["misses"].get<int>(), 0);
  EXPECT_NEAR(compared["rms"].get<double>(), fit["rms"].get<double>(), 1e-9);
  EXPECT_NEAR(compared["max"].get<double>(), fit["max"].get<double>(), 1e-9);
  EXPECT_GT(compared["rms"].get<double>(), 0.0);
}

TEST(FitOptions, MatricesGainTheUndistortedViewOnlyWhenAsked) {
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg",
            "0\n0.5\n0.5\n0.5\n0\n-10\n300\n310\n322\n236\n-0.2\n0.05\n0.001\n0\n640\n480\n");
  const CliRun plain = RunArgs({"--settings", "cam.cfg", "--matrices"});
  const CliRun balanced = RunArgs({"--settings", "cam.cfg", "--balance", "0.4", "--matrices"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(balanced.status, 0) << balanced.err;
  const nlohmann::json a = nlohmann::json::parse(plain.out);
  nlohmann::json b = nlohmann::json::parse(balanced.out);
  EXPECT_FALSE(a.contains("undistorted"));
  ASSERT_TRUE(b.contains("undistorted"));
  const nlohmann::json u = b["undistorted"];
  b.erase("undistorted");
  EXPECT_EQ(a, b);
  EXPECT_EQ(u["balance"].get<double>(), 0.4);
  EXPECT_EQ(u["fov_scale"].get<double>(), 1.0);
  const cv::Matx33d K(300, 0, 322, 0, 310, 236, 0, 0, 1);
  const std::vector<double> dist = {-0.2, 0.05, 0.001, 0.0};
  const cv::Mat expected =
      cv::getOptimalNewCameraMatrix(K, dist, cv::Size(640, 480), 0.4, cv::Size(640, 480));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(u["K"][i][j].get<double>(), expected.at<double>(i, j)) << i << j;
    }
  }
}

TEST(FitOptions, UndistortedPictureOutlinesTheImageInGrey) {
  qvtest::TempWorkDir dir;
  dir.Write("cam.cfg",
            "0\n0.5\n0.5\n0.5\n0\n-10\n300\n310\n322\n236\n-0.2\n0.05\n0.001\n0\n640\n480\n");
  const CliRun run = RunArgs({"--settings", "cam.cfg", "--undistorted", "u.png", "--balance", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const cv::Mat picture = cv::imread("u.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(picture.type(), CV_8UC1);
  EXPECT_EQ(picture.cols, 640);
  EXPECT_EQ(picture.rows, 480);
  // Balance 1 keeps every pixel of the image: its border runs near the picture's edge, in grey.
  int grey = 0;
  for (int v = 0; v < picture.rows; ++v) {
    for (int u = 0; u < picture.cols; ++u) grey += picture.at<uchar>(v, u) == 150 ? 1 : 0;
  }
  EXPECT_GT(grey, 1000);
}

}  // namespace
