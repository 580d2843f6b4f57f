#include "calibration/calibration_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "calibration/camera_matrices.h"
#include "camera_files/colmap_file.h"
#include "camera_files/file_values.h"
#include "camera_files/kalibr_file.h"
#include "camera_files/opencv_file.h"
#include "camera_files/ros_file.h"
#include "geometry/camera_model.h"
#include "geometry/lens_projection.h"
#include "settings/file_replace.h"
#include "settings/message_text.h"
#include "settings/number_text.h"
#include "state/viewer_state.h"

namespace {

// The number of coefficients of the four-term model (k1 k2 p1 p2).
constexpr int kModelCoefficients = 4;

// --- Text for messages ----------------------------------------------------------------------

// How every message of the reader starts: "the calibration file 'NAME'", lower case, so that it
// reads on after the command line's "quorvista: ".
std::string FileNamed(const std::string& path) {
  return "the calibration file '" + PrintableText(path) + "'";
}

std::string Refused(const std::string& path, const std::string& reason) {
  return FileNamed(path) + " was not loaded: " + reason + ".";
}

// value with the given significant digits, as "%.*g" in the "C" locale; finite values only.
std::string SignificantDigits(double value, int digits) {
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  if (r.ec != std::errc()) return FormatDouble15(value);
  return std::string(buffer, r.ptr);
}

// The largest pixel distance a note quotes as a figure; beyond it, "more than 10^6 pixels".
constexpr double kLargestPixelFigure = 1e6;

// A pixel distance with three significant digits ("0.0123", "4.56", "78.9"), whole pixels from 100
// on ("123", "4567"), for finite values up to kLargestPixelFigure; independent of the process
// locale.
std::string PixelFigure(double value) {
  if (!std::isfinite(value)) return NumberText(value);
  char buffer[400];
  const bool whole = std::fabs(value) >= 99.95;
  const std::to_chars_result r =
      whole ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 3);
  if (r.ec != std::errc()) return FormatDouble15(value);
  return std::string(buffer, r.ptr);
}

// --- The camera -------------------------------------------------------------------------------

// The name of a lens parameter in messages: OpenCV's coefficient names for a camera of OpenCV's
// coefficients ("distortion coefficient k3"), the model's own otherwise ("lens parameter xi").
std::string ParameterName(const FileCamera& camera, int i) {
  if (!camera.fileCoefficients.empty() && i < kMaxOpenCvCoefficients) {
    return std::string("distortion coefficient ") + kOpenCvCoefficientNames[i];
  }
  return std::string("lens parameter ") + LensModelInfoOf(camera.model).parameterNames[i];
}

// Why the viewer cannot take the camera as read; empty when it can. width x height is the size
// the camera will have.
std::string CheckCamera(const FileCamera& c, int width, int height) {
  if (!std::isfinite(c.fx) || c.fx == 0.0) {
    return "its focal length fx is " + NumberText(c.fx) + ", not a finite number other than 0";
  }
  if (!std::isfinite(c.fy) || c.fy == 0.0) {
    return "its focal length fy is " + NumberText(c.fy) + ", not a finite number other than 0";
  }
  if (!std::isfinite(c.cx)) {
    return "its principal point cx is " + NumberText(c.cx) + ", not a finite number";
  }
  if (!std::isfinite(c.cy)) {
    return "its principal point cy is " + NumberText(c.cy) + ", not a finite number";
  }
  if (!c.fileCoefficients.empty()) {
    for (std::size_t i = 0; i < c.fileCoefficients.size() && i < kMaxOpenCvCoefficients; ++i) {
      if (!std::isfinite(c.fileCoefficients[i])) {
        return std::string("its distortion coefficient ") + kOpenCvCoefficientNames[i] + " is " +
               NumberText(c.fileCoefficients[i]) + ", not a finite number";
      }
    }
  }
  for (int i = 0; i < c.count && i < kMaxLensParameters; ++i) {
    if (!std::isfinite(c.params[i])) {
      return "its " + ParameterName(c, i) + " is " + NumberText(c.params[i]) +
             ", not a finite number";
    }
  }
  std::string lens;
  if (!CheckLensParameters(c.model, c.count, c.params, lens)) return lens;
  const std::string size = CheckImageSize(width, height);
  if (!size.empty()) return AsClause(size);
  return {};
}

