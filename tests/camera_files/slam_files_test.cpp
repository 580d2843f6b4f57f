// The camera files of Basalt (calibration.json), ORB-SLAM3 (settings) and camodocal (VINS-Mono,
// VINS-Fusion): each model as the file says it, parameters bit for bit and in the program's order
// (camodocal's k2..k5 are the fisheye's k1..k4), several cameras, the defaults of a file that
// does not name its model, and the refusals with a one-line reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_files/basalt_file.h"
#include "camera_files/orbslam3_file.h"
#include "camera_files/vins_file.h"
#include "more_formats_support.h"

namespace {

using qvtest::ExpectedCamera;
using qvtest::ReadCase;
using qvtest::RefusalCase;

// --- Basalt --------------------------------------------------------------------------------------

std::string Basalt(const std::string& type, const std::string& values,
                   const std::string& resolution = "[[640, 480]]") {
  // Writes a file with one camera by joining text, with no escaping. The type goes between quotes,
  // values are the bare members of the inner intrinsics object, and resolution is a JSON list with
  // one [width, height] per camera. The tail "}}]" closes those values, the camera and the list of
  // cameras, and leaves value0 open for the resolution.
  std::string text = "{\"value0\": {\"intrinsics\": [{\"camera_type\": \"" + type +
                     "\", \"intrinsics\": {" + values + "}}]";
  // An empty resolution leaves the key out altogether; writing the key with nothing after it would
  // not be JSON. The "no resolution" case relies on this to expect a size of 0 x 0.
  if (!resolution.empty()) text += ", \"resolution\": " + resolution;
  // The two braces close value0 and then the root object.
  return text + "}}";
}

// The four values that the pinhole part of each model needs. There is no trailing comma, so a case
// that adds lens terms starts its own text with ", ". The four numbers differ, so a reader that
// swapped fx with fy or cx with cy would fail. The table expects cx 320.25 and cy 240.75 back
// unchanged, with no half-pixel shift such as the transforms.json reader makes.
const std::string kPinholeValues = R"("fx": 300, "fy": 301.5, "cx": 320.25, "cy": 240.75)";

// clang-format off
const ReadCase kBasaltReads[] = {
    {"two cameras, ds and kb4", qvtest::kBasaltTwoCameras,
     {{"0", LensModelId::kDoubleSphere, {-0.2409573942178872, 0.566996899163044},
       349.7560023050409, 348.72454229977037, 365.89440762590149, 249.32995565708704, 752, 480,
       "ds", false},
      {"1", LensModelId::kFisheye, {0.1977, 0.0177, -0.1942, 0.077}, 418.5, 418.875, 469.25,
       479.625, 960, 960, "kb4", false}}},
    {"pinhole", Basalt("pinhole", kPinholeValues),
     {{"0", LensModelId::kBrown4, {0, 0, 0, 0}, 300, 301.5, 320.25, 240.75, 640, 480, "pinhole",
       false}}},
    {"eucm", Basalt("eucm", kPinholeValues + R"(, "alpha": 0.629, "beta": 1.042)"),
     {{"0", LensModelId::kEucm, {0.629, 1.042}, 300, 301.5, 320.25, 240.75, 640, 480, "eucm",
       false}}},
    {"ucm is eucm with beta 1", Basalt("ucm", kPinholeValues + R"(, "alpha": 0.6)"),
     {{"0", LensModelId::kEucm, {0.6, 1.0}, 300, 301.5, 320.25, 240.75, 640, 480, "ucm", false}}},
    {"fov", Basalt("fov", kPinholeValues + R"(, "w": 0.9)"),
     {{"0", LensModelId::kFov, {0.9}, 300, 301.5, 320.25, 240.75, 640, 480, "fov", false}}},
    {"pinhole-radtan8 in OpenCV's order, rpmax left out",
     Basalt("pinhole-radtan8", kPinholeValues + R"(, "k1": 0.807, "k2": 0.842, "p1": 0.000134,
            "p2": 0.000111, "k3": 0.00565, "k4": 1.077, "k5": 0.989, "k6": 0.111, "rpmax": -1)"),
     {{"0", LensModelId::kOpenCV, {0.807, 0.842, 0.000134, 0.000111, 0.00565, 1.077, 0.989, 0.111},
       300, 301.5, 320.25, 240.75, 640, 480, "pinhole-radtan8", false}}},
    {"no resolution", Basalt("pinhole", kPinholeValues, ""),
     {{"0", LensModelId::kBrown4, {0, 0, 0, 0}, 300, 301.5, 320.25, 240.75, 0, 0, "pinhole",
       false}}},
};

// Cameras are named by their index in the list, so a file with one camera reports '0'. The "bal"
// row also lacks fy, cx and cy, yet the expected message is about the type: the type is judged
// before the fields are looked up. Alpha 1.5 is a well-formed number and is refused for its range
// instead. The resolution list must have as many entries as there are cameras, so one entry for
// two cameras is refused and not shared between them.
const RefusalCase kBasaltRefusals[] = {
    {"a type the program has not", Basalt("bal", R"("fx": 300, "k1": 0.1, "k2": 0.01)"),
     "camera '0': its camera_type 'bal' is not one the program has"},
    {"a missing field", Basalt("kb4", kPinholeValues + R"(, "k1": 0.1, "k2": 0.01, "k3": 0.001)"),
     "camera '0': its intrinsics have no k4 (kb4)"},
    {"a field that is a string", Basalt("ds", kPinholeValues + R"(, "xi": "0.1", "alpha": 0.5)"),
     "camera '0': its intrinsic xi is not a number"},
    {"no camera_type", R"({"value0": {"intrinsics": [{"intrinsics": {"fx": 1}}]}})",
     "camera '0': it has no camera_type"},
    {"a focal length of 0", Basalt("pinhole", R"("fx": 0, "fy": 301.5, "cx": 320, "cy": 240)"),
     "camera '0': its focal length fx is 0"},
    {"alpha out of range", Basalt("eucm", kPinholeValues + R"(, "alpha": 1.5, "beta": 1)"),
     "the lens model eucm's alpha"},
    {"one resolution for two cameras",
     R"({"value0": {"intrinsics": [{"camera_type": "pinhole", "intrinsics": {"fx": 1, "fy": 1,
        "cx": 1, "cy": 1}}, {"camera_type": "pinhole", "intrinsics": {"fx": 1, "fy": 1, "cx": 1,
        "cy": 1}}], "resolution": [[640, 480]]}})",
     "its resolution is not a list of one [width, height] per camera (2 cameras)"},
    {"a resolution that is not whole", Basalt("pinhole", kPinholeValues, "[[640, 480.5]]"),
     "camera '0': its resolution [640, 480.5] is not an image size in whole pixels"},
    {"no cameras", R"({"value0": {"intrinsics": []}})", "its list of cameras (intrinsics) is empty"},
    {"intrinsics that are not a list", R"({"value0": {"intrinsics": {"fx": 1}}})",
     "its intrinsics are not a list of cameras"},
};
// clang-format on

