/*
 * Writes the pictures of a run: single images, the overview and the numbered frames of a key walk.
 * The Take functions check and store the values, and PictureFiles announces every path that will
 * be written before any drawing starts. RunWalkAndPictures then steps the state through the keys,
 * writing frames as it goes, and draws the last pictures from the state the walk ends in. All
 * images leave through WritePng, and the first failure ends the run with its exit code.
 */
#include "cli/picture_options.h"

#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "render/overview.h"
#include "settings/message_text.h"
#include "settings/number_text.h"
#include "viewer/viewer.h"

namespace {

bool TakeRender(const std::string& value, CommandLine& command, std::string& error) {
  return TakePngPath("--render", value, command.renderPath, error);
}

bool TakeOverview(const std::string& value, CommandLine& command, std::string& error) {
  return TakePngPath("--overview", value, command.overviewPath, error);
}

bool TakeFrames(const std::string& value, CommandLine& command, std::string& error) {
  if (value.empty()) {
    error = "--frames needs a folder";
    return false;
  }
  command.framesFolder = value;
  return true;
}

bool TakeObserver(const std::string& value, CommandLine& command, std::string& error) {
  // The limits in the message come from the constants, so the text follows when they change.
  if (!ParseObserver(value, command.observer)) {
    error = "--observer needs AZ,EL,DIST: azimuth -180..180 and elevation " +
            FormatDouble15(kMinElevation) + ".." + FormatDouble15(kMaxElevation) +
            " in degrees, distance " + FormatDouble15(kMinDistance) + ".." +
            FormatDouble15(kMaxDistance) + " world units, not '" + PrintableText(value) + "'";
    return false;
  }
  return true;
}

bool TakeOverviewSize(const std::string& value, CommandLine& command, std::string& error) {
  if (!ParseSize(value, command.overviewWidth, command.overviewHeight)) {
    error =
        "--overview-size needs WxH in pixels, such as 640x480, not '" + PrintableText(value) + "'";
    return false;
  }
  // ParseSize accepts any digits that fit an int, so the permitted range is tested separately
  // here. The size is stored in command even when it is refused; the false result is what stops
  // the run from using it.
  const std::string problem = CheckImageSize(command.overviewWidth, command.overviewHeight);
  if (!problem.empty()) {
    error = "--overview-size: " + problem;
    return false;
  }
  return true;
}

// The four-digit frame name in folder: image_0000.png, overview_0000.png, ...
std::string FrameName(const std::string& folder, const char* kind, std::size_t index) {
  // The width of four is a minimum: index 7 gives "_0007.png" and index 10000 gives "_10000.png".
  // Even a 20-digit index needs 26 characters with the final null, so 32 are enough.
  char number[32];
  std::snprintf(number, sizeof number, "_%04zu.png", index);
  return folder + "/" + kind + number;
}

bool PictureFiles(const CommandLine& command, std::vector<FileUse>& files, std::string&) {
  if (!command.renderPath.empty()) files.push_back({"--render", command.renderPath});
  if (!command.overviewPath.empty()) files.push_back({"--overview", command.overviewPath});
  if (!command.framesFolder.empty()) {
    // The limit is inclusive because the start has a frame of its own: three keys give the indexes
    // 0 to 3. The names and the link policy must stay the same as those WriteFrames uses, or the
    // check for clashing outputs would look at other files than the ones written.
    for (std::size_t k = 0; k <= command.keys.size(); ++k) {
      files.push_back(
          {"--frames", FrameName(command.framesFolder, "image", k), true, LinkPolicy::kReplace});
      if (!command.overviewPath.empty()) {
        files.push_back({"--frames", FrameName(command.framesFolder, "overview", k), true,
                         LinkPolicy::kReplace});
      }
    }
  }
  return true;
}

// stat follows links, so a link that leads to a folder counts as one. A path that cannot be looked
// up counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Draws the picture of the state and writes it to path; a message on err when that fails.
int WritePicture(ViewerState& state, const std::string& path, LinkPolicy links, std::FILE* err) {
  std::string error;
  // The picture is redrawn from the current state on each call, so a key step needs no drawing of
  // its own. When the drawing is refused, the message is passed on and no file is touched.
  if (!Refresh(state, nullptr, &error)) {
    std::fprintf(err, "quorvista: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!WritePng(path, state.m_image, links)) {
    std::fprintf(err, "quorvista: cannot write the image '%s'\n", PrintableText(path).c_str());
    return kExitFileError;
  }
  return kExitOk;
}

int WriteOverview(const ViewerState& state, const CommandLine& command, const std::string& path,
                  LinkPolicy links, cv::Mat& image, OverviewScratch& scratch, std::FILE* err) {
  // Rows come before columns, hence the height first. create keeps the buffer it has when size and
  // type are unchanged, so the frames of a walk share one allocation.
  image.create(command.overviewHeight, command.overviewWidth, CV_8UC3);
  DrawOverview(state, command.observer, image, scratch);
  if (!WritePng(path, image, links)) {
    std::fprintf(err, "quorvista: cannot write the overview '%s'\n", PrintableText(path).c_str());
    return kExitFileError;
  }
  return kExitOk;
}

// The frames of one state: DIR/image_NNNN.png and, with --overview, DIR/overview_NNNN.png. A
// link in the folder is replaced, never followed: nothing is written outside it.
int WriteFrames(ViewerState& state, const CommandLine& command, std::size_t index,
                cv::Mat& overview, OverviewScratch& scratch, std::FILE* err) {
  const int status = WritePicture(state, FrameName(command.framesFolder, "image", index),
                                  LinkPolicy::kReplace, err);
  // A failed picture skips the overview of the same frame, and without --overview the frame is
  // complete here.
  if (status != kExitOk || command.overviewPath.empty()) return status;
  return WriteOverview(state, command, FrameName(command.framesFolder, "overview", index),
                       LinkPolicy::kReplace, overview, scratch, err);
}

}  // namespace

bool WritePng(const std::string& path, const cv::Mat& image, LinkPolicy links) {
  // cv::imwrite does not notice a short write (a full disk, a file size limit) and would leave a
  // truncated picture behind; encode in memory and replace the file only when all is written.
  std::vector<uchar> png;
  // imencode can report failure either by its result or by an exception, for instance on an empty
  // image. Both become false, so that the callers can print their message and return an exit code.
  try {
    if (!cv::imencode(".png", image, png)) return false;
  } catch (const cv::Exception&) {
    return false;
  }
  return ReplaceFile(path, png.data(), png.size(), links);
}

void AddPictureOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--render", "OUT.png", OptionRole::kOutput, TakeRender,
      "draw the picture into an 8-bit grey PNG"});
  table.options.push_back({"--overview", "OUT.png", OptionRole::kOutput, TakeOverview,
      "draw the scene overview (the camera in its world) into a\ncolour PNG"});
  table.options.push_back({"--frames", "DIR", OptionRole::kOutput, TakeFrames,
      "write DIR/image_0000.png after the start and one more after\n"
      "each key of --keys (with --overview also overview_NNNN.png);\nDIR must exist"});
  // The defaults in this help text and the next are written out by hand, so a changed default must
  // be changed here too. Both settings name --overview alone: given with --frames but without
  // --overview they are refused, as no overview would be drawn.
  table.options.push_back({"--observer", "AZ,EL,DIST", OptionRole::kSetting, TakeObserver,
      "where the overview's observer stands: azimuth and elevation\n"
      "in degrees, distance in world units (default -50,35,6)", "--overview"});
  table.options.push_back({"--overview-size", "WxH", OptionRole::kSetting, TakeOverviewSize,
      "the overview's size in pixels (default 640x480)", "--overview"});
  // clang-format on
  table.checks.push_back(PictureFiles);
}

