// The command line's table of options says for each setting which outputs it shapes, and the rules
// and the help follow the table. Checked here against the table itself, so that a row added later
// is checked too:
//  * a setting is accepted with every output its row names and refused, with one line naming
//    them, with any other (a setting without a list is accepted with every output); an output
//    that reports on a setting (--fit-report on --fit-lens) is given with it;
//  * the settings of the start (the object, the label switches, the walk of --keys) really change
//    every output their rows name: each such output differs with and without them (they once
//    claimed to matter to every output, and with --lens, --study or --distortion-table changed
//    nothing);
//  * the help names each setting's outputs, and what it says of --curves holds: --curved is
//    refused with --curves alone, and does not change its table when a picture is also drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/test_support.h"

namespace {

using qvtest::CliRun;
using qvtest::RunArgs;
using qvtest::TempWorkDir;

// A value for each option that takes one; every option of the table must be here.
const std::map<std::string, std::string>& SampleValues() {
  static const std::map<std::string, std::string> values = {
      {"--render", "r.png"},
      {"--overview", "o.png"},
      {"--frames", "f"},
      {"--save-camera", "c.yml"},
      {"--lens", "l.png"},
      {"--study", "s.json"},
      {"--settings", "s.cfg"},
      {"--camera", "cam.yml"},
      {"--camera-id", "2"},
      {"--camera-model", "brown4"},
      {"--camera-format", "ros"},
      {"--object", "2"},
      {"--keys", "Up,Left"},
      {"--observer", "10,20,3"},
      {"--overview-size", "320x240"},
      {"--lens-size", "400x300"},
      {"--lens-view", "shift"},
      {"--table-step", "8"},
      {"--model", "m.obj"},
      {"--views", "5"},
      {"--noise", "0.1"},
      {"--board", "4x3"},
      {"--square", "0.2"},
      {"--seed", "3"},
      {"--trials", "2"},
      {"--lens-model", "fisheye:0,0,0,0"},
      {"--fit-report", "fit.json"},
      {"--compare-report", "compare.json"},
      {"--undistorted", "u.png"},
      {"--fit-lens", "opencv:5"},
      {"--fit-angle", "40"},
      {"--compare", "cam.yml"},
      {"--compare-id", "1"},
      {"--balance", "0.5"},
      {"--fov-scale", "1.5"},
  };
  return values;
}

// The setting an output reports on, given with it (nothing for the others).
const std::map<std::string, std::vector<std::string>>& Companions() {
  static const std::map<std::string, std::vector<std::string>> companions = {
      {"--fit-report", {"--fit-lens", "opencv:5"}},
      {"--compare-report", {"--compare", "cam.yml"}},
  };
  return companions;
}

// The output's companion, unless it is the setting itself.
std::vector<std::string> CompanionOf(const OptionRow& output, const OptionRow& setting) {
  const auto found = Companions().find(output.name);
  if (found == Companions().end() || found->second[0] == setting.name) return {};
  return found->second;
}

std::vector<std::string> Given(const OptionRow& row) {
  std::vector<std::string> args{row.name};
  if (row.value != nullptr) {
    const auto value = SampleValues().find(row.name);
    EXPECT_NE(value, SampleValues().end()) << "no sample value for " << row.name;
    args.push_back(value != SampleValues().end() ? value->second : "1");
  }
  return args;
}

std::vector<std::string> Split(const char* names) {
  std::istringstream in(names == nullptr ? "" : names);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

bool Names(const char* names, const std::string& name) {
  for (const std::string& n : Split(names)) {
    if (n == name) return true;
  }
  return false;
}

std::vector<const OptionRow*> Outputs(const OptionTable& table) {
  std::vector<const OptionRow*> outputs;
  for (const OptionRow& row : table.options) {
    if (row.role == OptionRole::kOutput || row.role == OptionRole::kPrint) outputs.push_back(&row);
  }
  return outputs;
}

TEST(OptionRules, ASettingIsAcceptedExactlyWithTheOutputsItsRowNames) {
  const OptionTable table = CommandLineOptions();
  for (const OptionRow& setting : table.options) {
    if (setting.role != OptionRole::kSetting) continue;
    for (const OptionRow* output : Outputs(table)) {
      std::vector<std::string> args = Given(setting);
      const std::vector<std::string> more = Given(*output);
      args.insert(args.end(), more.begin(), more.end());
      const std::vector<std::string> companion = CompanionOf(*output, setting);
      args.insert(args.end(), companion.begin(), companion.end());
      SCOPED_TRACE(std::string(setting.name) + " with " + output->name);
      CommandLine command;
      std::string error;
      const bool parsed = ParseCommandLine(args, command, error);
      if (setting.serves == nullptr || Names(setting.serves, output->name) ||
          (!companion.empty() && Names(setting.serves, companion[0]))) {
        // Accepted (the study's and the lens view's own checks aside, none of which apply here).
        EXPECT_TRUE(parsed) << error;
      } else {
        EXPECT_FALSE(parsed);
        EXPECT_EQ(error.rfind(std::string(setting.name) + " shapes only ", 0), 0u) << error;
        for (const std::string& served : Split(setting.serves)) {
          EXPECT_NE(error.find(served), std::string::npos) << error;
        }
      }
    }
  }
}

// What an output wrote: the printed text, the file's bytes, or every frame's bytes.
std::string Result(const OptionRow& output, const CliRun& run) {
  if (output.role == OptionRole::kPrint) return run.out;
  std::string bytes;
  std::vector<std::string> files;
  const std::string path = SampleValues().at(output.name);
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    bytes += file + ":" + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
  }
  return bytes;
}

TEST(OptionRules, TheStartsSettingsChangeEveryOutputTheirRowsName) {
  const OptionTable table = CommandLineOptions();
  for (const char* name : {"--object", "--pixel-labels", "--world-labels", "--keys"}) {
    const OptionRow* setting = nullptr;
    for (const OptionRow& row : table.options) {
      if (name == std::string(row.name)) setting = &row;
    }
    ASSERT_NE(setting, nullptr) << name;
    ASSERT_NE(setting->serves, nullptr) << name << " claims to shape every output";
    for (const std::string& served : Split(setting->serves)) {
      const OptionRow* output = nullptr;
      for (const OptionRow* row : Outputs(table)) {
        if (served == row->name) output = row;
      }
      ASSERT_NE(output, nullptr) << served;
      SCOPED_TRACE(std::string(name) + " with " + served);
      std::string results[2];
      for (const bool with : {false, true}) {
        TempWorkDir dir;
        std::filesystem::create_directory("f");
        std::vector<std::string> args = Given(*output);
        if (with) {
          const std::vector<std::string> more = Given(*setting);
          args.insert(args.begin(), more.begin(), more.end());
        }
        const CliRun run = RunArgs(args);
        ASSERT_EQ(run.status, 0) << run.err;
        results[with ? 1 : 0] = Result(*output, run);
      }
      EXPECT_GT(results[0].size(), 10u);
      EXPECT_NE(results[0], results[1]) << "the same output with and without " << name;
    }
  }
}

TEST(OptionRules, TheHelpNamesTheOutputsOfEachSetting) {
  const std::string help = CommandLineUsage();
  const OptionTable table = CommandLineOptions();
  for (const OptionRow& row : table.options) {
    if (row.role != OptionRole::kSetting || row.serves == nullptr) continue;
    SCOPED_TRACE(row.name);
    // The row's entry runs from its name to the next option's entry.
    const std::size_t start = help.find(std::string("  ") + row.name + " ");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = help.find("\n  --", start);
    const std::string entry = help.substr(start, end - start);
    EXPECT_NE(entry.find("(for "), std::string::npos) << entry;
    for (const std::string& served : Split(row.serves)) {
      EXPECT_NE(entry.find(served), std::string::npos) << entry;
    }
  }
}

TEST(OptionRules, CurvesNeedNoCurvedAndDoNotChangeWithIt) {
  TempWorkDir dir;
  dir.Write("barrel.cfg", "2\n0.5\n-1\n1.5\n0\n-40\n300\n300\n320\n240\n-0.2\n0\n0\n0\n640\n480\n");
  const CliRun alone = RunArgs({"--settings", "barrel.cfg", "--curved", "--curves"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--curved shapes only --render or --frames"), std::string::npos)
      << alone.err;
  const CliRun plain = RunArgs({"--settings", "barrel.cfg", "--curves"});
  const CliRun curved =
      RunArgs({"--settings", "barrel.cfg", "--curved", "--render", "r.png", "--curves"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(curved.status, 0) << curved.err;
  EXPECT_GT(plain.out.size(), 100u);
  EXPECT_EQ(curved.out, plain.out);
  const std::string help = CommandLineUsage();
  EXPECT_EQ(help.find("with or without --curved"), std::string::npos);
  EXPECT_NE(help.find("needs no --curved"), std::string::npos);
}

}  // namespace
