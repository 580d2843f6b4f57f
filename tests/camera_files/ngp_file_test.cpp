// transforms.json of instant-ngp and nerfstudio: the focal length from fl_x, x_fov or
// camera_angle_x, the principal point moved from the files' pixel convention (centre of the
// top-left pixel at (0.5, 0.5)) to the program's (0, 0), the lens by camera_model or is_fisheye,
// one camera per distinct set of per-frame intrinsics, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera_files/ngp_file.h"
#include "more_formats_support.h"

namespace {

using qvtest::ExpectedCamera;
using qvtest::ReadCase;
using qvtest::RefusalCase;

// One frame with an identity transform and no intrinsics of its own, so a case that uses it takes
// its camera from the top-level fields alone. It has to stay above the tables: kReads reaches it
// through Top, kRefusals also names it directly, and variables of one source file that are built
// at run time are built in the order they are defined.
const std::string kFrame = R"({"file_path": "images/a.png", "transform_matrix": [[1, 0, 0, 0],
  [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]})";

// Builds the JSON by joining text, so fields must hold at least one member, without outer braces
// and without a trailing comma, because the comma before frames is added here. For example,
// "fl_x": 500 becomes an object with fl_x and a frames list of one frame.
std::string Top(const std::string& fields) {
  return "{" + fields + ", \"frames\": [" + kFrame + "]}";
}

// The focal length of a field of view: 0.5 w / tan(angle / 2), as instant-ngp computes it.
double FocalOfAngle(double side, double radians) { return 0.5 * side / std::tan(0.5 * radians); }

// clang-format off
const ReadCase kReads[] = {
    {"instant-ngp top level (fl_x wins over camera_angle_x)", qvtest::kNgpTopLevel,
     {{"", LensModelId::kBrown4, {0.0578421, -0.0805099, -0.000980296, 0.00015575}, 1375.52,
       1374.49, 554.558 - 0.5, 965.268 - 0.5, 1080, 1920, "OPENCV", true}}},
    {"nerfstudio OPENCV with k3",
     Top(R"("camera_model": "OPENCV", "fl_x": 500, "fl_y": 501, "cx": 320, "cy": 240, "w": 640,
         "h": 480, "k1": 0.1, "k2": -0.05, "k3": 0.01, "k4": 0, "p1": 0.001, "p2": -0.002)"),
     {{"", LensModelId::kOpenCV, {0.1, -0.05, 0.001, -0.002, 0.01}, 500, 501, 319.5, 239.5, 640,
       480, "OPENCV", false}}},
    {"nerfstudio OPENCV_FISHEYE",
     Top(R"("camera_model": "OPENCV_FISHEYE", "fl_x": 300, "fl_y": 300, "cx": 512, "cy": 512,
         "w": 1024, "h": 1024, "k1": 0.02, "k2": 0.005, "k3": -0.017, "k4": 0.0046)"),
     {{"", LensModelId::kFisheye, {0.02, 0.005, -0.017, 0.0046}, 300, 300, 511.5, 511.5, 1024,
       1024, "OPENCV_FISHEYE", false}}},
    {"instant-ngp is_fisheye",
     Top(R"("is_fisheye": true, "fl_x": 300, "cx": 512, "cy": 512, "w": 1024, "h": 1024,
         "k1": 0.02, "k2": 0.005)"),
     {{"", LensModelId::kFisheye, {0.02, 0.005, 0, 0}, 300, 300, 511.5, 511.5, 1024, 1024,
       "is_fisheye", false}}},
    {"camera_angle_x alone: fy = fx, the image's centre",
     Top(R"("camera_angle_x": 0.6911112070083618, "w": 800, "h": 600)"),
     {{"", LensModelId::kBrown4, {0, 0, 0, 0}, FocalOfAngle(800, 0.6911112070083618),
       FocalOfAngle(800, 0.6911112070083618), 399.5, 299.5, 800, 600, "OPENCV", true}}},
    {"x_fov in degrees wins over fl_x, y from camera_angle_y",
     Top(R"("x_fov": 60.0, "fl_x": 1.0, "camera_angle_y": 0.9, "w": 640, "h": 480,
         "cx": 320, "cy": 240)"),
     {{"", LensModelId::kBrown4, {0, 0, 0, 0}, FocalOfAngle(640, 60.0 * 3.14159265358979323846 / 180.0),
       FocalOfAngle(480, 0.9), 319.5, 239.5, 640, 480, "OPENCV", true}}},
    {"no image size: width and height 0",
     Top(R"("fl_x": 500, "fl_y": 500, "cx": 320, "cy": 240)"),
     {{"", LensModelId::kBrown4, {0, 0, 0, 0}, 500, 500, 319.5, 239.5, 0, 0, "OPENCV", true}}},
    {"per-frame intrinsics: two cameras, equal frames collapse",
     R"({"aabb_scale": 16, "frames": [
        {"file_path": "./robot/0.png", "w": 640, "h": 480, "fl_x": 608.5, "fl_y": 608.25,
         "cx": 320.75, "cy": 243.25, "k1": 0.14, "k2": -0.31, "p1": -0.0002, "p2": -0.0004,
         "k3": 0, "k4": 0, "is_fisheye": false},
        {"file_path": "./rs/0.png", "w": 1280, "h": 720, "fl_x": 603.5, "fl_y": 602.75,
         "cx": 640.5, "cy": 360.5, "k1": 0, "k2": 0, "p1": 0, "p2": 0, "is_fisheye": false},
        {"file_path": "./robot/1.png", "w": 640, "h": 480, "fl_x": 608.5, "fl_y": 608.25,
         "cx": 320.75, "cy": 243.25, "k1": 0.14, "k2": -0.31, "p1": -0.0002, "p2": -0.0004,
         "k3": 0, "k4": 0, "is_fisheye": false}]})",
     {{"./robot/0.png", LensModelId::kBrown4, {0.14, -0.31, -0.0002, -0.0004}, 608.5, 608.25,
       320.25, 242.75, 640, 480, "OPENCV", true},
      {"./rs/0.png", LensModelId::kBrown4, {0, 0, 0, 0}, 603.5, 602.75, 640.0, 360.0, 1280, 720,
       "OPENCV", true}}},
    {"per-frame fields over the top level",
     R"({"fl_x": 500, "fl_y": 500, "w": 640, "h": 480, "frames": [
        {"file_path": "a.png"}, {"file_path": "b.png", "fl_x": 510, "fl_y": 510}]})",
     {{"a.png", LensModelId::kBrown4, {0, 0, 0, 0}, 500, 500, 319.5, 239.5, 640, 480, "OPENCV",
       true},
      {"b.png", LensModelId::kBrown4, {0, 0, 0, 0}, 510, 510, 319.5, 239.5, 640, 480, "OPENCV",
       true}}},
};