// The camera as the viewer's calibration.
CameraIntrinsics IntrinsicsOf(const FileCamera& c, int width, int height) {
  CameraIntrinsics out;
  out.fx = c.fx;
  out.fy = c.fy;
  out.cx = c.cx;
  out.cy = c.cy;
  out.width = width;
  out.height = height;
  out.model = c.model;
  out.modelCount = c.count;
  std::copy(c.params, c.params + kMaxLensParameters, out.modelParams);
  if (c.model == LensModelId::kBrown4 || c.model == LensModelId::kOpenCV) {
    out.k1 = c.params[0];
    out.k2 = c.params[1];
    out.p1 = c.params[2];
    out.p2 = c.params[3];
  }
  if (c.model == LensModelId::kBrown4) out.fileDistortion = c.fileCoefficients;
  return out;
}

// A camera of the program's model with camera's lens, for the checks of plausibility.
CameraModel CameraOf(const FileCamera& c, int width, int height) {
  CameraModel camera;
  camera.fx = c.fx;
  camera.fy = c.fy;
  camera.cx = c.cx;
  camera.cy = c.cy;
  SetLensModel(camera, c.model, c.count, c.params);
  SetImageBounds(camera, width, height);
  return camera;
}

// What is implausible about the camera's lens over its image: empty when nothing is. The border
// of the image, and the border moved a quarter of the way towards the principal point ("well
// inside"), are sampled (64 points a side): a pixel there without a ray that projects back onto it
// (within half a pixel: brown4's ray is an iteration) means the lens folds back inside the image.
// For the pinhole models (brown4, opencv), a ray whose pinhole image lies farther from the pixel
// than the image's larger side, or a ray at or behind 90 degrees, means its terms move the edge
// by more than the image's size.
std::string Implausibility(const FileCamera& c, int width, int height) {
  const CameraModel camera = CameraOf(c, width, height);
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  const double side = std::max(w, h);
  bool folds = false;
  bool moves = false;
  for (const double inset : {0.25, 0.0}) {
    constexpr int kSteps = 64;
    for (int i = 0; i <= 4 * kSteps; ++i) {
      const int along = i % kSteps;
      const int edge = i / kSteps;
      const double t = static_cast<double>(along) / kSteps;
      double u = 0.0;
      double v = 0.0;
      switch (edge) {
        case 0:
          u = t * w;
          v = 0.0;
          break;
        case 1:
          u = w;
          v = t * h;
          break;
        case 2:
          u = (1.0 - t) * w;
          v = h;
          break;
        default:
          u = 0.0;
          v = (1.0 - t) * h;
          break;
      }
      u += inset * (c.cx - u);
      v += inset * (c.cy - v);
      Point3D ray;
      ImagePoint back;
      if (!RayOfPixel(camera, u, v, ray) ||
          !PixelOfCameraPoint(camera, ray.x, ray.y, ray.z, back) ||
          !(std::hypot(back.x - u, back.y - v) <= 0.5)) {
        if (inset > 0.0) folds = true;
        continue;
      }
      if (c.model != LensModelId::kBrown4 && c.model != LensModelId::kOpenCV) continue;
      if (!(ray.z > 0.0)) {
        moves = true;
        continue;
      }
      const double pu = c.fx * (ray.x / ray.z) + c.cx;
      const double pv = c.fy * (ray.y / ray.z) + c.cy;
      if (!(std::hypot(pu - u, pv - v) <= side)) moves = true;
    }
  }
  if (folds) return "its lens folds back well inside the image";
  if (moves) return "its terms move the edge of the image by more than the image's size";
  return {};
}

// The numbers of the camera's lens as the file gives them.
std::vector<double> FileNumbers(const FileCamera& c) {
  if (!c.fileCoefficients.empty()) return c.fileCoefficients;
  return std::vector<double>(c.params, c.params + c.count);
}

