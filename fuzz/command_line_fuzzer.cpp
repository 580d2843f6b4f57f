// Fuzz target: the headless command line on arbitrary argument lists.
//
// The input is split at NUL bytes into the arguments (without the program name). Every list goes
// through ParseCommandLine, which must either accept it or give a message. An accepted list is
// then run by RunCommandLine with its output and messages going to /dev/null, after two
// substitutions that keep the run inside this process's scratch folder:
//  * the --settings value is not used as a path but as the text of a settings file written to
//    the scratch folder (a value starting with '!' stands for a file that does not exist), so the
//    fuzzer reaches the reader with any text but never opens a file of its choosing;
//  * the --render file name is replaced by a file in the scratch folder.
// RunCommandLine must come back with one of the documented exit codes, and a --render that
// succeeded must have written an image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "viewer/command_line.h"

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
  QV_CHECK(command.action != CommandLine::kNone, "ParseCommandLine accepted a line without action");

  const qv_fuzz::ScratchDir& scratch = qv_fuzz::Scratch();
  if (!command.settingsPath.empty()) {
    if (command.settingsPath[0] == '!') {
      command.settingsPath = scratch.File("missing.cfg");
    } else {
      const std::string content = command.settingsPath;
      command.settingsPath = scratch.File("settings.cfg");
      qv_fuzz::WriteFile(command.settingsPath, content.data(), content.size());
    }
  }
  if (command.action == CommandLine::kRender) {
    command.renderPath = scratch.File("out.png");
    std::remove(command.renderPath.c_str());
  }

  const int code = RunCommandLine(command, DevNull(), DevNull());
  QV_CHECK(code == kExitOk || code == kExitFileError || code == kExitUsage,
           "RunCommandLine returned an undocumented exit code", std::to_string(code));
  if (command.action == CommandLine::kRender && code == kExitOk) {
    QV_CHECK(!qv_fuzz::ReadFile(command.renderPath).empty(), "--render succeeded without an image");
  }
  return 0;
}
