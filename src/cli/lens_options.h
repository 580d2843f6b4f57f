#pragma once
// The lens on the command line: --lens OUT.png writes the lens picture (lens/lens_picture.h, the
// one the window "lens" shows), at --lens-size WxH (default: the image's size scaled down to fit
// 1024 x 768); --distortion-table prints, as CSV, each image pixel on a grid of --table-step N
// pixels (default 16, the last row and column included) with where the pinhole would put its ray
// and how far that is (lens/lens_field.h).
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "state/viewer_state.h"

struct LensOptions {
  std::string lensPath;  // empty: no lens picture
  int lensWidth = 0;     // 0: the default size
  int lensHeight = 0;
  int tableStep = 16;
};

void AddLensOptions(OptionTable& table);

// Writes the picture of --lens and prints the table of --distortion-table. Returns the exit code.
int RunLensOutputs(const ViewerState& state, const CommandLine& command, std::FILE* out,
                   std::FILE* err);
