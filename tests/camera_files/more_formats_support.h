#pragma once
// Small files in the layouts of Kalibr, Basalt, ORB-SLAM3, camodocal (VINS) and
// instant-ngp / nerfstudio, written here after each tool's own files, and the parsers the program
// hands them to: yaml-cpp for Kalibr, cv::FileStorage for ORB-SLAM3 and camodocal, nlohmann JSON
// for Basalt and transforms.json.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "camera_files/basalt_file.h"
#include "camera_files/file_camera.h"
#include "camera_files/kalibr_file.h"
#include "camera_files/ngp_file.h"
#include "camera_files/orbslam3_file.h"
#include "camera_files/vins_file.h"

namespace qvtest {

// A Kalibr camchain-imucam of two cameras, as kalibr_calibrate_imu_camera writes it.
constexpr const char* kKalibrTwoCameras = R"(cam0:
  T_cam_imu:
  - [0.0148655429818, -0.999880929698, 0.00414029679422, -0.0216401454975]
  - [0.999557249008, 0.0149672133247, 0.025715529948, -0.064676986768]
  - [-0.0257744366974, 0.00375618835797, 0.999660727178, 0.00981073058949]
  - [0.0, 0.0, 0.0, 1.0]
  cam_overlaps: [1]
  camera_model: pinhole
  distortion_coeffs: [-0.28340811, 0.07395907, 0.00019359, 1.76187114e-05]
  distortion_model: radtan
  intrinsics: [458.654, 457.296, 367.215, 248.375]
  resolution: [752, 480]
  rostopic: /cam0/image_raw
  timeshift_cam_imu: 0.0
cam1:
  T_cn_cnm1:
  - [0.999997256477, 0.002312067192, 0.000376008102, -0.110073808127]
  - [-0.002317135723, 0.999898048506, 0.014089835846, 0.000399121547]
  - [-0.000343393121, -0.014090668452, 0.999900662638, -0.000853702503]
  - [0.0, 0.0, 0.0, 1.0]
  camera_model: omni
  distortion_coeffs: [-0.0527, 0.0213, 0.0011, -0.0007]
  distortion_model: radtan
  intrinsics: [1.32, 790.5, 791.25, 380.75, 255.5]
  resolution: [752, 480]
  rostopic: /cam1/image_raw
)";

// A Basalt calibration.json of two cameras (cereal archive rooted at value0).
constexpr const char* kBasaltTwoCameras = R"({
    "value0": {
        "T_imu_cam": [
            {"px": -0.0216, "py": -0.0647, "pz": 0.0098, "qx": -0.0077, "qy": 0.0105,
             "qz": 0.7018, "qw": 0.7123},
            {"px": -0.0198, "py": 0.0453, "pz": 0.0078, "qx": -0.0025, "qy": 0.0171,
             "qz": 0.7011, "qw": 0.7128}
        ],
        "intrinsics": [
            {"camera_type": "ds",
             "intrinsics": {"fx": 349.7560023050409, "fy": 348.72454229977037,
                            "cx": 365.89440762590149, "cy": 249.32995565708704,
                            "xi": -0.2409573942178872, "alpha": 0.566996899163044}},
            {"camera_type": "kb4",
             "intrinsics": {"fx": 418.5, "fy": 418.875, "cx": 469.25, "cy": 479.625,
                            "k1": 0.1977, "k2": 0.0177, "k3": -0.1942, "k4": 0.077}}
        ],
        "resolution": [[752, 480], [960, 960]],
        "vignette": [],
        "calib_accel_bias": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
        "imu_update_rate": 200.0
    }
}
)";

// ORB-SLAM3 settings of a stereo pair of KannalaBrandt8 cameras (File.version "1.0").
constexpr const char* kOrbSlam3Stereo = R"(%YAML:1.0

File.version: "1.0"

Camera.type: "KannalaBrandt8"

# Left Camera calibration and distortion parameters (OpenCV)
Camera1.fx: 190.97847715128717
Camera1.fy: 190.9733070521226
Camera1.cx: 254.93170605935475
Camera1.cy: 256.8974428996504

Camera1.k1: 0.0034823894022493434
Camera1.k2: 0.0007150348452162257
Camera1.k3: -0.0020532361418706202
Camera1.k4: 0.00020293673591811182

Camera2.fx: 190.44236969414825
Camera2.fy: 190.4344384721956
Camera2.cx: 252.59949716835982
Camera2.cy: 254.91723064636983

Camera2.k1: 0.0034003170790442797
Camera2.k2: 0.001766278153469831
Camera2.k3: -0.00266312569781606
Camera2.k4: 0.0003299517423931039

Stereo.T_c1_c2: !!opencv-matrix
  rows: 4
  cols: 4
  dt: f
  data: [0.999997,-0.00231207,-0.00034339,0.101079,
         0.00231714,0.999898,0.0140907,0.00197212,
         0.00037601,-0.0140898,0.999901,-0.00104851,
         0,0,0,1.000000000000]

