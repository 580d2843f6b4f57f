/*
 * Switches the curved and ghost pictures on in the state, and prints the curved edges as CSV. The
 * Take functions only set flags in CommandLine::curves; ApplyCurveSwitches copies them into the
 * state before the walk draws its frames. The table of --curves is computed from the final state
 * and does not look at either flag.
 */
#include "cli/curve_options.h"

#include "geometry/model_edge.h"

#include "cli/command_line.h"
#include "render/draw_object.h"
#include "settings/number_text.h"
#include "state/viewer_state.h"

namespace {

bool TakeCurved(const std::string&, CommandLine& command, std::string&) {
  command.curves.curved = true;
  return true;
}

bool TakeGhost(const std::string&, CommandLine& command, std::string&) {
  command.curves.ghost = true;
  return true;
}

void PrintCurves(ViewerState& state, std::FILE* out) {
  std::fputs("edge,vertex,u,v\n", out);
  // The model shown instead of the object, or the selected object (as --edges numbers them).
  const int type = state.m_objectType;
  const WireModel* model = ShownModel(state);
  // With no model and no valid object selected the table is only its header line, and the run
  // still succeeds.
  if (model == nullptr && (type < 0 || type >= kObjectCount)) return;
  const WireObject& object = model != nullptr ? model->object : state.m_objects[type];
  if (state.m_camera.lens.id != LensModelId::kBrown4) {
    // Under a lens model the image of an edge comes in pieces; each further piece of the same
    // edge counts its vertices from 0 again.
    EdgePieces pieces;
    for (int e = 0; e < object.numEdges; ++e) {
      const Edge& edge = object.edges[e];
      if (!ModelEdge(state.m_camera, object.points[edge.from], object.points[edge.to], edge.kind,
                     state.m_nearClip, state.m_imageWidth, state.m_imageHeight, pieces)) {
        continue;
      }
      for (std::size_t piece = 0; piece < pieces.Count(); ++piece) {
        // Begin and End are positions in the shared vertices array, so the printed number
        // subtracts Begin: a piece from 5 up to 8 prints vertices 0, 1 and 2.
        for (std::size_t i = pieces.Begin(piece); i < pieces.End(piece); ++i) {
          const ImagePoint& p = pieces.vertices[i];
          std::fprintf(out, "%d,%zu,%s,%s\n", e, i - pieces.Begin(piece),
                       FormatDouble17(p.x).c_str(), FormatDouble17(p.y).c_str());
        }
      }
    }
    return;
  }
  for (int e = 0; e < object.numEdges; ++e) {
    // The polyline goes into state.m_curve, one buffer refilled for each edge, which is why the
    // state is not const here. An edge without a curve prints no rows, so edge numbers may skip
    // values but still match the object's own numbering.
    if (!CurvedObjectEdge(state.m_camera, object, object.edges[e], state.m_nearClip,
                          state.m_curve)) {
      continue;
    }
    for (std::size_t i = 0; i < state.m_curve.size(); ++i) {
      const ImagePoint& p = state.m_curve[i];
      std::fprintf(out, "%d,%zu,%s,%s\n", e, i, FormatDouble17(p.x).c_str(),
                   FormatDouble17(p.y).c_str());
    }
  }
}

}  // namespace

void AddCurveOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--curved", nullptr, OptionRole::kSetting, TakeCurved,
      "draw every edge as the lens images it (a curve), not as the\n"
      "chord between its distorted ends", "--render --frames"});
  table.options.push_back({"--ghost", nullptr, OptionRole::kSetting, TakeGhost,
      "draw under the picture, in dim grey, what the ideal pinhole\n"
      "with the same fx, fy, cx, cy sees", "--render --frames"});
  // No apply function is needed: the role kPrint makes the parse put the name into command.print,
  // where RunCurveOutputs looks for it.
  table.options.push_back({"--curves", nullptr, OptionRole::kPrint, nullptr,
      "print the polylines of the curved edges as CSV\n"
      "(edge,vertex,u,v): the same whether the picture is drawn\n"
      "curved or not, so it needs no --curved"});
  // clang-format on
}

void ApplyCurveSwitches(const CommandLine& command, ViewerState& state) {
  // Both switches are assigned rather than only turned on, so a run without the options clears
  // whatever the state held before.
  state.m_curvedEdges = command.curves.curved;
  state.m_pinholeGhost = command.curves.ghost;
}

int RunCurveOutputs(ViewerState& state, const CommandLine& command, std::FILE* out) {
  if (command.print == "--curves") PrintCurves(state, out);
  return kExitOk;
}
