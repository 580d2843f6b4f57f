#pragma once
// The lens on the command line: --lens OUT.png writes the lens picture (lens/lens_picture.h, the
// one the window "lens" shows, without the window's hint of its key D), at --lens-size WxH
// (default: the image's size scaled down to fit 1024 x 768); --lens-view picks the view: shift (the
// default under brown4), angle (the field angle of each pixel's ray, the default under every other
// lens model; the window's key A switches between the two), or dropped, what the window's key D
// shows, the terms a calibration file (--camera) had beyond k1 k2 p1 p2, refused, before anything
// is written, for a run without such a file; --distortion-table
// prints, as CSV, each image pixel on a grid of --table-step N pixels (default 16, the last row and
// column included) with where the pinhole would put its ray and how far that is
// (lens/lens_field.h).
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "state/viewer_state.h"

struct LensOptions {
  std::string lensPath;  // empty: no lens picture
  int lensWidth = 0;     // 0: the default size
  int lensHeight = 0;
  int tableStep = 16;
  bool droppedView = false;  // --lens-view dropped
  bool angleView = false;    // --lens-view angle
  bool shiftView = false;    // --lens-view shift (the default under brown4 only)
};

void AddLensOptions(OptionTable& table);

// Refuses --lens-view dropped when the calibration file read had no dropped terms: the exit code,
// kExitOk when the view can be drawn.
int CheckLensView(const ViewerState& state, const CommandLine& command, std::FILE* err);

// Writes the picture of --lens and prints the table of --distortion-table. Returns the exit code.
int RunLensOutputs(const ViewerState& state, const CommandLine& command, std::FILE* out,
                   std::FILE* err);
