#pragma once
// Models of the user's own on the command line: --model FILE draws an OBJ file or a point list
// instead of the selected object (as "Load Model..."), --model-fit fits it to the unit box first
// (as "Fit Model to Unit Box").
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "state/viewer_state.h"

// The values of the model's options, a part of CommandLine.
struct ModelOptions {
  std::string path;  // empty: the selected object is drawn
  bool fit = false;
};

void AddModelOptions(OptionTable& table);

// Loads the model of --model, if given, into state, where it takes the object's place. Returns the
// exit code: a refused file is reported on err in one line. With a label switch and a model of
// more than kMaxLabelledPoints points, a note on err says why no labels are drawn.
int LoadModelFile(const CommandLine& command, ViewerState& state, std::FILE* err);
