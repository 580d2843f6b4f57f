// What the five readers share: each reader leaves the other formats' files (and OpenCV and ROS
// calibration files) to the next reader, and a camera read from each format projects where the
// owning tool's formula puts the point, computed from the file's own numbers by an independent
// implementation: cv::projectPoints, cv::fisheye::projectPoints (below 90 degrees),
// cv::omnidir::projectPoints, and the double sphere and extended unified formulas as Basalt and
// Kalibr write them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/ccalib/omnidir.hpp>

#include "camera_files/basalt_file.h"
#include "camera_files/camera_file.h"
#include "camera_files/kalibr_file.h"
#include "camera_files/ngp_file.h"
#include "camera_files/orbslam3_file.h"
#include "camera_files/vins_file.h"
#include "geometry/lens_projection.h"
#include "more_formats_support.h"

namespace {

using qvtest::NameOf;
using qvtest::Reader;
using qvtest::RunReader;

constexpr double kPi = 3.14159265358979323846;

struct Fixture {
  const char* name;
  const char* text;
  bool hasReader;
  Reader owner;
};

const Fixture kFixtures[] = {
    {"Kalibr", qvtest::kKalibrTwoCameras, true, Reader::kKalibr},
    {"Basalt", qvtest::kBasaltTwoCameras, true, Reader::kBasalt},
    {"ORB-SLAM3", qvtest::kOrbSlam3Stereo, true, Reader::kOrbSlam3},
    {"VINS", qvtest::kVinsMei, true, Reader::kVins},
    {"instant-ngp", qvtest::kNgpTopLevel, true, Reader::kNgp},
    {"OpenCV calibration", qvtest::kOpenCVCalibration, false, Reader::kKalibr},
    {"ROS camera_info", qvtest::kRosCameraInfo, false, Reader::kKalibr},
};

const Reader kReaders[] = {Reader::kKalibr, Reader::kBasalt, Reader::kOrbSlam3, Reader::kVins,
                           Reader::kNgp};

TEST(CameraFileFormats, EachReaderTakesOnlyItsOwnFiles) {
  int asked = 0;
  for (const Fixture& fixture : kFixtures) {
    for (Reader reader : kReaders) {
      SCOPED_TRACE(std::string(NameOf(reader)) + " reading the " + fixture.name + " file");
      std::vector<FileCamera> cameras = qvtest::Untouched();
      std::string reason;
      FileVerdict verdict = FileVerdict::kRefused;
      const bool own = fixture.hasReader && fixture.owner == reader;
      if (!RunReader(reader, fixture.text, cameras, reason, verdict)) {
        EXPECT_FALSE(own) << "its own parser rejects it";
        continue;
      }
      ++asked;
      if (own) {
        EXPECT_EQ(verdict, FileVerdict::kRead) << reason;
        EXPECT_GE(cameras.size(), 1u);
      } else {
        EXPECT_EQ(verdict, FileVerdict::kNotThisFormat) << reason;
        EXPECT_TRUE(qvtest::IsUntouched(cameras));
      }
    }
  }
  // yaml-cpp takes the JSON files and the YAML without an OpenCV directive, FileStorage the JSON
  // files and its own, nlohmann only JSON: 21 of the 35 pairs are asked.
  EXPECT_GE(asked, 21);
}

// The one place that reads a file recognises each format by its content and hands it to its
// reader: the same files, written to disk under a name that says nothing of their format.
TEST(CameraFileFormats, TheFileReaderHandsEachFormatToItsReader) {
  struct Case {
    std::string text;
    const char* format;
    std::size_t cameras;
    LensModelId first;
  };
  const Case cases[] = {
      {qvtest::kKalibrTwoCameras, "Kalibr camchain", 2, LensModelId::kBrown4},
      // OpenVINS's copies start with OpenCV's header line, which yaml-cpp does not take.
      {std::string("%YAML:1.0 # the file type\n\n") + qvtest::kKalibrTwoCameras, "Kalibr camchain",
       2, LensModelId::kBrown4},
      {qvtest::kBasaltTwoCameras, "Basalt calibration", 2, LensModelId::kDoubleSphere},
      {qvtest::kOrbSlam3Stereo, "ORB-SLAM3 settings", 2, LensModelId::kFisheye},
      {qvtest::kVinsMei, "VINS camera", 1, LensModelId::kOmni},
      {qvtest::kNgpTopLevel, "instant-ngp transforms", 1, LensModelId::kBrown4},
      {qvtest::kOpenCVCalibration, "OpenCV", 1, LensModelId::kOpenCV},
      {qvtest::kRosCameraInfo, "ROS camera_info", 1, LensModelId::kOpenCV},
  };
  char folder[] = "/tmp/qv_formats_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/camera";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(c.text.c_str(), file);
    std::fclose(file);
    std::vector<FileCamera> cameras;
    std::string format, reason;
    ASSERT_TRUE(ReadCameraFile(path, cameras, format, reason)) << reason;
    EXPECT_EQ(format, c.format);
    ASSERT_EQ(cameras.size(), c.cameras);
    EXPECT_EQ(cameras[0].model, c.first);
  }
  std::remove(path.c_str());
  rmdir(folder);
}

