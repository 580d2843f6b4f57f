// Kalibr camera chains: every model pair Kalibr has, read as the file says (parameters bit for
// bit); the pairs and fields it cannot show refused with a reason that names the camera; and the
// camchain writer, whose output PyYAML (what Kalibr and OpenVINS read with) and the reader
// itself take back to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "camera_files/kalibr_file.h"
#include "more_formats_support.h"
#include "support/test_support.h"

namespace {

using qvtest::ExpectedCamera;
using qvtest::ReadCase;
using qvtest::RefusalCase;

// One camera "cam0" of the given fields.
std::string Cam(const std::string& model, const std::string& intrinsics,
                const std::string& distortion, const std::string& coeffs,
                const std::string& extra = "  resolution: [640, 480]\n") {
  std::string text = "cam0:\n";
  if (!model.empty()) text += "  camera_model: " + model + "\n";
  if (!intrinsics.empty()) text += "  intrinsics: " + intrinsics + "\n";
  if (!distortion.empty()) text += "  distortion_model: " + distortion + "\n";
  if (!coeffs.empty()) text += "  distortion_coeffs: " + coeffs + "\n";
  return text + extra;
}

// clang-format off
const ReadCase kReads[] = {
    {"two cameras, pinhole-radtan and omni-radtan", qvtest::kKalibrTwoCameras,
     {{"cam0", LensModelId::kBrown4, {-0.28340811, 0.07395907, 0.00019359, 1.76187114e-05},
       458.654, 457.296, 367.215, 248.375, 752, 480, "pinhole-radtan", false},
      {"cam1", LensModelId::kOmni, {1.32, -0.0527, 0.0213, 0.0011, -0.0007},
       790.5, 791.25, 380.75, 255.5, 752, 480, "omni-radtan", false}}},
    {"pinhole-equi", Cam("pinhole", "[190.97, 190.96, 254.93, 256.89]", "equidistant",
                         "[0.0034, 0.0007, -0.0020, 0.0002]"),
     {{"cam0", LensModelId::kFisheye, {0.0034, 0.0007, -0.0020, 0.0002},
       190.97, 190.96, 254.93, 256.89, 640, 480, "pinhole-equidistant", false}}},
    {"pinhole-fov", Cam("pinhole", "[300, 301, 320, 240]", "fov", "[0.92]"),
     {{"cam0", LensModelId::kFov, {0.92}, 300, 301, 320, 240, 640, 480, "pinhole-fov", false}}},
    {"pinhole-none", Cam("pinhole", "[300, 301, 320, 240]", "none", "[]"),
     {{"cam0", LensModelId::kBrown4, {0, 0, 0, 0}, 300, 301, 320, 240, 640, 480, "pinhole-none",
       false}}},
    {"omni-none", Cam("omni", "[0.8, 300, 301, 320, 240]", "none", "[]"),
     {{"cam0", LensModelId::kOmni, {0.8, 0, 0, 0, 0}, 300, 301, 320, 240, 640, 480, "omni-none",
       false}}},
    {"ds-none", Cam("ds", "[-0.24, 0.57, 349.75, 348.72, 365.89, 249.33]", "none", "[]"),
     {{"cam0", LensModelId::kDoubleSphere, {-0.24, 0.57}, 349.75, 348.72, 365.89, 249.33, 640, 480,
       "ds-none", false}}},
    {"eucm-none", Cam("eucm", "[0.69, 0.89, 465.3, 465.32, 730.05, 720.14]", "none", "[]"),
     {{"cam0", LensModelId::kEucm, {0.69, 0.89}, 465.3, 465.32, 730.05, 720.14, 640, 480,
       "eucm-none", false}}},
    {"a zero fifth radtan coefficient", Cam("omni", "[3.2, 1661.05, 1661.12, 524.1, 630.1]",
                                            "radtan", "[-0.067, 0.58, 0.0018, -0.001, 0.0]",
                                            "  resolution: [1088, 1280]\n"),
     {{"cam0", LensModelId::kOmni, {3.2, -0.067, 0.58, 0.0018, -0.001}, 1661.05, 1661.12, 524.1,
       630.1, 1088, 1280, "omni-radtan", false}}},
    {"no camera_model, no distortion_model", Cam("", "[300, 301, 320, 240]", "",
                                                 "[-0.1, 0.01, 0.001, 0.002]"),
     {{"cam0", LensModelId::kBrown4, {-0.1, 0.01, 0.001, 0.002}, 300, 301, 320, 240, 640, 480,
       "pinhole-radtan", true}}},
    {"no resolution, block-style lists",
     "cam0:\n  camera_model: pinhole\n  intrinsics:\n  - 300\n  - 301\n  - 320\n  - 240\n"
     "  distortion_model: none\n  distortion_coeffs: []\n",
     {{"cam0", LensModelId::kBrown4, {0, 0, 0, 0}, 300, 301, 320, 240, 0, 0, "pinhole-none",
       false}}},
    {"cameras in the order of their number, a top-level extra key",
     "cam10:\n  camera_model: pinhole\n  intrinsics: [310, 310, 320, 240]\n"
     "  distortion_model: none\n  distortion_coeffs: []\n"
     "T_imu_body: [1, 0, 0, 0]\n"
     "cam2:\n  camera_model: pinhole\n  intrinsics: [300, 300, 320, 240]\n"
     "  distortion_model: none\n  distortion_coeffs: []\n",
     {{"cam2", LensModelId::kBrown4, {0, 0, 0, 0}, 300, 300, 320, 240, 0, 0, "pinhole-none", false},
      {"cam10", LensModelId::kBrown4, {0, 0, 0, 0}, 310, 310, 320, 240, 0, 0, "pinhole-none",
       false}}},
    {"%YAML 1.2 directive and comments",
     "%YAML 1.2\n---\n# Kalibr\ncam0:  # left\n  camera_model: pinhole  # model\n"
     "  intrinsics: [300, 301, 320, 240] #fu, fv, cu, cv\n  distortion_model: radtan\n"
     "  distortion_coeffs: [0.1,0.01,0.001,0.002]\n  resolution: [640, 480]\n",
     {{"cam0", LensModelId::kBrown4, {0.1, 0.01, 0.001, 0.002}, 300, 301, 320, 240, 640, 480,
       "pinhole-radtan", false}}},
};
// clang-format on

TEST(KalibrFile, ReadsEveryModelAsTheFileSays) {
  qvtest::ExpectReads(qvtest::Reader::kKalibr, kReads);
}

std::string ManyCameras(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "cam" + std::to_string(i) + ":\n  camera_model: pinhole\n" +
            "  intrinsics: [300, 300, 320, 240]\n  distortion_model: none\n";
  }
  return text;
}

