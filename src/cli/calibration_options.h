#pragma once
// Camera files on the command line: --camera FILE takes the intrinsics, the lens model and the
// image size from a camera file (as "Load Camera..."), --camera-id ID picks a camera of a file of
// several, --camera-model NAME reads the file's lens numbers as that model; --save-camera FILE
// writes the camera in use in the format of its name (.yml, .yaml OpenCV, .txt COLMAP) or of
// --camera-format.
#include <cstdio>

#include "cli/command_line.h"
#include "state/viewer_state.h"

void AddCalibrationOptions(OptionTable& table);

// Loads the calibration file of --camera, if given, into state. Returns the exit code; a
// message on err when the file is refused, and its note (what the lens model leaves out) when
// it is loaded with one.
int LoadCameraFile(const CommandLine& command, ViewerState& state, std::FILE* err);

// Writes the file of --save-camera, if given. Returns the exit code.
int RunCalibrationOutputs(const ViewerState& state, const CommandLine& command, std::FILE* err);
