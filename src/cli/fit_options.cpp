/*
 * Fits a lens model to the camera in use, compares that camera with a file's, and draws the
 * undistorted view. The work comes in two stages joined by FitRun. RunLensFit runs before the
 * walk, keeps the original camera in FitRun and puts the fitted one into the state, so later steps
 * use it without knowing of the fit. RunFitOutputs then makes the comparison, the map for --lens
 * and the undistorted picture, in that order, because the map needs the comparison. The Take
 * functions and FitFiles have refused bad values and lone reports during the parse.
 */
#include "cli/fit_options.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "calibration/calibration_file.h"
#include "cli/command_line.h"
#include "cli/picture_options.h"
#include "geometry/lens_projection.h"
#include "lens/lens_map.h"
#include "lens/lens_picture.h"
#include "lensfit/undistorted_camera.h"
#include "settings/file_replace.h"
#include "settings/message_text.h"
#include "settings/number_text.h"
#include "viewer/undistorted_picture.h"
#include "viewer/viewer.h"

namespace {

// The grid step of the maps and figures: the fit's own.
constexpr int kMapStep = kMaxFitGridStep;

// Accepts the text only if the whole of it is one number: the scan must use up every character, so
// "1.5x" fails. Blanks are refused first, wherever they stand, so the result does not depend on
// how the scanner treats them. On failure value keeps what it had. The result is not tested for
// range or for being finite; that is left to the callers.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty() || text.size() > 64) return false;
  if (text.find_first_of(" \t\n\r\v\f") != std::string::npos) return false;
  double v = 0.0;
  if (ScanDouble(text.c_str(), text.size(), v) != text.size()) return false;
  value = v;
  return true;
}

bool TakeFitLens(const std::string& value, CommandLine& command, std::string& error) {
  // Without a colon, find gives npos and substr returns the whole text, so "fisheye" and
  // "fisheye:4" both yield the name "fisheye".
  const std::size_t colon = value.find(':');
  const std::string name = value.substr(0, colon);
  LensModelId id;
  if (!LensModelByName(name, id)) {
    error =
        "--fit-lens needs NAME[:TERMS] with NAME a lens model (brown4, opencv, fisheye, omni, "
        "ds, eucm or fov), not '" +
        PrintableText(value) + "'";
    return false;
  }
  // The model's first listed count is the default; TERMS replaces it only if it is a whole number
  // that the model takes. Nothing is stored in command.fit until both the name and the count have
  // passed.
  int count = LensModelInfoOf(id).counts[0];
  if (colon != std::string::npos) {
    if (!ParseWholeInt(value.substr(colon + 1), count) || !TakesParameterCount(id, count)) {
      error = "--fit-lens " + name + " takes " + DescribeParameters(id) + ", not '" +
              PrintableText(value.substr(colon + 1)) + "' terms";
      return false;
    }
  }
  command.fit.fit = true;
  command.fit.model = id;
  command.fit.count = count;
  return true;
}

bool TakeFitAngle(const std::string& value, CommandLine& command, std::string& error) {
  double angle = 0.0;
  // The range is written as a negated condition so that NaN, which fails every comparison, is
  // refused as well. 0 is refused and 180 is accepted.
  if (!ParseNumber(value, angle) || !(angle > 0.0 && angle <= 180.0)) {
    error = "--fit-angle needs degrees above 0 and at most 180, not '" + PrintableText(value) + "'";
    return false;
  }
  command.fit.angleGiven = true;
  command.fit.angleDeg = angle;
  return true;
}

bool TakeJsonPath(const char* option, const std::string& value, std::string& path,
                  std::string& error) {
  if (!EndsWith(value, ".json")) {
    error = std::string(option) + " needs a file name ending in .json, not '" +
            PrintableText(value) + "'";
    return false;
  }
  path = value;
  return true;
}

bool TakeFitReport(const std::string& value, CommandLine& command, std::string& error) {
  return TakeJsonPath("--fit-report", value, command.fit.reportPath, error);
}

bool TakeCompare(const std::string& value, CommandLine& command, std::string& error) {
  if (value.empty()) {
    error = "--compare needs a file name";
    return false;
  }
  command.fit.comparePath = value;
  return true;
}

