#pragma once
// The headless command line: draw the picture or the scene overview into PNG files, write one
// picture per state of a walk, read and write calibration files, or print the projected points,
// the clipped edges or the camera's matrices, from the same start as the interactive program.
//
//   quorvista [OPTIONS] OUTPUT...
//   quorvista --help | --version
//
// Each thing the command line serves has a file of its own that adds its options to the table
// (options.h says the rules every option follows) and runs its outputs:
//   start_options        --settings, --object, the label switches, --keys
//   calibration_options  --camera, --save-camera
//   picture_options      --render, --overview, --frames, --observer, --overview-size
//   print_options        --points, --edges, --matrices
//   curve_options        --curved, --ghost, --curves
//   lens_options         --lens, --lens-size, --lens-view, --distortion-table, --table-step
//   lens_model_options   --lens-model, --rays
//   model_options        --model, --model-fit
//   study_options        --study and the settings of the calibration study
//   fit_options          --fit-lens, --compare, --undistorted, their reports and settings
// OPTIONS act in this order, whatever their order on the line: the viewer starts as the program
// does (--settings FILE, default "settings.cfg" if it exists), then --camera FILE, --lens-model,
// --object N, the label switches (--pixel-labels / --world-labels, the later one wins); the image
// size is then
// checked once for every output; then --fit-lens fits its model and the fitted camera is the
// camera in use from there on; then --keys LIST is walked, with the frames of --frames written
// after the start and after each key; then --render, --overview, --save-camera, --lens and the
// printing action, in that order, then --compare, the fit's and the comparison's maps and
// reports, and --undistorted, and last the study (--study), on the camera in use.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/curve_options.h"
#include "cli/fit_options.h"
#include "cli/lens_model_options.h"
#include "cli/lens_options.h"
#include "cli/model_options.h"
#include "cli/options.h"
#include "cli/study_options.h"
#include "render/overview.h"
#include "viewer/navigation.h"

// What one command line asks for. The parts of the command line (options.h) each keep their
// values here; a part with many values keeps them in a record of its own.
struct CommandLine {
  enum class Labels { kUnchanged, kPixel, kWorld };
  struct Key {
    NavKey key;
    bool modifier;
  };

  bool help = false;
  bool version = false;
  std::vector<std::string> outputs;  // the outputs and the printing action given, in line order
  std::string print;                 // the printing action given ("--points", ...), empty for none
  std::string renderPath;            // empty: no picture
  std::string overviewPath;          // empty: no overview
  std::string framesFolder;          // empty: no frames
  std::string saveCameraPath;        // empty: no calibration file written
  std::string settingsPath;          // empty: "settings.cfg" when it exists
  std::string cameraPath;            // empty: the intrinsics of the settings
  std::string cameraId;              // --camera-id: which camera of the file; empty: its only one
  std::string cameraModel;           // --camera-model: the file's numbers as that lens model
  std::string cameraFormat;          // --camera-format: the format --save-camera writes
  bool objectGiven = false;
  int object = 0;
  Labels labels = Labels::kUnchanged;
  std::vector<Key> keys;
  Observer observer = kStartObserver;
  int overviewWidth = 640;
  int overviewHeight = 480;
  CurveOptions curves;
  LensOptions lens;            // --lens, --lens-size, --lens-view, --distortion-table, --table-step
  LensModelOptions lensModel;  // --lens-model
  ModelOptions model;
  StudyOptions study;
  FitOptions fit;  // --fit-lens, --compare, --undistorted and their settings
};

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;  // a file could not be read or written, or was refused
constexpr int kExitUsage = 2;

// True when args (without the program name) ask for the command line rather than the dialog:
// the first argument starts with "--".
bool WantsCommandLine(const std::vector<std::string>& args);

// The whole table of options, in the order --help lists them.
OptionTable CommandLineOptions();

// Parses args (without the program name). False with a one-line message on a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// Runs a parsed command line; results go to out, messages to err. Returns the exit code.
int RunCommandLine(const CommandLine& command, std::FILE* out, std::FILE* err);

// Parses and runs; the whole command line in one call.
int CommandLineMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The text printed by --help, made from the table of options.
std::string CommandLineUsage();

// The version line printed by --version and shown in the About box.
constexpr const char* kVersionText = "Quorvista, Version 1.0";