// clang-format off
const RefusalCase kRefusals[] = {
    {"a model Kalibr has that the program has not",
     Cam("pinhole", "[300, 301, 320, 240]", "radtan8", "[0, 0, 0, 0]"),
     "camera 'cam0': its distortion_model 'radtan8' is not one the program has"},
    {"an unknown camera model", Cam("unified", "[300, 301, 320, 240]", "none", "[]"),
     "camera 'cam0': its camera_model 'unified' is not one the program has"},
    {"a pair Kalibr does not have", Cam("ds", "[0.1, 0.6, 300, 301, 320, 240]", "radtan",
                                        "[0, 0, 0, 0]"),
     "its model ds-radtan is not one of Kalibr's"},
    {"too few intrinsics", Cam("omni", "[300, 301, 320, 240]", "radtan", "[0, 0, 0, 0]"),
     "its intrinsics hold 4 values, not 5 (omni: xi, fu, fv, pu, pv)"},
    {"too many coefficients", Cam("pinhole", "[300, 301, 320, 240]", "equidistant",
                                  "[0.1, 0.01, 0.001, 0.002, 0.3]"),
     "its distortion_coeffs hold 5 values, not 4 (equidistant: k1, k2, k3, k4)"},
    {"a fifth radtan coefficient that is not 0", Cam("pinhole", "[300, 301, 320, 240]", "radtan",
                                                     "[0.1, 0.01, 0.001, 0.002, 0.3]"),
     "its distortion_coeffs hold 5 values, not 4"},
    {"coefficients for none", Cam("eucm", "[0.6, 1.1, 300, 301, 320, 240]", "none", "[0.1]"),
     "its distortion_coeffs hold 1 values, not 0 (none)"},
    {"no coefficients for radtan", Cam("pinhole", "[300, 301, 320, 240]", "radtan", ""),
     "it has no distortion_coeffs"},
    {"no intrinsics", Cam("pinhole", "", "none", "[]"), "it has no intrinsics"},
    {"a focal length of 0", Cam("pinhole", "[0, 301, 320, 240]", "none", "[]"),
     "its focal length fx is 0, not a finite number other than 0"},
    {"a focal length that is not finite", Cam("pinhole", "[300, .nan, 320, 240]", "none", "[]"),
     "its focal length fy is nan"},
    {"a value that is not a number", Cam("pinhole", "[300, 301, abc, 240]", "none", "[]"),
     "its intrinsics holds a value that is not a number ('abc')"},
    {"intrinsics that are not a list", Cam("pinhole", "300", "none", "[]"),
     "its intrinsics is not a list of numbers"},
    {"a parameter out of its model's range", Cam("ds", "[0.1, 1.5, 300, 301, 320, 240]", "none",
                                                 "[]"),
     "the lens model ds's alpha"},
    {"a resolution of one value", Cam("pinhole", "[300, 301, 320, 240]", "none", "[]",
                                      "  resolution: [640]\n"),
     "its resolution holds 1 values, not 2 (width, height)"},
    {"a resolution that is not whole", Cam("pinhole", "[300, 301, 320, 240]", "none", "[]",
                                           "  resolution: [640.5, 480]\n"),
     "its resolution [640.5, 480] is not an image size in whole pixels"},
    {"a camera that is not a map", "cam0: [1, 2]\ncam1:\n  camera_model: pinhole\n",
     "camera 'cam0': it is not a map of fields"},
    {"more than 64 cameras", ManyCameras(65), "more than 64 cameras"},
    {"a name in a control character", "\"cam0\":\n  camera_model: \"pin\\x01hole\"\n"
     "  intrinsics: [300, 301, 320, 240]\n", "camera_model 'pin?hole'"},
};
// clang-format on