bool TakeCompareRotation(const std::string&, CommandLine& command, std::string&) {
  command.fit.compareRotation = true;
  return true;
}

bool TakeCompareReport(const std::string& value, CommandLine& command, std::string& error) {
  return TakeJsonPath("--compare-report", value, command.fit.compareReportPath, error);
}

bool TakeUndistorted(const std::string& value, CommandLine& command, std::string& error) {
  return TakePngPath("--undistorted", value, command.fit.undistortedPath, error);
}

bool TakeBalance(const std::string& value, CommandLine& command, std::string& error) {
  double balance = 0.0;
  // Both ends are allowed here, unlike the lower end of --fit-angle, and the negated form again
  // refuses NaN.
  if (!ParseNumber(value, balance) || !(balance >= 0.0 && balance <= 1.0)) {
    error = "--balance needs a number from 0 to 1, not '" + PrintableText(value) + "'";
    return false;
  }
  // The flag tells "--balance 0" from no option at all, which the value cannot do.
  // UndistortedMatricesJson adds its member on the strength of this flag.
  command.fit.balanceGiven = true;
  command.fit.balance = balance;
  return true;
}

bool TakeFovScale(const std::string& value, CommandLine& command, std::string& error) {
  double scale = 0.0;
  // Infinity is above 0 and would pass the comparison, so it needs the test of its own.
  if (!ParseNumber(value, scale) || !(scale > 0.0) || !std::isfinite(scale)) {
    error = "--fov-scale needs a number above 0, not '" + PrintableText(value) + "'";
    return false;
  }
  command.fit.fovScaleGiven = true;
  command.fit.fovScale = scale;
  return true;
}

// The reports need what they report on; the files each option reads and writes.
bool FitFiles(const CommandLine& command, std::vector<FileUse>& files, std::string& error) {
  const FitOptions& fit = command.fit;
  // Both reports are outputs, so the general rule that an action must be given is met by a report
  // alone. The fit or comparison it describes has to be demanded here.
  if (!fit.reportPath.empty() && !fit.fit) {
    error = "--fit-report needs --fit-lens";
    return false;
  }
  if (!fit.compareReportPath.empty() && fit.comparePath.empty()) {
    error = "--compare-report needs --compare FILE";
    return false;
  }
  if (!fit.reportPath.empty()) files.push_back({"--fit-report", fit.reportPath});
  // The compared file is listed as read, so no output of the same line, a report included, can be
  // aimed at it.
  if (!fit.comparePath.empty()) files.push_back({"--compare", fit.comparePath, false});
  if (!fit.compareReportPath.empty()) {
    files.push_back({"--compare-report", fit.compareReportPath});
  }
  if (!fit.undistortedPath.empty()) files.push_back({"--undistorted", fit.undistortedPath});
  return true;
}

bool WriteJson(const std::string& path, const nlohmann::ordered_json& json) {
  // The whole text is made in memory first, so ReplaceFile gets finished contents. The ordered
  // kind of JSON keeps the members in the order in which the report lists them.
  const std::string text = json.dump(2) + "\n";
  return ReplaceFile(path, text.data(), text.size());
}

