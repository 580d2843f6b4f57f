#pragma once
// Tables printed on standard output: --points (the projected points), --edges (the clipped
// edges), both CSV, and --matrices (the camera's matrices, one JSON object; with --undistorted or
// --balance also the undistorted view, cli/fit_options.h).
#include <cstdio>

#include "cli/command_line.h"
#include "state/viewer_state.h"

void AddPrintOptions(OptionTable& table);

// Prints the table of the printing action given, if it is one of these; messages to err. Returns
// the exit code.
int RunPrintOutputs(ViewerState& state, const CommandLine& command, std::FILE* out, std::FILE* err);