// Each row gives a title, the text to read and the message expected. An angle of 0 is reported as
// a focal length, since 0.5 * 640 / tan(0) divides by 0 and gives inf. A p2 that the file leaves
// out appears as 0 in "(0.01, 0)". Frames are counted from 0, so the stray 3 after kFrame is frame
// 1. A k4 under OPENCV is refused for its value and not its presence: kReads has the same model
// with k4 at 0, and that reads.
const RefusalCase kRefusals[] = {
    {"camera_angle_x without w", R"({"camera_angle_x": 0.691111, "frames": [)" + kFrame + "]}",
     "its camera_angle_x gives the focal length only with the image size w, which it does not "
     "give"},
    {"no focal length", R"({"w": 640, "h": 480, "frames": [{"file_path": "a.png", "w": 640}]})",
     "camera 'a.png': it gives no focal length (fl_x, camera_angle_x or x_fov)"},
    {"a camera_model the program has not", Top(R"("camera_model": "EQUIRECTANGULAR", "fl_x": 500,
        "w": 640, "h": 480)"),
     "its camera_model 'EQUIRECTANGULAR' is not one the program has"},
    {"k4 under OPENCV", Top(R"("camera_model": "OPENCV", "fl_x": 500, "w": 640, "h": 480,
        "k4": 0.01)"), "its k4 (0.01), an r^8 term of the radial polynomial"},
    {"p1 under OPENCV_FISHEYE", Top(R"("camera_model": "OPENCV_FISHEYE", "fl_x": 500, "w": 640,
        "h": 480, "p1": 0.01)"), "its p1, p2 (0.01, 0) are not terms of the fisheye lens"},
    {"w without h", Top(R"("fl_x": 500, "w": 640)"),
     "it gives the image width w but not its height h"},
    {"a size that is not whole", Top(R"("fl_x": 500, "w": 640.5, "h": 480)"),
     "its image size 640.5 x 480 (w x h) is not one in whole pixels"},
    {"no cx and no w", Top(R"("fl_x": 500, "cy": 240)"),
     "it gives neither cx nor the image size w"},
    {"a focal length of 0", Top(R"("fl_x": 0, "w": 640, "h": 480)"),
     "its focal length fx is 0"},
    {"a number as a string", Top(R"("fl_x": "500", "w": 640, "h": 480)"),
     "its fl_x is not a number"},
    {"a frame that is not an object", R"({"fl_x": 500, "frames": [)" + kFrame + R"(, 3]})",
     "frame 1 is not an object"},
    {"an angle of 0", Top(R"("camera_angle_x": 0, "w": 640, "h": 480)"),
     "its focal length fx is inf"},
};
// clang-format on

TEST(NgpFile, ReadsTheCamerasAsTheFileSays) { qvtest::ExpectReads(qvtest::Reader::kNgp, kReads); }

// The shared helper walks the table with the reader named by the enum, so a new refusal is a new
// row in kRefusals and needs no code here.
TEST(NgpFile, RefusesWhatItCannotShowInOneLine) {
  qvtest::ExpectRefusals(qvtest::Reader::kNgp, kRefusals);
}

// A capture of thousands of frames reads in one pass; beyond the limit it is refused.
TEST(NgpFile, LimitsTheFramesAndTheCameras) {
  // Starts from a sample that reads well, so the number of frames is the only thing left to
  // refuse.
  nlohmann::json root = nlohmann::json::parse(qvtest::kNgpTopLevel);
  nlohmann::json frame = root["frames"][0];
  // The sample's own frames are dropped first; otherwise they would add to the count and the
  // numbers in the messages below would be off.
  root["frames"] = nlohmann::json::array();
  // The <= is deliberate: it adds one frame more than the limit, 20001 for a limit of 20000.
  for (std::size_t i = 0; i <= kMaxNgpFrames; ++i) root["frames"].push_back(frame);
  std::vector<FileCamera> cameras;
  std::string reason;
  EXPECT_EQ(ReadNgpCameras(root, cameras, reason), FileVerdict::kRefused);
  EXPECT_EQ(reason, "it has 20001 frames, more than 20000");
  // Removes a single frame by its index and leaves exactly 20000, which shows that the limit
  // itself is still allowed.
  root["frames"].erase(0);
  ASSERT_EQ(ReadNgpCameras(root, cameras, reason), FileVerdict::kRead) << reason;
  // The 20000 frames are copies of one another, so their intrinsics collapse into a single camera.
  EXPECT_EQ(cameras.size(), 1u);

  // 65 distinct per-frame cameras.
  root["frames"] = nlohmann::json::array();
  // Rewrites the same frame object on each turn; push_back stores a copy, so frames already in the
  // list keep their values.
  for (int i = 0; i < 65; ++i) {
    // The focal length runs from 500 to 564, and this is what makes the cameras distinct. A
    // different file_path would not do it: in kReads, ./robot/0.png and ./robot/1.png share one
    // camera.
    frame["fl_x"] = 500 + i;
    frame["file_path"] = std::to_string(i) + ".png";
    root["frames"].push_back(frame);
  }
  // With 65 frames the file is far below the frame limit, so this refusal can come only from the
  // number of cameras.
  EXPECT_EQ(ReadNgpCameras(root, cameras, reason), FileVerdict::kRefused);
  EXPECT_EQ(reason, "its frames describe more than 64 cameras");
  // Index 64 is the last frame, with fl_x 564, which leaves the 64 cameras from 500 to 563.
  root["frames"].erase(64);
  ASSERT_EQ(ReadNgpCameras(root, cameras, reason), FileVerdict::kRead) << reason;
  // The vector has already been through the read that gave one camera, so a reader that only
  // appended would end above 64.
  EXPECT_EQ(cameras.size(), 64u);
}

}  // namespace