// --- Projection ----------------------------------------------------------------------------------

using Reference = std::function<std::vector<cv::Point2d>(const std::vector<cv::Point3d>&)>;

const cv::Vec3d kZero(0, 0, 0);

Reference Pinhole(double fx, double fy, double cx, double cy, std::vector<double> d,
                  double shift = 0.0) {
  return [=](const std::vector<cv::Point3d>& points) {
    std::vector<cv::Point2d> image;
    cv::projectPoints(points, kZero, kZero, cv::Matx33d(fx, 0, cx, 0, fy, cy, 0, 0, 1), d, image);
    for (cv::Point2d& p : image) p -= cv::Point2d(shift, shift);
    return image;
  };
}

Reference Fisheye(double fx, double fy, double cx, double cy, cv::Vec4d d) {
  return [=](const std::vector<cv::Point3d>& points) {
    std::vector<cv::Point2d> image;
    cv::fisheye::projectPoints(points, image, kZero, kZero,
                               cv::Matx33d(fx, 0, cx, 0, fy, cy, 0, 0, 1), d);
    return image;
  };
}

Reference Omni(double fx, double fy, double cx, double cy, double xi, cv::Vec4d d) {
  return [=](const std::vector<cv::Point3d>& points) {
    cv::Mat object(points, true);
    object = object.reshape(3, 1);
    cv::Mat image;
    cv::omnidir::projectPoints(object, image, kZero, kZero,
                               cv::Matx33d(fx, 0, cx, 0, fy, cy, 0, 0, 1), xi, d);
    return std::vector<cv::Point2d>(image.begin<cv::Point2d>(), image.end<cv::Point2d>());
  };
}

// Usenko et al. 2018, as Basalt's double_sphere_camera.hpp and Kalibr's DoubleSphereProjection.
Reference DoubleSphere(double fx, double fy, double cx, double cy, double xi, double alpha) {
  return [=](const std::vector<cv::Point3d>& points) {
    std::vector<cv::Point2d> image;
    for (const cv::Point3d& p : points) {
      const double d1 = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      const double k = xi * d1 + p.z;
      const double d2 = std::sqrt(p.x * p.x + p.y * p.y + k * k);
      const double den = alpha * d2 + (1 - alpha) * k;
      image.emplace_back(fx * p.x / den + cx, fy * p.y / den + cy);
    }
    return image;
  };
}

// Khomutenko et al. 2016, as Basalt's extended_camera.hpp and Kalibr's ExtendedUnifiedProjection.
Reference ExtendedUnified(double fx, double fy, double cx, double cy, double alpha, double beta) {
  return [=](const std::vector<cv::Point3d>& points) {
    std::vector<cv::Point2d> image;
    for (const cv::Point3d& p : points) {
      const double d = std::sqrt(beta * (p.x * p.x + p.y * p.y) + p.z * p.z);
      const double den = alpha * d + (1 - alpha) * p.z;
      image.emplace_back(fx * p.x / den + cx, fy * p.y / den + cy);
    }
    return image;
  };
}

struct ProjectionCase {
  const char* name;
  Reader reader;
  std::string text;
  std::size_t camera;  // index among the file's cameras
  double maxDegrees;   // the formula's own limit (OpenCV's pinhole and fisheye: below 90)
  Reference reference;
};