// The camera's numbers read as the model id: empty when they make a lens of it (camera then has
// it), otherwise why not. Trailing zeros are dropped to a count the model takes; brown4 takes the
// first four of more (dropped names those left out that are not 0).
std::string ReadAs(FileCamera& camera, LensModelId id, std::vector<std::string>& dropped) {
  const std::vector<double> numbers = FileNumbers(camera);
  const LensModelInfo& info = LensModelInfoOf(id);
  int used = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (!(numbers[i] == 0.0)) used = static_cast<int>(i) + 1;
  }
  int count = 0;
  for (const int n : info.counts) {
    if (n == 0) break;
    if (n >= used && n <= static_cast<int>(numbers.size())) {
      count = n;
      break;
    }
    if (n >= used && count == 0) count = n;  // more than the file gives: zeros after its own
  }
  if (count == 0 && id == LensModelId::kBrown4) {
    count = kModelCoefficients;
    for (std::size_t i = kModelCoefficients; i < numbers.size() && i < kMaxOpenCvCoefficients;
         ++i) {
      if (numbers[i] != 0.0) dropped.push_back(kOpenCvCoefficientNames[i]);
    }
  }
  if (count == 0) {
    return "its " + std::to_string(numbers.size()) + " lens numbers are not a lens of the model " +
           info.name + " (it takes " + DescribeParameters(id) + ")";
  }
  camera.model = id;
  camera.count = count;
  for (int i = 0; i < kMaxLensParameters; ++i) {
    camera.params[i] = i < count && static_cast<std::size_t>(i) < numbers.size()
                           ? numbers[static_cast<std::size_t>(i)]
                           : 0.0;
  }
  // The dropped-terms view compares the four terms with the file's own coefficients only.
  if (id != LensModelId::kBrown4 || camera.fileCoefficients.empty())
    camera.fileCoefficients.clear();
  return {};
}

// Under which other model the camera's numbers make a lens without the implausibility; empty
// when under none.
std::string SensibleModel(const FileCamera& camera, int width, int height) {
  for (const LensModelId id :
       {LensModelId::kFisheye, LensModelId::kBrown4, LensModelId::kOpenCV, LensModelId::kEucm,
        LensModelId::kDoubleSphere, LensModelId::kFov, LensModelId::kOmni}) {
    if (id == camera.model ||
        (id == LensModelId::kOpenCV && camera.model == LensModelId::kBrown4) ||
        (id == LensModelId::kBrown4 && camera.model == LensModelId::kOpenCV)) {
      continue;
    }
    FileCamera other = camera;
    std::vector<std::string> dropped;
    if (!ReadAs(other, id, dropped).empty() || !dropped.empty()) continue;
    std::string ignored;
    if (!CheckLensParameters(other.model, other.count, other.params, ignored)) continue;
    if (Implausibility(other, width, height).empty()) return LensModelInfoOf(id).name;
  }
  return {};
}

// What the note says of the terms left out: how far the file's full model and the program's
// model put the same point over the border of the image, or why that is not given.
std::string DroppedTermsClause(const CameraIntrinsics& kept, const std::vector<double>& all) {
  // Where the kept model folds back inside the image, part of the picture has no real preimage
  // and the rays of the border are not the model's: the figure would measure nothing real.
  const CameraMatrices matrices =
      ComputeCameraMatrices(CameraModelOf(kept), kept.width, kept.height);
  if (matrices.folds) {
    return "the model kept folds back inside the image, at r = " +
           SignificantDigits(matrices.foldRadius, 6) +
           ", so no pixel difference between the two models is given";
  }
  const double distance = DroppedTermsDistance(kept, all);
  if (!std::isfinite(distance)) {
    return "how far apart the two models put the border of the image cannot be measured";
  }
  if (distance > kLargestPixelFigure) {
    return "over the border of the image the two models differ by more than 10^6 pixels";
  }
  const std::string figure = PixelFigure(distance);
  return "over the border of the image the two models differ by up to " + figure +
         (figure == "1" ? " pixel" : " pixels");
}

bool HasSuffix(const std::string& path, const char* suffix) {
  const std::string tail(suffix);
  return path.size() >= tail.size() &&
         path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

// The cameras' list for a message: "1 (PINHOLE, 640x480), 2 (OPENCV_FISHEYE, 1280x1024)".
std::string CameraList(const std::vector<FileCamera>& cameras) {
  std::string list;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    if (i > 0) list += ", ";
    if (i == 8 && cameras.size() > 9) {
      list += "and " + std::to_string(cameras.size() - 8) + " more";
      break;
    }
    list += DescribeFileCamera(cameras[i]);
  }
  return list;
}