Camera.width: 512
Camera.height: 512
Camera.fps: 20
Camera.RGB: 1
ORBextractor.nFeatures: 1000
)";

// A camodocal camera file of VINS-Fusion, MEI model.
constexpr const char* kVinsMei = R"(%YAML:1.0
---
model_type: MEI
camera_name: cam0
image_width: 752
image_height: 480
mirror_parameters:
   xi: 1.8313355285286337e+00
distortion_parameters:
   k1: -1.1757726639872075e-01
   k2: 1.5491281051140213e-01
   p1: -8.1237172954550494e-04
   p2: 6.7297684030310243e-04
projection_parameters:
   gamma1: 1.2387619122017772e+03
   gamma2: 1.2315886210259278e+03
   u0: 3.6119856633263799e+02
   v0: 2.4827644773395667e+02
)";

// An instant-ngp transforms.json with the camera at the top level.
constexpr const char* kNgpTopLevel = R"({
  "camera_angle_x": 0.7481849417937728,
  "camera_angle_y": 1.2193576119562444,
  "fl_x": 1375.52,
  "fl_y": 1374.49,
  "k1": 0.0578421,
  "k2": -0.0805099,
  "p1": -0.000980296,
  "p2": 0.00015575,
  "cx": 554.558,
  "cy": 965.268,
  "w": 1080.0,
  "h": 1920.0,
  "aabb_scale": 4,
  "frames": [
    {"file_path": "./images/0001.jpg", "sharpness": 31.75,
     "transform_matrix": [[-0.98, 0.05, -0.19, -0.96], [-0.19, 0.04, 0.98, 3.81],
                          [0.06, 0.99, 0.03, 0.28], [0.0, 0.0, 0.0, 1.0]]}
  ]
})";

// An OpenCV calibration file, as OpenCV's calibration sample writes it.
constexpr const char* kOpenCVCalibration = R"(%YAML:1.0
---
calibration_time: "Mon 01 Jan 2024 10:00:00 AM UTC"
image_width: 640
image_height: 480
flags: 0
camera_matrix: !!opencv-matrix
   rows: 3
   cols: 3
   dt: d
   data: [ 520.5, 0., 320.25, 0., 521.75, 240.5, 0., 0., 1. ]
distortion_coefficients: !!opencv-matrix
   rows: 5
   cols: 1
   dt: d
   data: [ -0.25, 0.1, 0.001, -0.002, 0.01 ]
avg_reprojection_error: 0.25
)";

// A ROS camera_info file.
constexpr const char* kRosCameraInfo = R"(image_width: 640
image_height: 480
camera_name: narrow_stereo
camera_matrix:
  rows: 3
  cols: 3
  data: [520.5, 0, 320.25, 0, 521.75, 240.5, 0, 0, 1]
distortion_model: plumb_bob
distortion_coefficients:
  rows: 1
  cols: 5
  data: [-0.25, 0.1, 0.001, -0.002, 0.01]
)";

