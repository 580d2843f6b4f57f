#pragma once
// What the run starts from: --settings FILE, --object N, the label switches and --keys LIST.
// The run starts as the program does (the settings file, "settings.cfg" when it exists), then
// the calibration file of --camera (calibration_options.h), the object, the label switches; the
// keys are walked after that (picture_options.h writes the frames on the way).
#include <cstdio>

#include "cli/command_line.h"
#include "state/viewer_state.h"

void AddStartOptions(OptionTable& table);

// Reads the settings file into state and starts the viewer without a picture. Returns the exit
// code; a message on err when it is not kExitOk.
int StartFromSettings(const CommandLine& command, ViewerState& state, std::FILE* err);

// Selects the object and sets the label switches of command.
void ApplyObjectAndLabels(const CommandLine& command, ViewerState& state);