// Every number below is the fixture's, as its file writes it.
const std::vector<ProjectionCase>& Cases() {
  static const std::vector<ProjectionCase> cases = {
      {"Kalibr pinhole-radtan", Reader::kKalibr, qvtest::kKalibrTwoCameras, 0, 89.0,
       Pinhole(458.654, 457.296, 367.215, 248.375,
               {-0.28340811, 0.07395907, 0.00019359, 1.76187114e-05})},
      {"Kalibr omni-radtan", Reader::kKalibr, qvtest::kKalibrTwoCameras, 1, 180.0,
       Omni(790.5, 791.25, 380.75, 255.5, 1.32, {-0.0527, 0.0213, 0.0011, -0.0007})},
      {"Kalibr ds-none", Reader::kKalibr,
       "cam0:\n  camera_model: ds\n  intrinsics: [-0.24, 0.57, 349.75, 348.72, 365.89, 249.33]\n"
       "  distortion_model: none\n  distortion_coeffs: []\n",
       0, 180.0, DoubleSphere(349.75, 348.72, 365.89, 249.33, -0.24, 0.57)},
      {"Kalibr eucm-none", Reader::kKalibr,
       "cam0:\n  camera_model: eucm\n  intrinsics: [0.69, 0.89, 465.3, 465.32, 730.05, 720.14]\n"
       "  distortion_model: none\n  distortion_coeffs: []\n",
       0, 180.0, ExtendedUnified(465.3, 465.32, 730.05, 720.14, 0.69, 0.89)},
      {"Basalt ds", Reader::kBasalt, qvtest::kBasaltTwoCameras, 0, 180.0,
       DoubleSphere(349.7560023050409, 348.72454229977037, 365.89440762590149, 249.32995565708704,
                    -0.2409573942178872, 0.566996899163044)},
      {"Basalt kb4", Reader::kBasalt, qvtest::kBasaltTwoCameras, 1, 89.0,
       Fisheye(418.5, 418.875, 469.25, 479.625, {0.1977, 0.0177, -0.1942, 0.077})},
      {"Basalt eucm", Reader::kBasalt,
       R"({"value0": {"intrinsics": [{"camera_type": "eucm", "intrinsics": {"fx": 191.148,
          "fy": 191.132, "cx": 254.959, "cy": 256.882, "alpha": 0.629, "beta": 1.042}}]}})",
       0, 180.0, ExtendedUnified(191.148, 191.132, 254.959, 256.882, 0.629, 1.042)},
      {"Basalt ucm", Reader::kBasalt,
       R"({"value0": {"intrinsics": [{"camera_type": "ucm", "intrinsics": {"fx": 191.148,
          "fy": 191.132, "cx": 254.959, "cy": 256.882, "alpha": 0.65}}]}})",
       0, 180.0, ExtendedUnified(191.148, 191.132, 254.959, 256.882, 0.65, 1.0)},
      {"Basalt pinhole-radtan8", Reader::kBasalt,
       R"({"value0": {"intrinsics": [{"camera_type": "pinhole-radtan8", "intrinsics": {
          "fx": 270.66, "fy": 270.39, "cx": 327.10, "cy": 232.29, "k1": 0.807, "k2": 0.842,
          "p1": 0.000134, "p2": 0.000111, "k3": 0.00565, "k4": 1.077, "k5": 0.989, "k6": 0.111,
          "rpmax": -1}}]}})",
       0, 89.0,
       Pinhole(270.66, 270.39, 327.10, 232.29,
               {0.807, 0.842, 0.000134, 0.000111, 0.00565, 1.077, 0.989, 0.111})},
      {"ORB-SLAM3 KannalaBrandt8 Camera2", Reader::kOrbSlam3, qvtest::kOrbSlam3Stereo, 1, 89.0,
       Fisheye(190.44236969414825, 190.4344384721956, 252.59949716835982, 254.91723064636983,
               {0.0034003170790442797, 0.001766278153469831, -0.00266312569781606,
                0.0003299517423931039})},
      {"ORB-SLAM3 PinHole with k3", Reader::kOrbSlam3,
       "%YAML:1.0\nCamera.type: \"PinHole\"\nCamera1.fx: 500\nCamera1.fy: 501\n"
       "Camera1.cx: 320\nCamera1.cy: 240\nCamera1.k1: 0.1\nCamera1.k2: -0.2\n"
       "Camera1.p1: 0.001\nCamera1.p2: 0.002\nCamera1.k3: 0.05\n",
       0, 89.0, Pinhole(500, 501, 320, 240, {0.1, -0.2, 0.001, 0.002, 0.05})},
      {"VINS MEI", Reader::kVins, qvtest::kVinsMei, 0, 180.0,
       Omni(1.2387619122017772e+03, 1.2315886210259278e+03, 3.6119856633263799e+02,
            2.4827644773395667e+02, 1.8313355285286337e+00,
            {-1.1757726639872075e-01, 1.5491281051140213e-01, -8.1237172954550494e-04,
             6.7297684030310243e-04})},
      {"VINS KANNALA_BRANDT", Reader::kVins,
       "%YAML:1.0\nmodel_type: KANNALA_BRANDT\nprojection_parameters:\n   k2: 0.0034\n"
       "   k3: 0.0007\n   k4: -0.0021\n   k5: 0.0002\n   mu: 190.98\n   mv: 190.97\n"
       "   u0: 254.93\n   v0: 256.90\n",
       0, 89.0, Fisheye(190.98, 190.97, 254.93, 256.90, {0.0034, 0.0007, -0.0021, 0.0002})},
      // nerfstudio casts the ray of pixel i through i + 0.5: the program's pixel is 0.5 less.
      {"instant-ngp OPENCV", Reader::kNgp, qvtest::kNgpTopLevel, 0, 89.0,
       Pinhole(1375.52, 1374.49, 554.558, 965.268,
               {0.0578421, -0.0805099, -0.000980296, 0.00015575}, 0.5)},
  };
  return cases;
}

