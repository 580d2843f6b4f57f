// --lens-model and --rays: the model reaches the picture of --render exactly as the library draws
// it (and a fisheye inside the box draws what lies behind the camera plane), --rays prints each
// grid pixel's ray with the equidistant fisheye's own angle r / f (an oracle independent of the
// code: theta = r / f for all k zero), --points leaves u and v empty outside the domain, and a
// wrong name, count or value is a usage error naming the model's parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "cli/command_line.h"
#include "geometry/lens_projection.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/image_support.h"
#include "support/test_support.h"
#include "viewer/viewer.h"

namespace {

using qvtest::CliRun;
using qvtest::RunArgs;

// The box with the camera inside it (the settings file's sixteen numbers in order).
constexpr const char* kInsideBox =
    "2\n0.5\n0.5\n0.5\n0\n-10\n200\n200\n320\n240\n0\n0\n0\n0\n640\n480\n";

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = line.find(',', start);
      fields.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

TEST(LensModelOptions, FisheyeInsideTheBoxDrawsBehindTheCameraPlane) {
  qvtest::TempWorkDir dir;
  dir.Write("inside.cfg", kInsideBox);
  const CliRun run =
      RunArgs({"--settings", "inside.cfg", "--lens-model", "fisheye:0,0,0,0", "--render", "f.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  ViewerState state;
  state.m_objectType = OBJECT_BOX;
  state.m_camX = state.m_camY = state.m_camZ = 0.5;
  state.m_tilt = -10;
  state.m_fx = state.m_fy = 200;
  ConfigureViewer(state);
  const double k[4] = {0, 0, 0, 0};
  ApplyLensModel(state, LensModelId::kFisheye, 4, k);
  ASSERT_TRUE(Refresh(state, nullptr, nullptr));
  const cv::Mat written = cv::imread(dir.path() + "/f.png", cv::IMREAD_UNCHANGED);
  EXPECT_TRUE(qvtest::SameImage(written, state.m_image));
  // Lit pixels whose rays point behind the camera plane: the walls beyond 90 degrees.
  int behind = 0;
  for (int v = 0; v < written.rows; ++v) {
    for (int u = 0; u < written.cols; ++u) {
      if (written.at<unsigned char>(v, u) == 0) continue;
      Point3D ray;
      if (RayOfPixel(state.m_camera, u, v, ray) && ray.z < 0.0) ++behind;
    }
  }
  EXPECT_GT(behind, 40);
}

TEST(LensModelOptions, RaysOfTheEquidistantFisheye) {
  qvtest::TempWorkDir dir;
  dir.Write("inside.cfg", kInsideBox);
  const CliRun run = RunArgs({"--settings", "inside.cfg", "--lens-model", "fisheye:0,0,0,0",
                              "--rays", "--table-step", "40"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = CsvRows(run.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"u", "v", "x", "y", "z", "angle", "valid"}));
  // u = 0, 40, ..., 600, 639 and v = 0, 40, ..., 440, 479.
  ASSERT_EQ(rows.size(), 1u + 17u * 13u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 7u);
    ASSERT_EQ(rows[i][6], "1") << "every pixel of this lens has a ray";
    const double u = std::stod(rows[i][0]), v = std::stod(rows[i][1]);
    const double theta = std::hypot(u - 320, v - 240) / 200;  // radians
    // 1e-9 degrees: the ray is exact to about 1e-12 px, 1e-14 rad at f = 200.
    EXPECT_NEAR(std::stod(rows[i][5]), theta * 180 / kPi, 1e-9) << u << "," << v;
    EXPECT_NEAR(std::stod(rows[i][4]), std::cos(theta), 1e-12) << u << "," << v;
  }
  // A lens whose domain ends inside the image: the pixels beyond have no ray, and empty fields.
  const CliRun folded = RunArgs({"--settings", "inside.cfg", "--lens-model", "fisheye:-0.1,0,0,0",
                                 "--rays", "--table-step", "40"});
  ASSERT_EQ(folded.status, 0) << folded.err;
  int none = 0;
  for (const auto& row : CsvRows(folded.out)) {
    if (row.back() != "0") continue;
    ++none;
    EXPECT_EQ(row, (std::vector<std::string>{row[0], row[1], "", "", "", "", "0"}));
  }
  EXPECT_GT(none, 0);
}

TEST(LensModelOptions, PointsOutsideTheDomainHaveNoPixel) {
  qvtest::TempWorkDir dir;
  dir.Write("inside.cfg", kInsideBox);
  for (const char* model : {"opencv:0,0,0,0,0", "fisheye:0,0,0,0"}) {
    const CliRun run = RunArgs({"--settings", "inside.cfg", "--lens-model", model, "--points"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = CsvRows(run.out);
    ASSERT_EQ(rows.size(), 9u);  // the header and the box's eight corners
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const bool behind = std::stod(rows[i][4]) < 0;  // the depth
      const bool empty = rows[i][5].empty() && rows[i][6].empty();
      // The pinhole-based model has no pixel behind the camera plane; the fisheye (domain 180
      // degrees) has one for every corner.
      EXPECT_EQ(empty, std::string(model).rfind("opencv", 0) == 0 && behind) << model << " " << i;
    }
  }
}

TEST(LensModelOptions, RefusedValuesAreUsageErrors) {
  struct Bad {
    const char* value;
    const char* says;
  };
  const Bad bad[] = {
      {"fish:0,0,0,0", "NAME one of brown4, opencv, fisheye, omni, ds, eucm or fov"},
      {"fisheye:0,0,0", "takes k1 k2 k3 k4 (3 values given)"},
      {"fisheye", "takes k1 k2 k3 k4 (0 values given)"},
      {"fisheye:0,0,x,0", "needs k1 k2 k3 k4 as numbers"},
      {"fisheye:0,,0,0", "needs k1 k2 k3 k4 as numbers"},
      {"ds:-0.2,1.5", "alpha must be in [0, 1]"},
      {"omni:-1,0,0,0,0", "xi must be at least 0"},
      {"opencv:0,0,0,0,0,0", "k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]]"},
      {"fov:nan", "w is not a finite number"},
  };
  for (const Bad& b : bad) {
    const CliRun run = RunArgs({"--lens-model", b.value, "--render", "x.png"});
    EXPECT_EQ(run.status, 2) << b.value;
    EXPECT_NE(run.err.find(b.says), std::string::npos) << b.value << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

}  // namespace
