/*
 * Prints the scene's points, its edges or the camera's matrices for use by other programs.
 * RunPrintOutputs picks the table by the option name held in command.print. The two CSV tables
 * share ShownObject and work out projection, hiding and clipping anew from the camera in the
 * state, so they need no picture drawn first. They also store results in the state, which is why
 * it is not const.
 */
#include "cli/print_options.h"

#include <cmath>

#include "calibration/camera_matrices.h"
#include "geometry/projection.h"
#include "render/draw_object.h"
#include "scene/hidden_points.h"
#include "settings/number_text.h"

namespace {

// The model shown instead of the object, or the selected object; nullptr for neither.
WireObject* ShownObject(ViewerState& state) {
  // The model comes first, whatever object number is selected. A number outside 0 to kObjectCount
  // - 1 gives nullptr, and the tables then consist of their heading line alone.
  if (state.m_showModel) return &state.m_model.object;
  const int type = state.m_objectType;
  return type >= 0 && type < kObjectCount ? &state.m_objects[type] : nullptr;
}

void PrintPoints(ViewerState& state, std::FILE* out) {
  std::fputs("index,x,y,z,depth,u,v,hidden\n", out);
  WireObject* shown = ShownObject(state);
  if (shown == nullptr) return;
  WireObject& object = *shown;
  // Fills m_projected so that its element i belongs to point i, which the loop relies on.
  ProjectPoints(state.m_camera, object, state.m_projected);
  if (object.numFaces > 0) MarkHiddenPoints(state.m_camera, object);
  for (int i = 0; i < object.numPoints; ++i) {
    const Point3D& p = object.points[i];
    // Depth is the Z coordinate in the camera's frame, not the distance from the camera's centre.
    const double depth = CameraFromWorld(state.m_camera, p).Z;
    const ImagePoint& q = state.m_projected[i];
    // Under a lens model, a point outside its domain has no pixel: empty u and v.
    const bool imaged = state.m_camera.lens.id == LensModelId::kBrown4 || !std::isnan(q.x);
    // The formatted strings are temporaries that live until the end of this statement, also those
    // inside the conditionals, so their c_str() pointers must not be kept in variables beforehand.
    std::fprintf(out, "%d,%s,%s,%s,%s,%s,%s,%d\n", i, FormatDouble17(p.x).c_str(),
                 FormatDouble17(p.y).c_str(), FormatDouble17(p.z).c_str(),
                 FormatDouble17(depth).c_str(), imaged ? FormatDouble17(q.x).c_str() : "",
                 imaged ? FormatDouble17(q.y).c_str() : "", object.hidden[i] ? 1 : 0);
  }
}

void PrintEdges(ViewerState& state, std::FILE* out) {
  std::fputs("index,from,to,kind,style,visible,u1,v1,u2,v2\n", out);
  WireObject* shown = ShownObject(state);
  if (shown == nullptr) return;
  WireObject& object = *shown;
  const bool hasFaces = object.numFaces > 0;
  if (hasFaces) MarkHiddenPoints(state.m_camera, object);
  for (int e = 0; e < object.numEdges; ++e) {
    const Edge& edge = object.edges[e];
    // One hidden end is enough: an edge from a visible point to a hidden one is dashed. Without
    // faces nothing can hide a point, so the flags are not consulted and the edge is solid.
    const bool dashed = hasFaces && (object.hidden[edge.from] || object.hidden[edge.to]);
    ImagePoint first, second;
    // An edge that is clipped away still gets its row, with visible 0, so the index column has no
    // gaps.
    const bool visible = ClipEdge(state.m_camera, object, edge, state.m_nearClip,
                                  state.m_imageWidth, state.m_imageHeight, first, second);
    std::fprintf(out, "%d,%d,%d,%d,%s,%d,%s,%s,%s,%s\n", e, edge.from, edge.to,
                 static_cast<int>(edge.kind), dashed ? "dashed" : "solid", visible ? 1 : 0,
                 FormatDouble17(first.x).c_str(), FormatDouble17(first.y).c_str(),
                 FormatDouble17(second.x).c_str(), FormatDouble17(second.y).c_str());
  }
}

}  // namespace

// These rows have no apply function, so the reader of the line records the option's name in
// command.print. The names must match the comparisons in RunPrintOutputs.
void AddPrintOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--points", nullptr, OptionRole::kPrint, nullptr,
      "print the projected points as CSV"});
  table.options.push_back({"--edges", nullptr, OptionRole::kPrint, nullptr,
      "print the clipped edges as CSV"});
  table.options.push_back({"--matrices", nullptr, OptionRole::kPrint, nullptr,
      "print the camera's matrices (K, dist, R, C, t, P, image size,\n"
      "bounds, fold radius) as one JSON object"});
  // clang-format on
}

int RunPrintOutputs(ViewerState& state, const CommandLine& command, std::FILE* out,
                    std::FILE* err) {
  // A name that is not one of these three prints nothing and returns kExitOk, so the call does no
  // harm for other printing actions.
  if (command.print == "--points") {
    PrintPoints(state, out);
  } else if (command.print == "--edges") {
    PrintEdges(state, out);
  } else if (command.print == "--matrices") {
    const CameraMatrices matrices =
        ComputeCameraMatrices(state.m_camera, state.m_imageWidth, state.m_imageHeight);
    std::string json = FormatMatricesJson(matrices);
    std::string undistorted, message;
    // Asked before anything is printed: on failure standard output stays empty instead of holding
    // half an answer.
    if (!UndistortedMatricesJson(state, command, undistorted, message)) {
      std::fprintf(err, "quorvista: %s\n", message.c_str());
      return kExitFileError;
    }
    // The undistorted view goes in as the object's last member.
    if (!undistorted.empty() && !json.empty() && json.back() == '}') {
      // The text goes in before the closing brace: {"a":1} with ,"b":2 becomes {"a":1,"b":2}. No
      // comma is added here, so the inserted text has to bring its own.
      json.insert(json.size() - 1, undistorted);
    }
    std::fprintf(out, "%s\n", json.c_str());
  }
  return kExitOk;
}
