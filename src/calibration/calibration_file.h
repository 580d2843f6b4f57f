#pragma once
// Camera files in and out: the front the viewer, the command line and the dialog use.
//
// Read: ReadCameraFile (camera_files/camera_file.h) recognises the file's format by its content
// and reads its cameras (OpenCV's FileStorage files, ROS camera_info, COLMAP cameras.txt and
// cameras.bin); this front picks the camera (by its id where the file holds several), reads the
// file's numbers as another model when asked (--camera-model), checks what the viewer cannot hold
// and composes the one-line messages. Each camera comes with its own lens model: OpenCV's
// coefficients are brown4 when no more than k1 k2 p1 p2 are non-zero (so that the program's own
// files read back bit for bit) and opencv with the smallest count that holds them otherwise; a
// fisheye is fisheye; COLMAP's FOV is fov.
//
// Read as brown4 (--camera-model brown4), a file of OpenCV's coefficients keeps k1, k2, p1 and
// p2: what it cannot show is said, never dropped silently: terms beyond p2 are left out and the
// note says which, and how far apart, in pixels over the border of the image, the file's full
// model and the four-term model put the same point; the full coefficients stay in
// fileDistortion for the dropped-terms view.
//
// Write: the camera in use in the format the caller picks (WriteCameraFile), replacing the file
// only when completely written. OpenCV YAML reads back bit for bit (-0.0 included, which
// FileStorage's own writer would turn into 0.0: the text is therefore composed here, in
// FileStorage's layout, each number with 17 significant digits); so does ROS camera_info, and
// COLMAP wherever cx + 0.5 and cy + 0.5 are exact. A camera the reader would refuse (a value that
// is not finite, a focal length of 0, an image size the viewer refuses) is not written, nor a
// model the format cannot hold.
#include <cstddef>
#include <string>
#include <vector>

#include "camera_files/camera_file.h"
#include "camera_files/file_camera.h"
#include "geometry/camera_model.h"
#include "geometry/lens_model.h"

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
  // The lens: brown4 (k1 ... p2 above) unless the file's camera has another model; then its
  // parameters in the model's order (lens_model.h), k1 ... p2 being opencv's first four.
  LensModelId model = LensModelId::kBrown4;
  int modelCount = 4;
  double modelParams[kMaxLensParameters] = {};
};

// A camera of the program's model with these intrinsics (fx ... p2); no pose, no image bounds.
CameraModel CameraModelOf(const CameraIntrinsics& intrinsics);

// The camera of a file as read, to compare another with: CameraModelOf with the lens model and
// parameters read, and where the file was read as the four-term lens (brown4) but had more OpenCV
// terms, its full opencv lens, so that every term the file has counts. No pose, no image bounds.
CameraModel FileCameraModel(const CameraIntrinsics& intrinsics);

// Largest calibration file read, in bytes (camera_file.h).
constexpr std::size_t kMaxCalibrationFileBytes = kMaxCameraFileBytes;

// Which camera of a file, and how to read it.
struct CameraChoice {
  // The camera's id as the file gives it (COLMAP's CAMERA_ID); empty: the file's only camera (a
  // file of several is then refused with the list of them).
  std::string id;
  // A model name of lens_model.h: the file's lens numbers read as that model; empty: the file's
  // own (or its format's default).
  std::string model;
  // The image size in use, for a file that gives none.
  int widthInUse = 0;
  int heightInUse = 0;
};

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

// The same for the camera and the reading choice names. Further messages:
//   the calibration file 'NAME' was not loaded: it holds N cameras; choose one by its id: 1
//   (PINHOLE, 640x480), 2 (OPENCV_FISHEYE, 1280x1024).
//   the calibration file 'NAME' was not loaded: it has no camera with the id '7' (...list...).
//   the calibration file 'NAME' was not loaded: camera 2: REASON.
//   the calibration file 'NAME' has no image size and takes the size in use, WxH.
//   the calibration file 'NAME' names no lens model and was read as M; read so, its lens folds
//   back inside the image / moves the edge of the image by more than the image's size; as M2
//   the same numbers make a sensible lens (--camera-model M2).
bool ReadCalibrationFile(const std::string& path, const CameraChoice& choice, CameraIntrinsics& out,
                         std::string& message);

// The cameras of the file at path, for a list to choose from: true when it was read (message
// empty), false with the refusal's message otherwise.
bool ListCalibrationFile(const std::string& path, std::vector<FileCamera>& cameras,
                         std::string& message);

// A camera as a list shows it: "2 (OPENCV_FISHEYE, 1280x1024)"; without an id, "the camera (...)".
std::string DescribeFileCamera(const FileCamera& camera);

// The formats a camera can be written in.
enum class CameraFormat { kOpenCv, kRos, kColmap, kKalibr };

// The format of a name: "opencv", "ros", "colmap", "kalibr"; false when there is none.
bool CameraFormatByName(const std::string& name, CameraFormat& format);

// The format the file name asks for: .yml and .yaml OpenCV, .txt COLMAP; false otherwise.
bool CameraFormatOfPath(const std::string& path, CameraFormat& format);

// The formats written here that hold the camera's lens model, as messages name them ("OpenCV
// YAML", "ROS camera_info", "COLMAP cameras.txt"), in the order of CameraFormat.
std::vector<std::string> FormatsHolding(const CameraIntrinsics& intrinsics);

// Writes the camera to path in the given format. False (message says why, in one line) when it
// cannot be written; an existing file is then left as it was.
//   the camera could not be saved to 'NAME'.              the file system refused
//   the camera could not be saved to 'NAME': REASON.      a value the reader would refuse, or a
//                                                         model the format cannot hold (REASON
//                                                         names the formats that can)
bool WriteCameraFile(const std::string& path, CameraFormat format,
                     const CameraIntrinsics& intrinsics, std::string& message);

// The text WriteCameraFile writes (whatever the values); empty when the format cannot hold the
// model or has no writer yet.
std::string FormatCameraFile(CameraFormat format, const CameraIntrinsics& intrinsics);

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