nlohmann::ordered_json Number(double value) {
  // JSON has no notation for NaN or infinity, so a figure that is not finite is written as null.
  return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

int WriteFitReport(const std::string& path, const LensFit& fit, std::FILE* err) {
  const CameraModel& camera = fit.camera;
  const LensModelInfo& info = LensModelInfoOf(camera.lens.id);
  double params[kMaxLensParameters];
  // The array has room for the largest model; only the first count entries are set, so the loop
  // below must stop at count and not at kMaxLensParameters.
  const int count = LensParameters(camera, params);
  nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
  for (int i = 0; i < count; ++i) parameters[info.parameterNames[i]] = params[i];
  nlohmann::ordered_json report = {
      {"model", info.name},
      {"parameters", parameters},
      {"fx", camera.fx},
      {"fy", camera.fy},
      {"cx", camera.cx},
      {"cy", camera.cy},
      {"rms", fit.rms},
      {"max", fit.max},
      {"within_0_1px", fit.within01},
      {"within_1px", fit.within1},
      {"grid_points", fit.gridPoints},
      {"misses", fit.misses},
      {"converged", fit.converged},
  };
  if (!WriteJson(path, report)) {
    std::fprintf(err, "quorvista: cannot write the fit report '%s'\n", PrintableText(path).c_str());
    return kExitFileError;
  }
  return kExitOk;
}

// The camera of a calibration file, in the frame of camera: its own lens model, its full OpenCV
// lens when it has terms beyond the four (FileCameraModel).
bool CameraOfFile(const std::string& path, const CameraModel& camera, CameraModel& out, int& width,
                  int& height, std::string& message) {
  CameraIntrinsics intrinsics;
  if (!ReadCalibrationFile(path, intrinsics, message)) return false;
  // A calibration file brings intrinsics but its pose is not used: the rotation and the center are
  // copied from camera. Both cameras then stand in the same frame, and a difference between them
  // comes from their intrinsics and lenses. out, width and height are set only on success.
  CameraModel b = FileCameraModel(intrinsics);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) b.R[i][j] = camera.R[i][j];
  }
  b.center = camera.center;
  out = b;
  width = intrinsics.width;
  height = intrinsics.height;
  return true;
}

cv::Size LensPictureSize(const ViewerState& state, const LensOptions& lens) {
  // A width of 0 or less means that no size was set, and the default follows from the image size.
  return lens.lensWidth > 0 ? cv::Size(lens.lensWidth, lens.lensHeight)
                            : DefaultLensSize(state.m_imageWidth, state.m_imageHeight);
}

// RunLensFit and WriteMapPicture both build their request here, so the error map is drawn for the
// same model, count and angle limit as the fit itself. maxAngleDeg is filled in either way;
// limitAngle says whether it counts.
FitRequest RequestOf(const FitOptions& options) {
  FitRequest request;
  request.model = options.model;
  request.count = options.count;
  request.limitAngle = options.angleGiven;
  request.maxAngleDeg = options.angleDeg;
  return request;
}

// The map of the comparison or, without one, of the fit, as the lens picture's map view.
int WriteMapPicture(const ViewerState& state, const CommandLine& command, const FitRun& run,
                    std::FILE* err) {
  const LensOptions& lens = command.lens;
  LensPictureInput input = LensInputOf(state, false);
  input.view = LensView::kMap;
  bool mapped = true;
  // A comparison takes precedence over a fit when the line asks for both. Only the last part of
  // the path is handed on as the name, "cam.yml" for "calib/cam.yml", and it goes through
  // PrintableText like the names in messages.
  if (run.compared) {
    input.map = ComparisonMapOf(
        run.comparison, command.fit.compareRotation,
        PrintableText(std::filesystem::path(command.fit.comparePath).filename().string()));
  } else {
    // The state already holds the fitted camera, so the one from before the fit is taken from run.
    // Mapping the state's camera against the fit would compare the fitted camera with itself.
    input.camera = run.source;
    mapped = FitMapOf(run.source, run.fit, RequestOf(command.fit), state.m_imageWidth,
                      state.m_imageHeight, input.map);
  }
  cv::Mat picture;
  // A map that could not be made skips the drawing, and both cases end as a usage error. A picture
  // that was drawn but cannot be stored is a file error instead.
  if (!mapped || !DrawLens(input, LensPictureSize(state, lens), picture)) {
    std::fprintf(err, "quorvista: the map cannot be drawn for this camera\n");
    return kExitUsage;
  }
  if (!WritePng(lens.lensPath, picture, LinkPolicy::kFollow)) {
    std::fprintf(err, "quorvista: cannot write the lens picture '%s'\n",
                 PrintableText(lens.lensPath).c_str());
    return kExitFileError;
  }
  return kExitOk;
}

int WriteUndistorted(const ViewerState& state, const CommandLine& command, std::FILE* err) {
  cv::Mat image;
  std::string message;
  const UndistortedResult result =
      DrawUndistortedPicture(state, command.fit.balance, command.fit.fovScale, image, message);
  if (result != UndistortedResult::kOk) {
    std::fprintf(err, "quorvista: %s\n", message.c_str());
    // Only a refused view returns status 1; any other failure to draw returns the usage status 2.
    return result == UndistortedResult::kViewRefused ? kExitFileError : kExitUsage;
  }
  if (!WritePng(command.fit.undistortedPath, image, LinkPolicy::kFollow)) {
    std::fprintf(err, "quorvista: cannot write the image '%s'\n",
                 PrintableText(command.fit.undistortedPath).c_str());
    return kExitFileError;
  }
  return kExitOk;
}

}  // namespace

void AddFitOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--fit-report", "OUT.json", OptionRole::kOutput, TakeFitReport,
      "write the fit of --fit-lens (model, parameters, fx fy cx cy,\n"
      "rms, max, within_0_1px, within_1px, grid_points, misses) as\nJSON"});
  table.options.push_back({"--compare-report", "OUT.json", OptionRole::kOutput, TakeCompareReport,
      "write the comparison of --compare (rms, max, corner_max,\n"
      "same_size, rotation_deg) as JSON"});
  table.options.push_back({"--undistorted", "OUT.png", OptionRole::kOutput, TakeUndistorted,
      "draw the scene as the ideal pinhole that undistortion keeps\n"
      "sees it, the image's border outlined in grey, into an 8-bit\ngrey PNG"});
  // This row names no outputs that it serves, unlike --fit-angle below, because the fitted camera
  // replaces the one in use for the whole run. Any output is therefore enough to go with it.
  table.options.push_back({"--fit-lens", "NAME[:TERMS]", OptionRole::kSetting, TakeFitLens,
      "fit the lens model NAME with TERMS parameters (default the\n"
      "model's fewest) to the camera and use the fitted camera for\n"
      "every output; --lens then shows the fit's error map"});
  table.options.push_back({"--fit-angle", "DEG", OptionRole::kSetting, TakeFitAngle,
      "fit only the pixels whose ray is at most DEG off the axis", "--fit-lens"});
  table.options.push_back({"--compare", "FILE", OptionRole::kSetting, TakeCompare,
      "compare the camera with a calibration file's: how far the\n"
      "file's camera puts each pixel's ray (--lens draws the map)",
      "--compare-report --lens"});
  // The option served here is itself a setting. The rule in ParseCommandLine asks only whether a
  // listed name was given, so this needs --compare, and --compare in turn needs --compare-report
  // or --lens.
  table.options.push_back({"--compare-rotation", nullptr, OptionRole::kSetting,
      TakeCompareRotation,
      "fit the small turn of the file's frame first and compare\nwhat is left", "--compare"});
  table.options.push_back({"--balance", "B", OptionRole::kSetting, TakeBalance,
      "the undistorted view's balance from 0 (only pixels of the\n"
      "image) to 1 (the whole image), default 0",
      "--undistorted --matrices"});
  table.options.push_back({"--fov-scale", "S", OptionRole::kSetting, TakeFovScale,
      "the undistorted view's field-of-view scale (above 1 wider;\n"
      "fisheye and the unified models), default 1",
      "--undistorted --matrices"});
  // clang-format on
  table.checks.push_back(FitFiles);
}

int RunLensFit(const CommandLine& command, ViewerState& state, FitRun& run, std::FILE* err) {
  const FitOptions& options = command.fit;
  if (!options.fit) return kExitOk;
  const FitRequest request = RequestOf(options);
  LensFit fit;
  std::string message;
  // The fit goes into a local, so a failure leaves both the state and run as they were.
  if (!FitLensModel(state.m_camera, state.m_imageWidth, state.m_imageHeight, request, fit,
                    message)) {
    std::fprintf(err, "quorvista: --fit-lens: %s\n", message.c_str());
    return kExitFileError;
  }
  run.fitted = true;
  // The copy must be taken before the assignments below change the state, since the error map is
  // measured from this camera.
  run.source = state.m_camera;
  run.fit = fit;
  double params[kMaxLensParameters];
  const int count = LensParameters(fit.camera, params);
  // ApplyLensModel is handed only the model and its parameters, so the four pinhole numbers of the
  // fit have to be set beside it. Leaving them out would pair the new lens with the old focal
  // lengths and center.
  state.m_fx = fit.camera.fx;
  state.m_fy = fit.camera.fy;
  state.m_cx = fit.camera.cx;
  state.m_cy = fit.camera.cy;
  ApplyLensModel(state, options.model, count, params);
  // The report is written at once, before the walk and the other outputs, so it is there even if
  // one of those fails later.
  if (!options.reportPath.empty()) return WriteFitReport(options.reportPath, fit, err);
  return kExitOk;
}