TEST(BasaltFile, ReadsEveryTypeAsTheFileSays) {
  // The rows also pin how a type maps to a lens model of the program. A ucm with alpha 0.6 is
  // expected as kEucm with {0.6, 1.0}, the second term being supplied by the reader. For
  // pinhole-radtan8 the expected order is k1, k2, p1, p2, k3, k4, k5, k6, and rpmax does not
  // appear among the terms.
  qvtest::ExpectReads(qvtest::Reader::kBasalt, kBasaltReads);
}

TEST(BasaltFile, RefusesWhatItCannotShowInOneLine) {
  // Runs the refusal table through the same reader; a row there checks both that the file is
  // refused and what the message says.
  qvtest::ExpectRefusals(qvtest::Reader::kBasalt, kBasaltRefusals);
}

// Tests both sides of the limit on one document: 65 cameras are refused, and the same list with
// one camera fewer is read.
TEST(BasaltFile, RefusesMoreThanSixtyFourCameras) {
  nlohmann::json root;
  // The resolution is left out on purpose. A list with one entry would not match 65 cameras, and
  // the file could then be refused for that reason before the limit was tested. The ASSERT stops
  // the test if the text does not parse, since the lines below index into root.
  ASSERT_TRUE(qvtest::ParseJson(Basalt("pinhole", kPinholeValues, ""), root));
  // A reference into root and not a copy, so growing or shrinking the list changes the document
  // that the reader is given.
  nlohmann::json& list = root["value0"]["intrinsics"];
  while (list.size() < 65) list.push_back(list[0]);
  std::vector<FileCamera> cameras;
  std::string reason;
  // The message gives the real number of cameras found, 65, and not only the limit.
  EXPECT_EQ(ReadBasaltCameras(root, cameras, reason), FileVerdict::kRefused);
  EXPECT_EQ(reason, "it describes 65 cameras, more than 64");
  // With 65 entries this erases index 64, the last one, and leaves exactly the 64 that are
  // allowed.
  list.erase(list.size() - 1);
  EXPECT_EQ(ReadBasaltCameras(root, cameras, reason), FileVerdict::kRead) << reason;
  // The 64 entries are copies of the first one and still count as 64 cameras. Equal cameras are
  // not merged here, unlike the per-frame cameras of transforms.json, because each place in this
  // list is a camera with its own id.
  EXPECT_EQ(cameras.size(), 64u);
}

