/*
 * Reads the options for the lens picture and the distortion table, and produces both from the
 * camera in the state. The Take functions check one value each and store it in the command's lens
 * options; the two checks registered with the table look at the command as a whole. CheckLensView
 * needs the state as well, because only the loaded distortion tells whether terms were dropped.
 * RunLensOutputs comes last and writes the picture before the table, so a picture that fails ends
 * the run with no table printed.
 */
#include "cli/lens_options.h"

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/picture_options.h"
#include "lens/lens_field.h"
#include "lens/lens_map.h"
#include "lens/lens_picture.h"
#include "lensfit/undistorted_camera.h"
#include "settings/message_text.h"

namespace {

bool TakeLens(const std::string& value, CommandLine& command, std::string& error) {
  return TakePngPath("--lens", value, command.lens.lensPath, error);
}

bool TakeLensSize(const std::string& value, CommandLine& command, std::string& error) {
  int width = 0;
  int height = 0;
  // Both sides have their own minimum but share one maximum. Nothing is stored until all the tests
  // pass, so width and height are set together or not at all.
  if (!ParseSize(value, width, height) || width < kMinLensWidth || height < kMinLensHeight ||
      width > kMaxLensSide || height > kMaxLensSide) {
    error = "--lens-size needs WxH in pixels from " + std::to_string(kMinLensWidth) + "x" +
            std::to_string(kMinLensHeight) + " to " + std::to_string(kMaxLensSide) + "x" +
            std::to_string(kMaxLensSide) + ", such as 640x480, not '" + PrintableText(value) + "'";
    return false;
  }
  command.lens.lensWidth = width;
  command.lens.lensHeight = height;
  return true;
}

bool TakeTableStep(const std::string& value, CommandLine& command, std::string& error) {
  int step = 0;
  // RunRayOutputs passes this step to a grid walk that visits no pixel for a step below 1, so the
  // lower bound is enforced here.
  if (!ParseWholeInt(value, step) || step < 1) {
    error =
        "--table-step needs a whole number of pixels from 1, not '" + PrintableText(value) + "'";
    return false;
  }
  command.lens.tableStep = step;
  return true;
}

bool TakeLensView(const std::string& value, CommandLine& command, std::string& error) {
  if (value != "shift" && value != "angle" && value != "dropped") {
    error = "--lens-view needs shift, angle or dropped, not '" + PrintableText(value) + "'";
    return false;
  }
  // All three flags are written each time, so exactly one is set afterwards and a second call
  // replaces the first choice. With the option absent, RunLensOutputs keeps the view that
  // LensInputOf chose.
  command.lens.droppedView = value == "dropped";
  command.lens.angleView = value == "angle";
  command.lens.shiftView = value == "shift";
  return true;
}

// Only a calibration file has terms that the lens model drops.
bool LensViewHasAFile(const CommandLine& command, std::vector<FileUse>&, std::string& error) {
  // Only the presence of a path can be tested from the command line; CheckLensView looks at the
  // file's terms once they are in the state.
  if (command.lens.droppedView && command.cameraPath.empty()) {
    error =
        "--lens-view dropped needs a calibration file (--camera FILE) with terms beyond k1 k2 p1 "
        "p2";
    return false;
  }
  return true;
}

bool LensFiles(const CommandLine& command, std::vector<FileUse>& files, std::string&) {
  // Lists the picture's path with the option that names it, among the files the command uses.
  if (!command.lens.lensPath.empty()) files.push_back({"--lens", command.lens.lensPath});
  return true;
}

}  // namespace

void AddLensOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--lens", "OUT.png", OptionRole::kOutput, TakeLens,
      "draw the lens picture (the shift against the pinhole, its\n"
      "contours and arrows, the fold, the radial curve; or the\n"
      "field angle, see --lens-view) into a colour PNG"});
  table.options.push_back({"--distortion-table", nullptr, OptionRole::kPrint, nullptr,
      "print u,v,u_pinhole,v_pinhole,shift,valid as CSV for the\n"
      "image pixels on a grid (valid 0: no ray before the fold)"});
  table.options.push_back({"--lens-size", "WxH", OptionRole::kSetting, TakeLensSize,
      "the lens picture's size in pixels (default: the image's\nsize scaled down to fit 1024x768)",
      "--lens"});
  table.options.push_back({"--lens-view", "VIEW", OptionRole::kSetting, TakeLensView,
      "what the lens picture shows: shift (the lens against the\n"
      "pinhole, the default under brown4), angle (the angle of each\n"
      "pixel's ray off the axis, the fields of view, the radial map\n"
      "beside the classic projections; the default under the other\n"
      "lens models) or dropped (the calibration file's full model\n"
      "against the four terms kept; only for a --camera file with\n"
      "terms beyond k1 k2 p1 p2)", "--lens"});
  table.options.push_back({"--table-step", "N", OptionRole::kSetting, TakeTableStep,
      "the grid step in pixels of the distortion table and the rays\n"
      "(default 16; the last row and column are always in)", "--distortion-table --rays"});
  // clang-format on
  table.checks.push_back(LensViewHasAFile);
  table.checks.push_back(LensFiles);
}