// The parsers, as the program runs them. Each returns false when its parser rejects the text.
inline bool ParseYaml(const std::string& text, YAML::Node& root) {
  try {
    root = YAML::Load(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A FileStorage kept open while its root is read.
struct Storage {
  cv::FileStorage fs;
  cv::FileNode root() const { return fs.root(); }
};

inline bool ParseStorage(const std::string& text, Storage& storage) {
  try {
    return storage.fs.open(text, cv::FileStorage::READ | cv::FileStorage::MEMORY) &&
           storage.fs.isOpened();
  } catch (const std::exception&) {
    return false;
  }
}

inline bool ParseJson(const std::string& text, nlohmann::json& root) {
  try {
    root = nlohmann::json::parse(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// What a camera read from a file should hold.
struct ExpectedCamera {
  std::string id;
  LensModelId model;
  std::vector<double> params;
  double fx, fy, cx, cy;
  int width, height;
  std::string fileModel;
  bool modelAssumed;
};

// Whether camera holds exactly what expected says (every double bit for bit: the reader copies
// the file's numbers, which the parser rounds once, as the compiler rounds the same literal).
inline ::testing::AssertionResult Holds(const FileCamera& camera, const ExpectedCamera& e) {
  auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
  std::string wrong;
  if (camera.id != e.id) wrong += " id '" + camera.id + "'";
  if (camera.model != e.model) wrong += " model " + std::to_string(static_cast<int>(camera.model));
  if (camera.count != static_cast<int>(e.params.size())) {
    wrong += " count " + std::to_string(camera.count);
  }
  for (std::size_t i = 0; i < e.params.size() && i < kMaxLensParameters; ++i) {
    if (!same(camera.params[i], e.params[i])) {
      wrong += " params[" + std::to_string(i) + "] " + std::to_string(camera.params[i]);
    }
  }
  for (std::size_t i = e.params.size(); i < kMaxLensParameters; ++i) {
    if (camera.params[i] != 0.0) wrong += " params[" + std::to_string(i) + "] not 0";
  }
  if (!same(camera.fx, e.fx) || !same(camera.fy, e.fy) || !same(camera.cx, e.cx) ||
      !same(camera.cy, e.cy)) {
    char text[160];
    std::snprintf(text, sizeof text, " f %.17g %.17g c %.17g %.17g", camera.fx, camera.fy,
                  camera.cx, camera.cy);
    wrong += text;
  }
  if (camera.width != e.width || camera.height != e.height) {
    wrong += " size " + std::to_string(camera.width) + "x" + std::to_string(camera.height);
  }
  if (camera.fileModel != e.fileModel) wrong += " fileModel '" + camera.fileModel + "'";
  if (camera.modelAssumed != e.modelAssumed) wrong += " modelAssumed";
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs in" << wrong;
}

// A camera that no reader writes, to see that a refusal leaves the list as it was.
inline std::vector<FileCamera> Untouched() {
  FileCamera sentinel;
  sentinel.id = "untouched";
  return {sentinel};
}

inline bool IsUntouched(const std::vector<FileCamera>& cameras) {
  return cameras.size() == 1 && cameras[0].id == "untouched";
}

enum class Reader { kKalibr, kBasalt, kOrbSlam3, kVins, kNgp };

inline const char* NameOf(Reader reader) {
  switch (reader) {
    case Reader::kKalibr:
      return "Kalibr";
    case Reader::kBasalt:
      return "Basalt";
    case Reader::kOrbSlam3:
      return "ORB-SLAM3";
    case Reader::kVins:
      return "VINS";
    case Reader::kNgp:
      return "instant-ngp";
  }
  return "";
}

// Runs reader on text through the parser the program gives it; false when that parser rejects
// the text (the reader is then never asked).
inline bool RunReader(Reader reader, const std::string& text, std::vector<FileCamera>& cameras,
                      std::string& reason, FileVerdict& verdict) {
  switch (reader) {
    case Reader::kKalibr: {
      YAML::Node root;
      if (!ParseYaml(text, root)) return false;
      verdict = ReadKalibrCameras(root, cameras, reason);
      return true;
    }
    case Reader::kBasalt:
    case Reader::kNgp: {
      nlohmann::json root;
      if (!ParseJson(text, root)) return false;
      verdict = reader == Reader::kBasalt ? ReadBasaltCameras(root, cameras, reason)
                                          : ReadNgpCameras(root, cameras, reason);
      return true;
    }
    case Reader::kOrbSlam3:
    case Reader::kVins: {
      Storage storage;
      if (!ParseStorage(text, storage)) return false;
      verdict = reader == Reader::kOrbSlam3 ? ReadOrbSlam3Cameras(storage.root(), cameras, reason)
                                            : ReadVinsCameras(storage.root(), cameras, reason);
      return true;
    }
  }
  return false;
}

// A table of files a reader reads, with the cameras each gives.
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<ExpectedCamera> cameras;
};

// A table of files a reader refuses, with a piece of the one-line reason each gets.
struct RefusalCase {
  const char* name;
  std::string text;
  const char* says;
};

// Every file of cases, parsed as the program parses it, is read by reader into its cameras.
template <typename Cases>
void ExpectReads(Reader reader, const Cases& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(NameOf(reader)) + ": " + c.name);
    std::vector<FileCamera> cameras;
    std::string reason;
    FileVerdict verdict = FileVerdict::kRefused;
    ASSERT_TRUE(RunReader(reader, c.text, cameras, reason, verdict)) << "the parser rejects it";
    ASSERT_EQ(verdict, FileVerdict::kRead) << reason;
    ASSERT_EQ(cameras.size(), c.cameras.size());
    for (std::size_t i = 0; i < cameras.size(); ++i) {
      EXPECT_TRUE(Holds(cameras[i], c.cameras[i])) << "camera " << i;
    }
  }
}

// Every file of cases is refused by reader with a one-line reason that says what it should,
// and the list of cameras is left as it was.
template <typename Cases>
void ExpectRefusals(Reader reader, const Cases& cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(std::string(NameOf(reader)) + ": " + c.name);
    std::vector<FileCamera> cameras = Untouched();
    std::string reason;
    FileVerdict verdict = FileVerdict::kRead;
    ASSERT_TRUE(RunReader(reader, c.text, cameras, reason, verdict)) << "the parser rejects it";
    EXPECT_EQ(verdict, FileVerdict::kRefused);
    EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_TRUE(IsUntouched(cameras));
  }
}

}  // namespace qvtest