// Changes state: after the call it stands where the last key left it. Frames written before a
// failure stay on disk, since each is a finished file of its own.
int RunWalkAndPictures(const CommandLine& command, ViewerState& state, std::FILE* err) {
  const bool frames = !command.framesFolder.empty();
  // Tested before the first key, so a missing folder is reported once, with nothing drawn or
  // written.
  if (frames && !IsFolder(command.framesFolder)) {
    std::fprintf(err, "quorvista: the folder '%s' for --frames does not exist\n",
                 PrintableText(command.framesFolder).c_str());
    return kExitFileError;
  }
  // One overview and its scratch for the frames and the last picture: the camera's field of view
  // is worked out once while the intrinsics stay.
  cv::Mat overview;
  OverviewScratch scratch;
  if (frames) {
    const int status = WriteFrames(state, command, 0, overview, scratch, err);
    if (status != kExitOk) return status;
  }
  // Frame 0 is the start, so key k leads to frame k + 1. The keys are applied even without
  // --frames, because the last pictures show the state after the walk: with two keys, --render
  // shows the same state as image_0002.png.
  for (std::size_t k = 0; k < command.keys.size(); ++k) {
    NavigationStep(state, command.keys[k].key, command.keys[k].modifier);
    if (frames) {
      const int status = WriteFrames(state, command, k + 1, overview, scratch, err);
      if (status != kExitOk) return status;
    }
  }
  if (!command.renderPath.empty()) {
    // Unlike the frames, a path the user named in full is written through a link at its last name.
    const int status = WritePicture(state, command.renderPath, LinkPolicy::kFollow, err);
    if (status != kExitOk) return status;
  }
  if (!command.overviewPath.empty()) {
    const int status = WriteOverview(state, command, command.overviewPath, LinkPolicy::kFollow,
                                     overview, scratch, err);
    if (status != kExitOk) return status;
  }
  return kExitOk;
}