TEST(KalibrFile, RefusesWhatItCannotShowInOneLine) {
  qvtest::ExpectRefusals(qvtest::Reader::kKalibr, kRefusals);
}

TEST(KalibrFile, SixtyFourCamerasAreRead) {
  YAML::Node root;
  ASSERT_TRUE(qvtest::ParseYaml(ManyCameras(64), root));
  std::vector<FileCamera> cameras;
  std::string reason;
  ASSERT_EQ(ReadKalibrCameras(root, cameras, reason), FileVerdict::kRead) << reason;
  ASSERT_EQ(cameras.size(), 64u);
  EXPECT_EQ(cameras[63].id, "cam63");
}

// --- The writer ----------------------------------------------------------------------------------

FileCamera Camera(LensModelId model, std::vector<double> params, double fx, int width, int height) {
  FileCamera camera;
  camera.model = model;
  camera.count = static_cast<int>(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) camera.params[i] = params[i];
  camera.fx = fx;
  camera.fy = fx * (1.0 + 1e-16 * 3);
  camera.cx = 1.0 / 3.0 * 960.0;
  camera.cy = -0.0;
  camera.width = width;
  camera.height = height;
  return camera;
}

// Values whose text is awkward: exactly whole (300), a bare exponent in %.17g (1e-05), -0, the
// smallest subnormal, the largest double, a third.
const std::vector<FileCamera> kWritten = {
    Camera(LensModelId::kBrown4, {-0.0, 1e-05, 4.9406564584124654e-324, 1.0 / 3.0}, 300.0, 640,
           480),
    Camera(LensModelId::kOpenCV, {0.1, -0.25, 1e-300, 2e-05}, 1e-05, 1920, 1080),
    Camera(LensModelId::kFisheye, {0.0034823894022493434, 0.0007150348452162257, -1e-17, 2.0},
           190.97847715128717, 512, 512),
    Camera(LensModelId::kOmni, {2.1202468, -0.098948897, 0.45172454, 0.0002173865, -0.0},
           1867.917308, 0, 0),
    Camera(LensModelId::kDoubleSphere, {-0.24095739421788720, 0.56699689916304400}, 349.756, 752,
           480),
    Camera(LensModelId::kEucm, {1.0, 1.7976931348623157e308}, 465.3, 1472, 1440),
    Camera(LensModelId::kFov, {0.0}, 280.0, 640, 480),
};

void ExpectSameBits(const FileCamera& back, const FileCamera& written, const std::string& what) {
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  EXPECT_TRUE(same(back.fx, written.fx)) << what << " fx";
  EXPECT_TRUE(same(back.fy, written.fy)) << what << " fy";
  EXPECT_TRUE(same(back.cx, written.cx)) << what << " cx";
  EXPECT_TRUE(same(back.cy, written.cy)) << what << " cy";
  EXPECT_EQ(back.count, written.count) << what;
  for (int i = 0; i < written.count; ++i) {
    EXPECT_TRUE(same(back.params[i], written.params[i])) << what << " params[" << i << "]";
  }
  EXPECT_EQ(back.width, written.width) << what;
  EXPECT_EQ(back.height, written.height) << what;
}