// Reads the file's camera as choice asks: empty when out and note are set, otherwise the reason
// of the refusal.
std::string LoadCamera(const std::string& path, const CameraChoice& choice, CameraIntrinsics& out,
                       std::string& note) {
  std::vector<FileCamera> cameras;
  std::string format;
  std::string reason;
  if (!ReadCameraFile(path, cameras, format, reason)) return reason;

  LensModelId forced = LensModelId::kBrown4;
  if (!choice.model.empty() && !LensModelByName(choice.model, forced)) {
    return "there is no lens model " + QuotedPiece(choice.model);
  }

  const FileCamera* chosen = nullptr;
  if (choice.id.empty()) {
    if (cameras.size() > 1) {
      return "it holds " + std::to_string(cameras.size()) +
             " cameras; choose one by its id: " + CameraList(cameras);
    }
    chosen = &cameras[0];
  } else {
    for (const FileCamera& c : cameras) {
      if (c.id == choice.id) chosen = &c;
    }
    if (chosen == nullptr) {
      return "it has no camera with the id " + QuotedPiece(choice.id) + " (" + CameraList(cameras) +
             ")";
    }
  }
  FileCamera camera = *chosen;
  const std::string named = camera.id.empty() ? "" : "camera " + camera.id + ": ";

  int width = camera.width;
  int height = camera.height;
  const bool sizeTaken = width == 0 && height == 0;
  if (sizeTaken) {
    width = choice.widthInUse;
    height = choice.heightInUse;
  }
  reason = CheckCamera(camera, width, height);
  if (!reason.empty()) return named + reason;

  std::vector<std::string> dropped;
  if (!choice.model.empty()) {
    reason = ReadAs(camera, forced, dropped);
    if (reason.empty()) {
      std::string lens;
      if (!CheckLensParameters(camera.model, camera.count, camera.params, lens)) reason = lens;
    }
    if (!reason.empty()) return named + reason;
  }

  std::vector<std::string> said;
  if (camera.modelAssumed && !camera.assumption.empty()) said.push_back(camera.assumption);
  if (sizeTaken) {
    said.push_back("has no image size and takes the size in use, " + std::to_string(width) + "x" +
                   std::to_string(height));
  }
  // A reading of a default model that makes no sensible lens is said, with the model under which
  // the same numbers make one.
  if (camera.modelAssumed && choice.model.empty()) {
    const std::string odd = Implausibility(camera, width, height);
    if (!odd.empty()) {
      const std::string other = SensibleModel(camera, width, height);
      std::string text = "names no lens model and was read as " +
                         std::string(LensModelInfoOf(camera.model).name) + "; read so, " + odd;
      if (!other.empty()) {
        text += "; as " + other + " the same numbers make a sensible lens (--camera-model " +
                other + ")";
      }
      said.push_back(text);
    }
  }
  out = IntrinsicsOf(camera, width, height);
  if (!dropped.empty()) {
    said.push_back("was loaded without " + ListOf(dropped) +
                   ": the lens model has k1, k2, p1 and p2 only; " +
                   DroppedTermsClause(out, out.fileDistortion));
  }
  note.clear();
  for (std::size_t i = 0; i < said.size(); ++i) {
    note += (i == 0 ? FileNamed(path) + " " : "; it ") + said[i];
  }
  if (!note.empty()) note += ".";
  return {};
}

// The camera in use as a FileCamera, for the writers.
FileCamera FileCameraOf(const CameraIntrinsics& in) {
  FileCamera c;
  c.fx = in.fx;
  c.fy = in.fy;
  c.cx = in.cx;
  c.cy = in.cy;
  c.width = in.width;
  c.height = in.height;
  c.model = in.model;
  c.count = in.modelCount;
  std::copy(in.modelParams, in.modelParams + kMaxLensParameters, c.params);
  if (in.model == LensModelId::kBrown4 || in.model == LensModelId::kOpenCV) {
    c.params[0] = in.k1;
    c.params[1] = in.k2;
    c.params[2] = in.p1;
    c.params[3] = in.p2;
  }
  if (in.model == LensModelId::kBrown4) {
    c.count = 4;
    std::fill(c.params + 4, c.params + kMaxLensParameters, 0.0);
  }
  return c;
}

struct FormatRow {
  CameraFormat format;
  const char* name;     // as --camera-format takes it
  const char* display;  // as messages name it
  bool (*holds)(LensModelId model, int count);
  std::string (*write)(const FileCamera& camera);
};

bool OpenCvHolds(LensModelId model, int) { return OpenCvHoldsModel(model); }

// clang-format off
const FormatRow kFormats[] = {
    {CameraFormat::kOpenCv, "opencv", "OpenCV YAML",          OpenCvHolds,      FormatOpenCvCamera},
    {CameraFormat::kRos,    "ros",    "ROS camera_info",      RosHoldsModel,    FormatRosCamera},
    {CameraFormat::kColmap, "colmap", "COLMAP cameras.txt",   ColmapHoldsModel, FormatColmapCameras},
    {CameraFormat::kKalibr, "kalibr", "Kalibr camchain",      KalibrCanHold,    FormatKalibrCamchain},
};
// clang-format on