// --- ORB-SLAM3 -----------------------------------------------------------------------------------

// clang-format off
const ReadCase kOrbSlam3Reads[] = {
    {"stereo KannalaBrandt8", qvtest::kOrbSlam3Stereo,
     {{"Camera1", LensModelId::kFisheye, {0.0034823894022493434, 0.0007150348452162257,
       -0.0020532361418706202, 0.00020293673591811182}, 190.97847715128717, 190.9733070521226,
       254.93170605935475, 256.8974428996504, 512, 512, "KannalaBrandt8", false},
      {"Camera2", LensModelId::kFisheye, {0.0034003170790442797, 0.001766278153469831,
       -0.00266312569781606, 0.0003299517423931039}, 190.44236969414825, 190.4344384721956,
       252.59949716835982, 254.91723064636983, 512, 512, "KannalaBrandt8", false}}},
    {"monocular PinHole, newWidth not applied",
     "%YAML:1.0\nFile.version: \"1.0\"\nCamera.type: \"PinHole\"\nCamera1.fx: 458.654\n"
     "Camera1.fy: 457.296\nCamera1.cx: 367.215\nCamera1.cy: 248.375\nCamera1.k1: -0.28340811\n"
     "Camera1.k2: 0.07395907\nCamera1.p1: 0.00019359\nCamera1.p2: 1.76187114e-05\n"
     "Camera.width: 752\nCamera.height: 480\nCamera.newWidth: 600\nCamera.newHeight: 350\n",
     {{"", LensModelId::kBrown4, {-0.28340811, 0.07395907, 0.00019359, 1.76187114e-05}, 458.654,
       457.296, 367.215, 248.375, 752, 480, "PinHole", false}}},
    {"PinHole with k3",
     "%YAML:1.0\nCamera.type: \"PinHole\"\nCamera1.fx: 500\nCamera1.fy: 500\nCamera1.cx: 320\n"
     "Camera1.cy: 240\nCamera1.k1: 0.1\nCamera1.k2: -0.2\nCamera1.p1: 0.001\nCamera1.p2: 0.002\n"
     "Camera1.k3: 0.05\nCamera.width: 640\nCamera.height: 480\n",
     {{"", LensModelId::kOpenCV, {0.1, -0.2, 0.001, 0.002, 0.05}, 500, 500, 320, 240, 640, 480,
       "PinHole", false}}},
    {"PinHole without distortion",
     "%YAML:1.0\nCamera.type: \"PinHole\"\nCamera1.fx: 500\nCamera1.fy: 500\nCamera1.cx: 320\n"
     "Camera1.cy: 240\nCamera.width: 640\nCamera.height: 480\n",
     {{"", LensModelId::kBrown4, {0, 0, 0, 0}, 500, 500, 320, 240, 640, 480, "PinHole", false}}},
    {"Rectified stereo (one camera: ORB-SLAM3 reads Camera1 only)",
     "%YAML:1.0\nCamera.type: \"Rectified\"\nCamera1.fx: 435.2\nCamera1.fy: 435.2\n"
     "Camera1.cx: 367.4\nCamera1.cy: 252.2\nStereo.b: 0.11\nCamera.width: 752\n"
     "Camera.height: 480\n",
     {{"", LensModelId::kBrown4, {0, 0, 0, 0}, 435.2, 435.2, 367.4, 252.2, 752, 480, "Rectified",
       false}}},
    {"ORB-SLAM2 layout, no Camera.type, integers",
     "%YAML:1.0\nCamera.fx: 517\nCamera.fy: 516.5\nCamera.cx: 318.6\nCamera.cy: 255.3\n"
     "Camera.k1: 0.2624\nCamera.k2: -0.9531\nCamera.p1: -0.0054\nCamera.p2: 0.0026\n"
     "Camera.k3: 0.0\nCamera.width: 640\nCamera.height: 480\nCamera.fps: 30.0\n",
     {{"", LensModelId::kBrown4, {0.2624, -0.9531, -0.0054, 0.0026}, 517, 516.5, 318.6, 255.3, 640,
       480, "PinHole", true}}},
    {"no image size",
     "%YAML:1.0\nCamera.type: \"KannalaBrandt8\"\nCamera1.fx: 190\nCamera1.fy: 191\n"
     "Camera1.cx: 254\nCamera1.cy: 256\nCamera1.k1: 0.1\nCamera1.k2: 0.01\nCamera1.k3: 0.001\n"
     "Camera1.k4: 0.0001\n",
     {{"", LensModelId::kFisheye, {0.1, 0.01, 0.001, 0.0001}, 190, 191, 254, 256, 0, 0,
       "KannalaBrandt8", false}}},
};

