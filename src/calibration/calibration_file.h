#pragma once
// Calibration files in and out.
//
// Read: OpenCV's own calibration files (cv::FileStorage: YAML, XML or JSON, told apart by
// content) with camera_matrix (3x3), distortion_coefficients (4, 5, 8, 12 or 14 values, a row or a
// column), image_width and image_height, as OpenCV's calibration sample writes them; and the ROS
// camera_info YAML (image_width, image_height, camera_matrix {rows, cols, data},
// distortion_model, distortion_coefficients {rows, cols, data}), which has no FileStorage header
// and is read with yaml-cpp.
//
// Which reader: a file that cv::FileStorage opens is an OpenCV file, unless it has a field
// distortion_model (only ROS files have one; a ROS file may start with a "%YAML" line or be
// written as JSON, which FileStorage opens too). Everything else goes to yaml-cpp as a ROS file.
// Only regular files of at most kMaxCalibrationFileBytes are read, and only those of at most
// kMaxYamlCppBytes go to yaml-cpp; a folder, a device or a pipe is refused without blocking. Each
// parser runs on a thread whose stack fits the deepest text of the size it is given (OpenCV's
// parsers recurse once per level without a limit), and a file that nests deeper than 64 levels
// is refused once read: a calibration file nests three deep.
//
// ROS: distortion_model plumb_bob takes 4 or 5 coefficients (ROS's calibrator wrote both), and a
// file without distortion_model is read as plumb_bob, as ROS's own parser does, with a note.
//
// The lens model has k1, k2, p1, p2 and no skew. What it cannot show is said, never dropped
// silently: a file it cannot represent is refused with the reason; terms beyond p2 (k3 and
// higher) are left out and the note says which, and how far apart, in pixels over the border of
// the image, the file's full model and the program's model put the same point.
//
// Write: an OpenCV YAML file that cv::FileStorage reads, with camera_matrix,
// distortion_coefficients (1x5, k3 = 0), image_width and image_height, replacing the file only when
// completely written. Reading it back gives the same doubles bit for bit (-0.0 included, which
// FileStorage's own writer would turn into 0.0: the text is therefore composed here, in
// FileStorage's layout, each number with 17 significant digits). A camera the reader would refuse
// (a value that is not finite, a focal length of 0, an image size the viewer refuses) is not
// written.
#include <cstddef>
#include <string>
#include <vector>

#include "geometry/camera_model.h"

// What a calibration file gives the viewer.
struct CameraIntrinsics {
  double fx = 0.0;  // pixels
  double fy = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  double k1 = 0.0;  // unitless
  double k2 = 0.0;
  double p1 = 0.0;
  double p2 = 0.0;
  int width = 0;  // pixels
  int height = 0;
  // The file's own distortion coefficients, all of them in OpenCV's order (4, 5, 8, 12 or 14),
  // filled by ReadCalibrationFile; empty for intrinsics that came from elsewhere. (The initializer
  // lets the ten values above be given alone in braces.)
  std::vector<double> fileDistortion = {};
};

// A camera of the program's model with these intrinsics (fx ... p2); no pose, no image bounds.
CameraModel CameraModelOf(const CameraIntrinsics& intrinsics);

// Largest calibration file read, in bytes (1 MiB). A real one has a few kilobytes: OpenCV's
// calibration sample, with its image points, writes some 12 KB. The limit bounds what a read
// costs whatever the file holds: cv::FileStorage keeps a few bytes per byte read, and its parser's
// stack up to some 260 (a file of this size that nests as deep as it can takes some 270 MB of
// stack and a few seconds, and is refused).
constexpr std::size_t kMaxCalibrationFileBytes = std::size_t{1} << 20;

// Largest file handed to yaml-cpp (ROS camera_info files, and OpenCV JSON or YAML files that
// OpenCV could not parse), in bytes (64 KiB). A ROS file has well under a kilobyte; yaml-cpp keeps
// some 250 bytes per byte read.
constexpr std::size_t kMaxYamlCppBytes = std::size_t{64} << 10;

// Reads the calibration file at path. True when it was loaded: out holds its values and message is
// empty, or says which terms were left out and the largest pixel difference they make. False when
// it was refused: message says why in one line, out is untouched.
//
// Messages, NAME being path with control characters shown as '?'; each starts in lower case, to
// follow a caller's "quorvista: " (the dialog starts its box with a capital):
//   the calibration file 'NAME' was not loaded: REASON.
//   the calibration file 'NAME' was loaded without k3 and k4: the lens model has k1, k2, p1 and
//   p2 only; over the border of the image the two models differ by up to D pixels.
// D has three significant digits (whole pixels from 100 on); above 10^6 pixels the note says
// "by more than 10^6 pixels", and where the distance cannot be computed it says so. Where the
// model kept (k1, k2) already folds back inside the image (ComputeCameraMatrices), the note gives
// the fold radius r (6 significant digits) instead of a distance.
//   the calibration file 'NAME' has no distortion_model and was read as plumb_bob, as ROS reads
//   it[; it was loaded without ...].
// REASON names the parser's format when OpenCV cannot parse the file ("it is not a valid OpenCV
// JSON file: OpenCV cannot parse it (line N: ...)").
bool ReadCalibrationFile(const std::string& path, CameraIntrinsics& out, std::string& message);

// Writes intrinsics to path as an OpenCV YAML calibration file. False (message says why, in one
// line) when it cannot be written; an existing file is then left as it was.
//   the camera could not be saved to 'NAME'.              the file system refused
//   the camera could not be saved to 'NAME': REASON.      a value the reader would refuse
bool WriteCalibrationFile(const std::string& path, const CameraIntrinsics& intrinsics,
                          std::string& message);

// The text WriteCalibrationFile writes (whatever the values; non-finite ones come out as .nan,
// .inf or -.inf as FileStorage spells them).
std::string FormatCalibrationFile(const CameraIntrinsics& intrinsics);

// The largest distance, in pixels, between where OpenCV's full lens model (cv::projectPoints with
// coefficients: k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]], 4, 5, 8, 12 or 14 of them) and
// the program's model (fx..p2 of intrinsics) put the same ray, over the border of the
// width x height image. The rays are those of the border pixels under the program's model
// (Undistort); the border is sampled at every whole pixel, and at least 64 intervals per side,
// the four corners (0, 0), (width, 0), (0, height), (width, height) included. NaN when the image
// size is one the viewer refuses, or OpenCV refuses the coefficients (a count it does not know).
double DroppedTermsDistance(const CameraIntrinsics& intrinsics,
                            const std::vector<double>& coefficients);