TEST(KalibrCamchainWriter, ReadsBackToTheSameBits) {
  for (const FileCamera& written : kWritten) {
    const std::string name = LensModelInfoOf(written.model).name;
    SCOPED_TRACE(name);
    ASSERT_TRUE(KalibrCanHold(written.model, written.count));
    const std::string text = FormatKalibrCamchain(written);
    YAML::Node root;
    ASSERT_TRUE(qvtest::ParseYaml(text, root)) << text;
    std::vector<FileCamera> cameras;
    std::string reason;
    ASSERT_EQ(ReadKalibrCameras(root, cameras, reason), FileVerdict::kRead) << reason << "\n"
                                                                            << text;
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].id, "cam0");
    // opencv with four terms is Kalibr's radtan, which reads as brown4.
    const LensModelId model =
        written.model == LensModelId::kOpenCV ? LensModelId::kBrown4 : written.model;
    EXPECT_EQ(cameras[0].model, model);
    ExpectSameBits(cameras[0], written, text);
  }
}

TEST(KalibrCamchainWriter, WritesOnlyWhatKalibrHolds) {
  struct Case {
    LensModelId model;
    int count;
    bool holds;
  };
  const Case cases[] = {
      {LensModelId::kBrown4, 4, true},   {LensModelId::kOpenCV, 4, true},
      {LensModelId::kOpenCV, 5, false},  {LensModelId::kOpenCV, 8, false},
      {LensModelId::kOpenCV, 14, false}, {LensModelId::kFisheye, 4, true},
      {LensModelId::kOmni, 5, true},     {LensModelId::kDoubleSphere, 2, true},
      {LensModelId::kEucm, 2, true},     {LensModelId::kFov, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(LensModelInfoOf(c.model).name) + " " + std::to_string(c.count));
    EXPECT_EQ(KalibrCanHold(c.model, c.count), c.holds);
    FileCamera camera;
    camera.model = c.model;
    camera.count = c.count;
    camera.fx = camera.fy = 300;
    EXPECT_EQ(FormatKalibrCamchain(camera).empty(), !c.holds);
  }
}

// PyYAML, which Kalibr and OpenVINS load camchains with, reads every number as a float with the
// same bits (as Python's float.hex prints them), and the layout as Kalibr's.
TEST(KalibrCamchainWriter, PyYamlReadsTheSameFloats) {
  qvtest::TempWorkDir dir;
  const char* script = R"(import sys, yaml
for path in sys.argv[1:]:
    cam = yaml.safe_load(open(path))['cam0']
    values = cam['intrinsics'] + cam['distortion_coeffs']
    assert all(isinstance(v, float) for v in values), values
    print(cam['camera_model'], cam['distortion_model'], ' '.join(v.hex() for v in values),
          ' '.join(str(v) for v in cam.get('resolution', [])))
)";
  dir.Write("read.py", script);
  std::string command = "python3 read.py";
  for (std::size_t i = 0; i < kWritten.size(); ++i) {
    dir.Write("cam" + std::to_string(i) + ".yaml", FormatKalibrCamchain(kWritten[i]));
    command += " cam" + std::to_string(i) + ".yaml";
  }
  command += " > out.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream out(dir.path() + "/out.txt");
  std::string line;
  for (const FileCamera& written : kWritten) {
    const std::string name = LensModelInfoOf(written.model).name;
    ASSERT_TRUE(std::getline(out, line)) << name;
    std::istringstream words(line);
    std::string projection, distortion;
    words >> projection >> distortion;
    // The file's values in Kalibr's order: the model's own before fu, the distortion after pv.
    std::vector<double> expected;
    int before = 0;
    if (written.model == LensModelId::kOmni) before = 1;
    if (written.model == LensModelId::kDoubleSphere || written.model == LensModelId::kEucm) {
      before = 2;
    }
    for (int i = 0; i < before; ++i) expected.push_back(written.params[i]);
    for (double v : {written.fx, written.fy, written.cx, written.cy}) expected.push_back(v);
    for (int i = before; i < written.count; ++i) expected.push_back(written.params[i]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string hex;
      ASSERT_TRUE(words >> hex) << name << " value " << i;
      const double read = std::strtod(hex.c_str(), nullptr);
      EXPECT_EQ(std::memcmp(&read, &expected[i], sizeof read), 0)
          << name << " value " << i << ": " << hex;
    }
    int width = 0, height = 0;
    if (written.width > 0) {
      ASSERT_TRUE(words >> width >> height) << line;
    }
    EXPECT_EQ(width, written.width) << name;
    EXPECT_EQ(height, written.height) << name;
  }
}

}  // namespace
