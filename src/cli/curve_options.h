#pragma once
// The lens's curves on the command line: --curved (every edge drawn as the lens images it) and
// --ghost (the ideal pinhole's picture dimly underneath), both shaping --render and --frames, and
// --curves, which prints the polylines that the curved picture draws as CSV edge,vertex,u,v (edge
// numbered as in --edges, vertices in drawing order, numbers as --edges prints them), whether or
// not --curved is given.
#include <cstdio>

struct CommandLine;
struct OptionTable;
struct ViewerState;

// The values of these options, kept in CommandLine::curves.
struct CurveOptions {
  bool curved = false;  // --curved
  bool ghost = false;   // --ghost
};

void AddCurveOptions(OptionTable& table);

// Sets the state's switches from --curved and --ghost (before the walk, so that the frames follow
// them too).
void ApplyCurveSwitches(const CommandLine& command, ViewerState& state);

// Prints the table of --curves, if that is the printing action given. Returns the exit code.
int RunCurveOutputs(ViewerState& state, const CommandLine& command, std::FILE* out);