// Directions from the axis to maxDegrees, eight azimuths, at several distances.
std::vector<cv::Point3d> Directions(double maxDegrees) {
  std::vector<cv::Point3d> out;
  for (double deg = 0.0; deg <= maxDegrees; deg += 1.0) {
    const double theta = deg * kPi / 180.0;
    for (int a = 0; a < 8; ++a) {
      const double phi = a * kPi / 4.0 + 0.1;
      const double d = 1.0 + 0.25 * a;
      out.push_back({d * std::sin(theta) * std::cos(phi), d * std::sin(theta) * std::sin(phi),
                     d * std::cos(theta)});
    }
  }
  return out;
}

// Within 1e-9 px along each axis: the readers copy the file's numbers, so only the two orders of
// the same operations differ (a few ulps of the pixel); far out the tolerance grows with the
// pixel's distance beyond 1000 px, as the lens model tests allow. NaN fails.
constexpr double kTolerance = 1e-9;

::testing::AssertionResult Near(const ImagePoint& a, const cv::Point2d& b) {
  const double tol =
      kTolerance * std::fmax(1.0, std::fmax(std::fabs(b.x), std::fabs(b.y)) / 1000.0);
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ") against (" << b.x << ", " << b.y << ")";
}

TEST(CameraFileFormats, CamerasProjectAsTheirToolsDo) {
  for (const ProjectionCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<FileCamera> cameras;
    std::string reason;
    FileVerdict verdict = FileVerdict::kRefused;
    ASSERT_TRUE(RunReader(c.reader, c.text, cameras, reason, verdict));
    ASSERT_EQ(verdict, FileVerdict::kRead) << reason;
    ASSERT_LT(c.camera, cameras.size());
    const FileCamera& read = cameras[c.camera];
    CameraModel camera;
    camera.fx = read.fx;
    camera.fy = read.fy;
    camera.cx = read.cx;
    camera.cy = read.cy;
    SetLensModel(camera, read.model, read.count, read.params);
    const double limit = std::fmin(DomainAngle(camera) * 180.0 / kPi - 0.5, c.maxDegrees);
    ASSERT_GT(limit, 30.0);
    const std::vector<cv::Point3d> points = Directions(limit);
    const std::vector<cv::Point2d> reference = c.reference(points);
    ASSERT_EQ(points.size(), reference.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      ImagePoint pixel{NAN, NAN};
      ASSERT_TRUE(PixelOfCameraPoint(camera, points[i].x, points[i].y, points[i].z, pixel))
          << "point " << i;
      EXPECT_TRUE(Near(pixel, reference[i])) << "point " << i;
    }
  }
}

}  // namespace