int CheckLensView(const ViewerState& state, const CommandLine& command, std::FILE* err) {
  // Passes at once unless the dropped view was asked for. Otherwise the file's distortion in the
  // state must hold dropped terms, or the picture would have nothing to compare.
  if (!command.lens.droppedView || HasDroppedTerms(state.m_fileDistortion)) return kExitOk;
  std::fprintf(err,
               "quorvista: --lens-view dropped: the calibration file '%s' has no terms beyond k1 "
               "k2 p1 p2, so none were dropped\n",
               PrintableText(command.cameraPath).c_str());
  return kExitUsage;
}

int RunLensOutputs(const ViewerState& state, const CommandLine& command, std::FILE* out,
                   std::FILE* err) {
  const LensOptions& lens = command.lens;
  // When LensShowsFitMap holds, --lens belongs to the map of the fit or the comparison, and
  // drawing here as well would write a second picture to the same path.
  if (!lens.lensPath.empty() && !LensShowsFitMap(command)) {
    // A width above 0 means --lens-size was given, as TakeLensSize stores both sides together;
    // otherwise the size follows from the image's.
    const cv::Size size = lens.lensWidth > 0
                              ? cv::Size(lens.lensWidth, lens.lensHeight)
                              : DefaultLensSize(state.m_imageWidth, state.m_imageHeight);
    cv::Mat picture;
    // The dropped view is the shift view on other input: the flag passed here selects the input,
    // and the lines below then force kShift for it. With no view flag set, input.view stays as
    // LensInputOf left it.
    LensPictureInput input = LensInputOf(state, lens.droppedView);
    if (lens.angleView) input.view = LensView::kAngle;
    if (lens.shiftView || lens.droppedView) input.view = LensView::kShift;
    // With an undistorted view asked for, what it keeps of the image.
    UndistortedView kept;
    std::string ignored;  // a view refused is reported by --undistorted's own run
    // The option tests come first, so the undistorted camera is computed only on request. If it is
    // refused, the outline and its text stay unset and the lens picture is still drawn. With just
    // --undistorted given, balance 0 and scale 1 apply, the defaults of FitOptions.
    if ((!command.fit.undistortedPath.empty() || command.fit.balanceGiven ||
         command.fit.fovScaleGiven) &&
        UndistortedCamera(state.m_camera, state.m_imageWidth, state.m_imageHeight,
                          command.fit.balance, command.fit.fovScale, kept, ignored)) {
      input.keptOutline =
          KeptOutline(state.m_camera, kept, state.m_imageWidth, state.m_imageHeight);
      input.keptText = KeptText(kept);
    }
    // A camera that cannot be drawn ends with the usage code, a failed write below with the file
    // error code, so a caller can tell them apart.
    if (!DrawLens(input, size, picture)) {
      std::fprintf(err, "quorvista: the lens picture cannot be drawn for this camera\n");
      return kExitUsage;
    }
    if (!WritePng(lens.lensPath, picture, LinkPolicy::kFollow)) {
      std::fprintf(err, "quorvista: cannot write the lens picture '%s'\n",
                   PrintableText(lens.lensPath).c_str());
      return kExitFileError;
    }
  }
  if (command.print == "--distortion-table") {
    std::fputs(kDistortionTableHeader, out);
    // Rows go straight to out as they are formed, on the same --table-step that --rays uses. The
    // header is printed first, so it appears even when there are no rows.
    ForEachDistortionRow(
        state.m_camera, state.m_imageWidth, state.m_imageHeight, lens.tableStep,
        [out](const DistortionRow& row) { std::fputs(FormatDistortionRow(row).c_str(), out); });
  }
  return kExitOk;
}
