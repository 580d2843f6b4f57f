#pragma once
// The headless command line: draw the picture into a PNG, or print the projected points or the
// clipped edges of the selected object, from the same start as the interactive program.
//
//   quorvista [OPTIONS] --render OUT.png | --points | --edges
//   quorvista --help | --version
// OPTIONS act in this order, whatever their order on the line: the viewer starts as the program
// does (--settings FILE, default "settings.cfg" if it exists), then --object N, then the label
// switches (--pixel-labels / --world-labels, the later one wins), then --keys LIST, then the
// action.
#include <cstdio>
#include <string>
#include <vector>

#include "viewer/navigation.h"

struct CommandLine {
  enum Action { kNone, kRender, kPoints, kEdges, kHelp, kVersion };
  struct Key {
    NavKey key;
    bool modifier;
  };

  Action action = kNone;
  std::string renderPath;
  std::string settingsPath;  // empty: "settings.cfg" when it exists
  bool objectGiven = false;
  int object = 0;
  enum Labels { kLabelsUnchanged, kPixelLabels, kWorldLabels } labels = kLabelsUnchanged;
  std::vector<Key> keys;
};

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

// True when args (without the program name) ask for the command line rather than the dialog:
// the first argument starts with "--".
bool WantsCommandLine(const std::vector<std::string>& args);

// Parses args (without the program name). False with a one-line message on a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// Runs a parsed command line; results go to out, messages to err. Returns the exit code.
int RunCommandLine(const CommandLine& command, std::FILE* out, std::FILE* err);

// Parses and runs; the whole command line in one call.
int CommandLineMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The text printed by --help.
const char* CommandLineUsage();