// Says whether the picture of --lens is a map made by this code. A comparison claims it whatever
// view was chosen. A fit claims it only while no angle, shift or dropped view is asked for, so
// "--fit-lens" with one of those views leaves --lens to its usual picture.
bool LensShowsFitMap(const CommandLine& command) {
  const LensOptions& lens = command.lens;
  if (lens.lensPath.empty()) return false;
  if (!command.fit.comparePath.empty()) return true;
  return command.fit.fit && !lens.angleView && !lens.shiftView && !lens.droppedView;
}

int RunFitOutputs(const ViewerState& state, const CommandLine& command, FitRun& run,
                  std::FILE* err) {
  const FitOptions& options = command.fit;
  if (!options.comparePath.empty()) {
    CameraModel other;
    int width = 0, height = 0;
    std::string message;
    // The camera compared is the one in use now, so with --fit-lens on the same line the file is
    // measured against the fitted camera and not the original.
    if (!CameraOfFile(options.comparePath, state.m_camera, other, width, height, message)) {
      std::fprintf(err, "quorvista: %s\n", message.c_str());
      return kExitFileError;
    }
    if (!CompareCameras(state.m_camera, other, state.m_imageWidth, state.m_imageHeight, width,
                        height, options.compareRotation, kMapStep, run.comparison)) {
      std::fprintf(err, "quorvista: the cameras cannot be compared\n");
      return kExitFileError;
    }
    // Set only once the comparison is complete, because WriteMapPicture takes this flag as its
    // word that run.comparison can be drawn.
    run.compared = true;
    if (!options.compareReportPath.empty()) {
      const CameraComparison& c = run.comparison;
      // The figures pass through Number, so one that is not finite appears as null while the
      // member itself stays in the report.
      const nlohmann::ordered_json report = {{"rms", Number(c.rms)},
                                             {"max", Number(c.max)},
                                             {"corner_max", Number(c.cornerMax)},
                                             {"same_size", c.sameSize},
                                             {"rotation_deg", Number(c.rotationDeg)}};
      if (!WriteJson(options.compareReportPath, report)) {
        std::fprintf(err, "quorvista: cannot write the comparison report '%s'\n",
                     PrintableText(options.compareReportPath).c_str());
        return kExitFileError;
      }
    }
  }
  // This has to follow the comparison above; before it, run.compared would still be false and the
  // fit's map would be drawn instead.
  if (LensShowsFitMap(command)) {
    const int status = WriteMapPicture(state, command, run, err);
    if (status != kExitOk) return status;
  }
  if (!options.undistortedPath.empty()) return WriteUndistorted(state, command, err);
  return kExitOk;
}

bool UndistortedMatricesJson(const ViewerState& state, const CommandLine& command,
                             std::string& json, std::string& message) {
  json.clear();
  // An empty json with true means that there is nothing to add; false is kept for a view that
  // cannot be made, with the reason in message. The member is wanted when --undistorted or
  // --balance is on the line.
  if (command.fit.undistortedPath.empty() && !command.fit.balanceGiven) return true;
  UndistortedView view;
  if (!UndistortedCamera(state.m_camera, state.m_imageWidth, state.m_imageHeight,
                         command.fit.balance, command.fit.fovScale, view, message)) {
    return false;
  }
  nlohmann::ordered_json K = nlohmann::ordered_json::array();
  // Each row is added as an array of its own, so K comes out as three nested rows of three
  // numbers.
  for (const auto& row : view.K) K.push_back({row[0], row[1], row[2]});
  const nlohmann::ordered_json member = {
      {"K", K}, {"balance", view.balance}, {"fov_scale", view.fovScale}};
  // The result is a fragment and not a document: it begins with a comma, as in
  // ,"undistorted":{"K":[...],"balance":0.0,"fov_scale":1.0}. The caller must place it inside an
  // object, after at least one other member. dump without an indent keeps it on one line.
  json = ",\"undistorted\":" + member.dump();
  return true;
}
