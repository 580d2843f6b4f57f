#pragma once
// The calibration study on the command line: --study OUT.json writes the figures of a study of
// the camera in use (study/study.h; the keys are listed in study/study_json.h), shaped by
// --views N, --noise PX, --board WxH, --square S, --seed N, --trials T and --centre-only.
// A value out of range, or views that cannot be placed, is a usage error (2); a calibration that
// OpenCV refuses, or a file that cannot be written, is status 1.
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "state/viewer_state.h"
#include "study/study.h"

struct CommandLine;

// The values of the study's options, kept in CommandLine::study.
struct StudyOptions {
  std::string path;  // empty: no study
  StudyConfig config;
};

void AddStudyOptions(OptionTable& table);

// Runs the study of --study, if given, on the camera of state and writes its JSON. Returns the
// exit code.
int RunStudyOutputs(const ViewerState& state, const CommandLine& command, std::FILE* err);