// The start of a settings file that stops on purpose before Camera1.cy, so it is not a complete
// camera. A case either leaves cy out to get the missing-field refusal, gives it as a string, or
// adds a good value and then breaks something later. It ends with a newline, so a case can append
// whole lines.
const std::string kOrbHead = "%YAML:1.0\nCamera.type: \"PinHole\"\nCamera1.fx: 500\n"
                             "Camera1.fy: 500\nCamera1.cx: 320\n";

// Fields are reported by their full dotted key. Distortion may be absent as a whole, as
// kOrbSlam3Reads shows, but once k1 is given the rest must follow: with k1 and k2 alone,
// Camera1.p1 is the first one missing. The image size works the same way, since a width alone asks
// for Camera.height while neither gives 0 x 0. The Camera2 row shows that a second camera is held
// to the same rules as the first, and is not dropped when it lacks a term.
const RefusalCase kOrbSlam3Refusals[] = {
    {"a type the program has not", "%YAML:1.0\nCamera.type: \"Fisheye624\"\nCamera1.fx: 500\n",
     "its Camera.type 'Fisheye624' is not one the program has"},
    {"a missing field", kOrbHead + "Camera.width: 640\nCamera.height: 480\n",
     "the field 'Camera1.cy' is missing"},
    {"a field that is a string", kOrbHead + "Camera1.cy: \"240\"\n",
     "the field 'Camera1.cy' is not a number"},
    {"k1 without the rest", kOrbHead + "Camera1.cy: 240\nCamera1.k1: 0.1\nCamera1.k2: 0.01\n",
     "the field 'Camera1.p1' is missing"},
    {"a KannalaBrandt8 term missing on the second camera",
     "%YAML:1.0\nCamera.type: \"KannalaBrandt8\"\nCamera1.fx: 190\nCamera1.fy: 191\n"
     "Camera1.cx: 254\nCamera1.cy: 256\nCamera1.k1: 0.1\nCamera1.k2: 0.01\nCamera1.k3: 0.001\n"
     "Camera1.k4: 0.0001\nCamera2.fx: 190\nCamera2.fy: 191\nCamera2.cx: 254\nCamera2.cy: 256\n"
     "Camera2.k1: 0.1\nCamera2.k2: 0.01\nCamera2.k3: 0.001\n",
     "the field 'Camera2.k4' is missing"},
    {"a focal length of 0", "%YAML:1.0\nCamera.type: \"PinHole\"\nCamera1.fx: 0\nCamera1.fy: 500\n"
     "Camera1.cx: 320\nCamera1.cy: 240\n", "camera 'Camera1': its focal length fx is 0"},
    {"a width without height", kOrbHead + "Camera1.cy: 240\nCamera.width: 640\n",
     "the field 'Camera.height' is missing"},
    {"a size that is not whole", kOrbHead + "Camera1.cy: 240\nCamera.width: 640.5\n"
     "Camera.height: 480\n", "its image size 640.5 x 480 (Camera.width x Camera.height)"},
    {"Camera.type that is not a name", "%YAML:1.0\nCamera.type: 3\nCamera1.fx: 500\n",
     "the field 'Camera.type' is not a name"},
};
// clang-format on

