// Fuzz target: the camera-file reader on arbitrary file contents.
//
// Camera files come from other programs and from hand edits: OpenCV's YAML, XML and JSON, ROS
// camera_info YAML, COLMAP's cameras.txt and cameras.bin, or whatever file the user picks. Each
// input becomes the whole file, read by ReadCalibrationFile into intrinsics that hold a sentinel.
// The sanitizers catch out-of-bounds access and undefined behaviour, libFuzzer's -timeout a reader
// that does not stop (OpenCV and yaml-cpp are not instrumented, but a crash or a hang inside them
// still counts). On top of that the target checks what the reader promises:
//  * a refusal leaves the intrinsics exactly as they were and says why in one line, starting
//    "the calibration file '<path>' was not loaded: ";
//  * a loaded file gives finite values, focal lengths other than 0, a lens its model takes and an
//    image size the viewer accepts, with a note that is empty or one line naming the terms left
//    out, the model assumed or the size taken;
//  * a file of several cameras is refused with their list, and its first camera loads by its id;
//  * what was loaded can be saved in the OpenCV format where it holds the model, and the saved
//    file reads back to the very same bits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/calibration_file.h"
#include "fuzz_support.h"
#include "geometry/lens_model.h"
#include "state/viewer_state.h"

namespace {

using qv_fuzz::SameBits;
using qv_fuzz::StartsWith;

bool SameIntrinsics(const CameraIntrinsics& a, const CameraIntrinsics& b) {
  bool same = SameBits(a.fx, b.fx) && SameBits(a.fy, b.fy) && SameBits(a.cx, b.cx) &&
              SameBits(a.cy, b.cy) && SameBits(a.k1, b.k1) && SameBits(a.k2, b.k2) &&
              SameBits(a.p1, b.p1) && SameBits(a.p2, b.p2) && a.width == b.width &&
              a.height == b.height && a.model == b.model && a.modelCount == b.modelCount;
  for (int i = 0; same && i < kMaxLensParameters; ++i) {
    same = SameBits(a.modelParams[i], b.modelParams[i]);
  }
  return same;
}

CameraIntrinsics Sentinel() {
  CameraIntrinsics s;
  s.fx = -1.25;
  s.fy = -2.5;
  s.cx = -3.75;
  s.cy = -4.125;
  s.k1 = -5.0625;
  s.k2 = -6.03125;
  s.p1 = -7.015625;
  s.p2 = -8.0078125;
  s.width = -9;
  s.height = -10;
  return s;
}

std::string Describe(const CameraIntrinsics& c) {
  return std::to_string(c.fx) + " " + std::to_string(c.fy) + " " + std::to_string(c.cx) + " " +
         std::to_string(c.cy) + " " + std::to_string(c.k1) + " " + std::to_string(c.k2) + " " +
         std::to_string(c.p1) + " " + std::to_string(c.p2) + " " + std::to_string(c.width) + " x " +
         std::to_string(c.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = qv_fuzz::Scratch().File("input.yml");
  const std::string saved = qv_fuzz::Scratch().File("saved.yml");
  qv_fuzz::WriteFile(input, data, size);

  CameraIntrinsics out = Sentinel();
  std::string message;
  bool loaded = ReadCalibrationFile(input, out, message);
  QV_CHECK(message.find('\n') == std::string::npos && message.find('\r') == std::string::npos,
           "the message is more than one line", message);

  if (!loaded) {
    QV_CHECK(SameIntrinsics(out, Sentinel()), "a refused file changed the output", Describe(out));
    QV_CHECK(StartsWith(message, "the calibration file '" + input + "' was not loaded: "),
             "a refusal without its message", message);
    QV_CHECK(message.size() > 2 && message.back() == '.', "a refusal message without its end",
             message);
    // A file of several cameras: the first of its list loads by its id, or is refused alone.
    std::vector<FileCamera> cameras;
    std::string listMessage;
    if (!ListCalibrationFile(input, cameras, listMessage) || cameras.size() < 2) return 0;
    QV_CHECK(message.find("cameras; choose one by its id: ") != std::string::npos,
             "a file of several cameras refused without their list", message);
    CameraChoice choice;
    choice.id = cameras[0].id;
    message.clear();
    loaded = ReadCalibrationFile(input, choice, out, message);
    if (!loaded) {
      QV_CHECK(SameIntrinsics(out, Sentinel()), "a refused camera changed the output",
               Describe(out));
      QV_CHECK(StartsWith(message, "the calibration file '" + input + "' was not loaded: camera "),
               "a refused camera of several not named", message);
      return 0;
    }
  }

  QV_CHECK(std::isfinite(out.fx) && std::isfinite(out.fy) && out.fx != 0.0 && out.fy != 0.0,
           "a loaded focal length is 0 or not finite", Describe(out));
  QV_CHECK(std::isfinite(out.cx) && std::isfinite(out.cy), "a loaded principal point is not finite",
           Describe(out));
  QV_CHECK(std::isfinite(out.k1) && std::isfinite(out.k2) && std::isfinite(out.p1) &&
               std::isfinite(out.p2),
           "a loaded coefficient is not finite", Describe(out));
  QV_CHECK(CheckImageSize(out.width, out.height).empty(), "a loaded image size is refused",
           Describe(out));
  std::string lensMessage;
  QV_CHECK(CheckLensParameters(out.model, out.modelCount, out.modelParams, lensMessage),
           "a loaded lens is not one of its model", lensMessage);
  const std::string named = "the calibration file '" + input + "' ";
  QV_CHECK(message.empty() || StartsWith(message, named + "was loaded without ") ||
               StartsWith(message, named + "has no distortion_model and was read as plumb_bob") ||
               StartsWith(message, named + "names no lens model and was read as ") ||
               StartsWith(message, named + "has no image size"),
           "a loaded file with a note that is not about left-out terms or the model", message);

  if (out.model != LensModelId::kBrown4 && out.model != LensModelId::kOpenCV &&
      out.model != LensModelId::kFisheye) {
    return 0;
  }
  std::string writeMessage;
  QV_CHECK(WriteCameraFile(saved, CameraFormat::kOpenCv, out, writeMessage),
           "loaded values could not be saved in a writable folder", writeMessage);
  CameraIntrinsics again = Sentinel();
  std::string againMessage;
  QV_CHECK(ReadCalibrationFile(saved, again, againMessage), "a saved file was refused",
           againMessage);
  QV_CHECK(againMessage.empty() ||
               StartsWith(againMessage, "the calibration file '" + saved +
                                            "' names no lens model and was read as "),
           "a saved file has a note other than on its model", againMessage);
  // The dropped terms are not saved: what is compared is the lens in use.
  out.fileDistortion.clear();
  QV_CHECK(SameIntrinsics(out, again), "save and read did not give the same bits",
           Describe(out) + "\n--\n" + Describe(again));
  return 0;
}
