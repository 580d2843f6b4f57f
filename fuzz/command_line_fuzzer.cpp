// Fuzz target: the headless command line on arbitrary argument lists.
//
// The input is split at NUL bytes into the arguments (without the program name). Every list goes
// through ParseCommandLine, which must either accept it or give a message. An accepted list is
// then run by RunCommandLine with its output and messages going to /dev/null, after substitutions
// that keep the run inside this process's scratch folder:
//  * the --settings value is not used as a path but as the text of a settings file written to
//    the scratch folder (a value starting with '!' stands for a file that does not exist), so the
//    fuzzer reaches the reader with any text but never opens a file of its choosing;
//  * the --camera value is treated the same way, as the text of a calibration file, and so is the
//    --model value, as an OBJ file when it starts with 'o' and as a point list otherwise;
//  * the --render, --overview, --lens and --save-camera file names are replaced by files in the
//    scratch folder, and --frames by a folder in it; so is the --study file, and a study is cut
//    down to a few small views and two trials (a long study is a long run, not a finding).
// --lens-model takes any text; the lens models' parameters reach the picture, the rays, the curves
// and the matrices through it. RunCommandLine must come back with one of the documented exit
// codes, and a --render, --overview or --lens that succeeded must have written an image.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fuzz_support.h"

namespace {

std::FILE* DevNull() {
  static std::FILE* const file = std::fopen("/dev/null", "w");
  if (file == nullptr) qv_fuzz::Fail("cannot open /dev/null");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
      if (i == size || text[i] == '\0') {
        args.emplace_back(text + start, i - start);
        start = i + 1;
      }
    }
  }

  CommandLine command;
  std::string error;
  if (!ParseCommandLine(args, command, error)) {
    QV_CHECK(!error.empty(), "ParseCommandLine refused a command line without a message");
    return 0;
  }
  QV_CHECK(command.help || command.version || !command.outputs.empty(),
           "ParseCommandLine accepted a line without action");

  const qv_fuzz::ScratchDir& scratch = qv_fuzz::Scratch();
  // A value that is the text of a file: "!" for a file that does not exist.
  auto asFile = [&](std::string& value, const char* name) {
    if (value.empty()) return;
    if (value[0] == '!') {
      value = scratch.File("missing.cfg");
      return;
    }
    const std::string content = value;
    value = scratch.File(name);
    qv_fuzz::WriteFile(value, content.data(), content.size());
  };
  asFile(command.settingsPath, "settings.cfg");
  asFile(command.cameraPath, "camera.yml");
  const bool obj = !command.model.path.empty() && command.model.path[0] == 'o';
  asFile(command.model.path, obj ? "model.obj" : "model.txt");
  auto scratchOutput = [&](std::string& path, const char* name) {
    if (path.empty()) return;
    path = scratch.File(name);
    std::remove(path.c_str());
  };
  scratchOutput(command.renderPath, "out.png");
  scratchOutput(command.overviewPath, "overview.png");
  scratchOutput(command.saveCameraPath, "saved.yml");
  scratchOutput(command.lens.lensPath, "lens.png");
  if (!command.framesFolder.empty()) command.framesFolder = scratch.File("frames");
  // A long walk of frames is a long run, not a finding: keep the frames to a few.
  if (!command.framesFolder.empty() && command.keys.size() > 8) command.keys.resize(8);
  if (!command.framesFolder.empty()) mkdir(command.framesFolder.c_str(), 0700);
  scratchOutput(command.study.path, "study.json");
  if (!command.study.path.empty()) {
    StudyConfig& study = command.study.config;
    study.views = std::min(study.views, 3);
    study.boardWidth = std::min(study.boardWidth, 4);
    study.boardHeight = std::min(study.boardHeight, 4);
    study.trials = std::min(study.trials, 2);
  }

  const int code = RunCommandLine(command, DevNull(), DevNull());
  QV_CHECK(code == kExitOk || code == kExitFileError || code == kExitUsage,
           "RunCommandLine returned an undocumented exit code", std::to_string(code));
  if (code == kExitOk) {
    if (!command.renderPath.empty()) {
      QV_CHECK(!qv_fuzz::ReadFile(command.renderPath).empty(),
               "--render succeeded without an image");
    }
    if (!command.overviewPath.empty()) {
      QV_CHECK(!qv_fuzz::ReadFile(command.overviewPath).empty(),
               "--overview succeeded without an image");
    }
    if (!command.lens.lensPath.empty()) {
      QV_CHECK(!qv_fuzz::ReadFile(command.lens.lensPath).empty(),
               "--lens succeeded without an image");
    }
  }
  return 0;
}