TEST(OrbSlam3File, ReadsEveryTypeAsTheFileSays) {
  // The rows also pin how the terms choose the lens model. A PinHole with k3 at 0.05 is expected
  // as kOpenCV with five terms, while k3 at 0.0 gives kBrown4 with four. The layout without
  // Camera.type keeps its numbers under Camera.fx instead of Camera1.fx and is taken as PinHole.
  // Camera.newWidth 600 is ignored, so the expected size stays 752 x 480.
  qvtest::ExpectReads(qvtest::Reader::kOrbSlam3, kOrbSlam3Reads);
}

TEST(OrbSlam3File, RefusesWhatItCannotShowInOneLine) {
  // Some rows are cut short right after the fault they test, so they also depend on the order in
  // which the reader checks. The Fisheye624 row has no fy, for example, and must still be refused
  // for its type.
  qvtest::ExpectRefusals(qvtest::Reader::kOrbSlam3, kOrbSlam3Refusals);
}

// --- camodocal (VINS) ----------------------------------------------------------------------------

// clang-format off
const ReadCase kVinsReads[] = {
    {"MEI", qvtest::kVinsMei,
     {{"cam0", LensModelId::kOmni, {1.8313355285286337e+00, -1.1757726639872075e-01,
       1.5491281051140213e-01, -8.1237172954550494e-04, 6.7297684030310243e-04},
       1.2387619122017772e+03, 1.2315886210259278e+03, 3.6119856633263799e+02,
       2.4827644773395667e+02, 752, 480, "MEI", false}}},
    {"KANNALA_BRANDT: k2..k5 are the fisheye's k1..k4, mu mv u0 v0 its fx fy cx cy",
     "%YAML:1.0\nmodel_type: KANNALA_BRANDT\ncamera_name: camera\nimage_width: 512\n"
     "image_height: 512\nprojection_parameters:\n   k2: 0.0034823894022493434\n"
     "   k3: 0.0007150348452162257\n   k4: -0.0020532361418706202\n"
     "   k5: 0.00020293673591811182\n   mu: 190.97847715128717\n   mv: 190.9733070521226\n"
     "   u0: 254.93170605935475\n   v0: 256.8974428996504\n",
     {{"camera", LensModelId::kFisheye, {0.0034823894022493434, 0.0007150348452162257,
       -0.0020532361418706202, 0.00020293673591811182}, 190.97847715128717, 190.9733070521226,
       254.93170605935475, 256.8974428996504, 512, 512, "KANNALA_BRANDT", false}}},
    {"PINHOLE, model_type in lower case",
     "%YAML:1.0\n---\nmodel_type: pinhole\ncamera_name: camera\nimage_width: 752\n"
     "image_height: 480\ndistortion_parameters:\n   k1: -2.9545645106987750e-01\n"
     "   k2: 8.6623215640186171e-02\n   p1: 2.0132892276082517e-06\n"
     "   p2: 1.3924531371276508e-05\nprojection_parameters:\n   fx: 4.6115862106007575e+02\n"
     "   fy: 4.5975286598073296e+02\n   cx: 3.6265929181685937e+02\n"
     "   cy: 2.4852105668448124e+02\n",
     {{"camera", LensModelId::kBrown4, {-2.9545645106987750e-01, 8.6623215640186171e-02,
       2.0132892276082517e-06, 1.3924531371276508e-05}, 4.6115862106007575e+02,
       4.5975286598073296e+02, 3.6265929181685937e+02, 2.4852105668448124e+02, 752, 480,
       "pinhole", false}}},
    {"no model_type is MEI, no name, no size",
     "%YAML:1.0\nmirror_parameters:\n   xi: 0.9\ndistortion_parameters:\n   k1: 0.1\n   k2: 0.01\n"
     "   p1: 0.001\n   p2: 0.002\nprojection_parameters:\n   gamma1: 700\n   gamma2: 701\n"
     "   u0: 320\n   v0: 240\n",
     {{"", LensModelId::kOmni, {0.9, 0.1, 0.01, 0.001, 0.002}, 700, 701, 320, 240, 0, 0, "MEI",
       true}}},
};