const FormatRow& RowOf(CameraFormat format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return row;
  }
  return kFormats[0];
}

// What the reader would refuse in the camera, or what the format cannot hold; empty when it can be
// written.
std::string CheckWritable(const FormatRow& row, const FileCamera& camera) {
  FileCamera checked = camera;
  if (camera.model == LensModelId::kBrown4 || camera.model == LensModelId::kOpenCV) {
    checked.fileCoefficients.assign(camera.params, camera.params + camera.count);
  }
  std::string reason = CheckCamera(checked, camera.width, camera.height);
  if (!reason.empty()) return reason;
  if (row.write != nullptr && row.holds(camera.model, camera.count)) return {};
  std::vector<std::string> can;
  for (const FormatRow& other : kFormats) {
    if (other.write != nullptr && other.holds(camera.model, camera.count))
      can.push_back(other.display);
  }
  const std::string model = camera.model == LensModelId::kOpenCV
                                ? "opencv with " + std::to_string(camera.count) + " terms"
                                : LensModelInfoOf(camera.model).name;
  std::string text = std::string(row.display) + " cannot hold the lens model " + model;
  if (row.write == nullptr)
    text = std::string("the ") + row.display + " writer is not part of this build";
  return text + (can.empty() ? std::string(", nor can any format written here")
                             : "; " + ListOf(can) + (can.size() == 1 ? " can" : " can"));
}

}  // namespace

CameraModel CameraModelOf(const CameraIntrinsics& intrinsics) {
  CameraModel camera;
  camera.fx = intrinsics.fx;
  camera.fy = intrinsics.fy;
  camera.cx = intrinsics.cx;
  camera.cy = intrinsics.cy;
  camera.k1 = intrinsics.k1;
  camera.k2 = intrinsics.k2;
  camera.p1 = intrinsics.p1;
  camera.p2 = intrinsics.p2;
  return camera;
}

CameraModel FileCameraModel(const CameraIntrinsics& intrinsics) {
  CameraModel camera = CameraModelOf(intrinsics);
  const std::vector<double>& dist = intrinsics.fileDistortion;
  const int count = static_cast<int>(dist.size());
  std::string problem;
  if (intrinsics.model != LensModelId::kBrown4) {
    SetLensModel(camera, intrinsics.model, intrinsics.modelCount, intrinsics.modelParams);
  } else if (count > 4 && CheckLensParameters(LensModelId::kOpenCV, count, dist.data(), problem)) {
    SetLensModel(camera, LensModelId::kOpenCV, count, dist.data());
  }
  return camera;
}

double DroppedTermsDistance(const CameraIntrinsics& in, const std::vector<double>& coefficients) {
  if (!CheckImageSize(in.width, in.height).empty()) return std::numeric_limits<double>::quiet_NaN();
  try {
    CameraModel camera = CameraModelOf(in);

    // The border, pixel by pixel (at least 64 intervals a side), each corner once.
    const int across = std::max(64, in.width);
    const int down = std::max(64, in.height);
    const double w = static_cast<double>(in.width);
    const double h = static_cast<double>(in.height);
    std::vector<cv::Point3d> rays;
    rays.reserve(2 * static_cast<std::size_t>(across) + 2 * static_cast<std::size_t>(down));
    const auto addRay = [&](double u, double v) {
      double x = (u - in.cx) / in.fx;
      double y = (v - in.cy) / in.fy;
      Undistort(camera, x, y);
      rays.emplace_back(x, y, 1.0);
    };
    for (int i = 0; i <= across; ++i) {
      const double u = w * i / across;
      addRay(u, 0.0);
      addRay(u, h);
    }
    for (int j = 1; j < down; ++j) {
      const double v = h * j / down;
      addRay(0.0, v);
      addRay(w, v);
    }

    const cv::Matx33d K(in.fx, 0.0, in.cx, 0.0, in.fy, in.cy, 0.0, 0.0, 1.0);
    const cv::Mat dist(1, static_cast<int>(coefficients.size()), CV_64F,
                       const_cast<double*>(coefficients.data()));
    std::vector<cv::Point2d> full;
    cv::projectPoints(rays, cv::Vec3d(0.0, 0.0, 0.0), cv::Vec3d(0.0, 0.0, 0.0), K, dist, full);
    if (full.size() != rays.size()) return std::numeric_limits<double>::quiet_NaN();

    double largest = 0.0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
      const ImagePoint own = PixelFromNormalized(camera, rays[i].x, rays[i].y);
      const double d = std::hypot(full[i].x - own.x, full[i].y - own.y);
      if (!(d <= largest)) largest = d;  // a NaN stays
    }
    return largest;
  } catch (const cv::Exception&) {
    return std::numeric_limits<double>::quiet_NaN();
  } catch (const std::exception&) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

