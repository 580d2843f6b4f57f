#pragma once
// The lens model on the command line: --lens-model NAME:V1,V2,... sets the camera's model and its
// parameters (geometry/lens_model.h) after the settings and --camera, with fx, fy, cx, cy from
// them; --rays prints u,v,x,y,z,angle,valid as CSV for the image pixels on the --table-step grid:
// each pixel's unit ray in the camera frame and its angle off the axis in degrees, or valid 0 and
// empty fields where the pixel has no ray.
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "geometry/lens_model.h"
#include "state/viewer_state.h"

struct LensModelOptions {
  bool given = false;
  LensModelId id = LensModelId::kBrown4;
  int count = 0;
  double params[kMaxLensParameters] = {};
};

void AddLensModelOptions(OptionTable& table);

// Parses "NAME:V1,V2,..." into options; false with a one-line message naming the model's
// parameters.
bool ParseLensModel(const std::string& text, LensModelOptions& options, std::string& error);

// Sets the model of --lens-model on state's camera.
void ApplyLensModelOption(const CommandLine& command, ViewerState& state);

// Prints the table of --rays. Returns the exit code.
int RunRayOutputs(const ViewerState& state, const CommandLine& command, std::FILE* out);