// Several rows lack more than one thing, and the expected message fixes which is found first. The
// MEI row has neither mirror_parameters nor distortion_parameters, and the mirror group is the one
// named. The PINHOLE rows have no projection_parameters, yet the fault in distortion_parameters is
// reported, so that group is read earlier. An xi of -0.5 passes as a number and is refused only
// when the finished lens is checked, which is why that row has to give all its other fields.
const RefusalCase kVinsRefusals[] = {
    {"SCARAMUZZA", "%YAML:1.0\nmodel_type: SCARAMUZZA\ncamera_name: cam0\n"
     "projection_parameters:\n   a0: 1\n", "camera 'cam0': its model_type 'SCARAMUZZA' is not one"},
    {"a missing group", "%YAML:1.0\nmodel_type: MEI\nprojection_parameters:\n   gamma1: 700\n",
     "the field 'mirror_parameters' is missing"},
    {"a missing field", "%YAML:1.0\nmodel_type: KANNALA_BRANDT\nprojection_parameters:\n"
     "   k2: 0.1\n   k3: 0.01\n   k4: 0.001\n   mu: 190\n   mv: 190\n   u0: 254\n   v0: 256\n",
     "the field 'projection_parameters.k5' is missing"},
    {"a field that is a string", "%YAML:1.0\nmodel_type: PINHOLE\ndistortion_parameters:\n"
     "   k1: \"a\"\n", "the field 'distortion_parameters.k1' is not a number"},
    {"a group that is a number", "%YAML:1.0\nmodel_type: PINHOLE\ndistortion_parameters: 3\n",
     "the field 'distortion_parameters' is not a map of values"},
    {"xi below 0", "%YAML:1.0\nmodel_type: MEI\ncamera_name: cam0\nmirror_parameters:\n"
     "   xi: -0.5\ndistortion_parameters:\n   k1: 0\n   k2: 0\n   p1: 0\n   p2: 0\n"
     "projection_parameters:\n   gamma1: 700\n   gamma2: 701\n   u0: 320\n   v0: 240\n",
     "camera 'cam0': its lens is not one the program can show (the lens model omni's xi"},
    {"a height without width", "%YAML:1.0\nmodel_type: KANNALA_BRANDT\nimage_height: 480\n"
     "projection_parameters:\n   k2: 0.1\n   k3: 0.01\n   k4: 0.001\n   k5: 0.0001\n   mu: 190\n"
     "   mv: 190\n   u0: 254\n   v0: 256\n", "the field 'image_width' is missing"},
};
// clang-format on

TEST(VinsFile, ReadsEveryModelAsTheFileSays) {
  // The rows also pin the order of the terms: for MEI, xi comes first and then k1, k2, p1, p2, so
  // 0.9 and 0.1, 0.01, 0.001, 0.002 give those five numbers in that order, with gamma1 and gamma2
  // as fx and fy. A model_type in lower case is accepted, and the name is reported as the file
  // spells it.
  qvtest::ExpectReads(qvtest::Reader::kVins, kVinsReads);
}

TEST(VinsFile, RefusesWhatItCannotShowInOneLine) {
  // SCARAMUZZA belongs in this table and not in the test below: it is a model name of this format,
  // so the file is refused with a reason instead of being passed on.
  qvtest::ExpectRefusals(qvtest::Reader::kVins, kVinsRefusals);
}

// model_type is a common key: a file that uses it for something else is left to other readers.
TEST(VinsFile, LeavesOtherUsesOfModelTypeAlone) {
  // The three texts use the key as a word that is no camera model, as a number and as a list. A
  // file without the key is a different matter, since kVinsReads takes one with the MEI groups as
  // MEI.
  for (const char* text : {"%YAML:1.0\nmodel_type: transformer\nlayers: 12\n",
                           "%YAML:1.0\nmodel_type: 3\n", "%YAML:1.0\nmodel_type: [1, 2]\n"}) {
    // Adds the text being read to a failure message, since the checks are the same for all three.
    SCOPED_TRACE(text);
    qvtest::Storage storage;
    // Makes sure the text parses, so the verdict below comes from the reader looking at the key
    // and not from a broken document.
    ASSERT_TRUE(qvtest::ParseStorage(text, storage));
    // Starts the vector with known contents, so that the check at the end can tell a reader that
    // left it alone from one that cleared or filled it.
    std::vector<FileCamera> cameras = qvtest::Untouched();
    std::string reason;
    // This verdict is not a refusal: kRefused would claim the file and end the search, while this
    // one leaves it open for the next reader.
    EXPECT_EQ(ReadVinsCameras(storage.root(), cameras, reason), FileVerdict::kNotThisFormat);
    EXPECT_TRUE(qvtest::IsUntouched(cameras));
  }
}

}  // namespace