bool ReadCalibrationFile(const std::string& path, CameraIntrinsics& out, std::string& message) {
  return ReadCalibrationFile(path, CameraChoice(), out, message);
}

bool ReadCalibrationFile(const std::string& path, const CameraChoice& choice, CameraIntrinsics& out,
                         std::string& message) {
  std::string reason;
  try {
    CameraIntrinsics loaded;
    std::string note;
    reason = LoadCamera(path, choice, loaded, note);
    if (reason.empty()) {
      out = loaded;
      message.swap(note);
      return true;
    }
  } catch (const cv::Exception&) {
    reason = "OpenCV failed while reading it";
  } catch (const std::exception& e) {
    reason = "reading it failed (" + PrintableText(std::string(e.what()).substr(0, 60)) + ")";
  }
  message = Refused(path, reason);
  return false;
}

bool ListCalibrationFile(const std::string& path, std::vector<FileCamera>& cameras,
                         std::string& message) {
  try {
    std::vector<FileCamera> read;
    std::string format;
    std::string reason;
    if (ReadCameraFile(path, read, format, reason)) {
      cameras.swap(read);
      message.clear();
      return true;
    }
    message = Refused(path, reason);
  } catch (const std::exception&) {
    message = Refused(path, "reading it failed");
  }
  return false;
}

std::string DescribeFileCamera(const FileCamera& camera) {
  const std::string model =
      camera.fileModel.empty() ? LensModelInfoOf(camera.model).name : camera.fileModel;
  const std::string what =
      model + ", " + std::to_string(camera.width) + "x" + std::to_string(camera.height);
  return (camera.id.empty() ? std::string("the camera") : PrintableText(camera.id)) + " (" + what +
         ")";
}

bool CameraFormatByName(const std::string& name, CameraFormat& format) {
  for (const FormatRow& row : kFormats) {
    if (name == row.name) {
      format = row.format;
      return true;
    }
  }
  return false;
}

bool CameraFormatOfPath(const std::string& path, CameraFormat& format) {
  if (HasSuffix(path, ".yml") || HasSuffix(path, ".yaml")) {
    format = CameraFormat::kOpenCv;
    return true;
  }
  if (HasSuffix(path, ".txt")) {
    format = CameraFormat::kColmap;
    return true;
  }
  return false;
}

std::vector<std::string> FormatsHolding(const CameraIntrinsics& intrinsics) {
  const FileCamera camera = FileCameraOf(intrinsics);
  std::vector<std::string> can;
  for (const FormatRow& row : kFormats) {
    if (row.write != nullptr && row.holds(camera.model, camera.count)) can.push_back(row.display);
  }
  return can;
}

std::string FormatCameraFile(CameraFormat format, const CameraIntrinsics& intrinsics) {
  const FormatRow& row = RowOf(format);
  const FileCamera camera = FileCameraOf(intrinsics);
  if (row.write == nullptr || !row.holds(camera.model, camera.count)) return {};
  return row.write(camera);
}

bool WriteCameraFile(const std::string& path, CameraFormat format,
                     const CameraIntrinsics& intrinsics, std::string& message) {
  const std::string failed = "the camera could not be saved to '" + PrintableText(path) + "'";
  try {
    const FormatRow& row = RowOf(format);
    const FileCamera camera = FileCameraOf(intrinsics);
    const std::string reason = CheckWritable(row, camera);
    if (!reason.empty()) {
      message = failed + ": " + reason + ".";
      return false;
    }
    const std::string text = row.write(camera);
    if (ReplaceFile(path, text.data(), text.size())) {
      message.clear();
      return true;
    }
  } catch (const std::exception&) {  // out of memory while composing the text
  }
  message = failed + ".";
  return false;
}

std::string FormatCalibrationFile(const CameraIntrinsics& intrinsics) {
  CameraIntrinsics brown4 = intrinsics;
  brown4.model = LensModelId::kBrown4;
  return FormatOpenCvCamera(FileCameraOf(brown4));
}

bool WriteCalibrationFile(const std::string& path, const CameraIntrinsics& intrinsics,
                          std::string& message) {
  return WriteCameraFile(path, CameraFormat::kOpenCv, intrinsics, message);
}
