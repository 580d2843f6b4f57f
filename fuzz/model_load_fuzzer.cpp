// Fuzz target: the model reader on arbitrary file contents, then the drawing of what it loaded.
//
// Model files come from every exporter there is and from hand edits. The first byte of an input
// picks the format by its lowest bit (odd, such as 'o': OBJ; even, such as 'p': a point list);
// the rest is the whole file, read by ReadModelText into a model that holds a sentinel. The
// sanitizers catch out-of-bounds access and undefined behaviour. On top of that the target checks
// what the reader promises:
//  * a refusal leaves the model exactly as it was and says why in one line, starting
//    "the model file '<path>' was not loaded: " and ending in a full stop;
//  * a loaded model has at least one point, all finite; counts that match its arrays; distinct
//    edges between two different valid vertices, every one a segment; a point set exactly when it
//    has no edges;
//  * fitted, every point lies in the unit cube; unfitted again, the file's points come back bit
//    for bit;
//  * it draws into a small picture, with labels, without a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "model/model_file.h"
#include "viewer/viewer.h"

namespace {

using qv_fuzz::SameBits;
using qv_fuzz::StartsWith;

WireModel Sentinel() {
  WireModel model;
  model.name = "sentinel";
  model.object.AddPoint({-1.5, -2.5, -3.5});
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool obj = (data[0] & 1) != 0;
  const std::string path = obj ? "fuzz.obj" : "fuzz.xyz";
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  WireModel model = Sentinel();
  std::string message;
  const bool loaded =
      ReadModelText(text, obj ? ModelFormat::kObj : ModelFormat::kPointList, path, model, message);
  QV_CHECK(message.find('\n') == std::string::npos && message.find('\r') == std::string::npos,
           "the message is more than one line", message);
  if (!loaded) {
    QV_CHECK(model.name == "sentinel" && model.object.numPoints == 1 &&
                 SameBits(model.object.points[0].z, -3.5) && model.object.edges.empty(),
             "a refused file changed the model", message);
    QV_CHECK(StartsWith(message, "the model file '" + path + "' was not loaded: "),
             "a refusal without its message", message);
    QV_CHECK(message.size() > 2 && message.back() == '.', "a refusal message without its end",
             message);
    return 0;
  }

  const WireObject& o = model.object;
  QV_CHECK(message.empty(), "a loaded model with a message", message);
  QV_CHECK(o.numPoints >= 1 && static_cast<std::size_t>(o.numPoints) == o.points.size() &&
               o.hidden.size() == o.points.size() && o.numEdges >= 0 &&
               static_cast<std::size_t>(o.numEdges) == o.edges.size() && o.numFaces == 0 &&
               o.faces.empty(),
           "counts that do not match the arrays");
  QV_CHECK(model.pointSet == o.edges.empty(), "a point set with edges, or edges without one");
  QV_CHECK(model.name == path && !model.fitted, "a wrong name or a fitted model", model.name);
  for (const Point3D& p : o.points) {
    QV_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z),
             "a loaded coordinate is not finite");
  }
  std::set<std::pair<int, int>> seen;
  for (const Edge& e : o.edges) {
    QV_CHECK(e.from >= 0 && e.to >= 0 && e.from < o.numPoints && e.to < o.numPoints,
             "an edge names no vertex", std::to_string(e.from) + "-" + std::to_string(e.to));
    QV_CHECK(e.from != e.to && e.kind == EDGE_SEGMENT,
             "an edge from a vertex to itself, or a line");
    QV_CHECK(seen.insert({std::min(e.from, e.to), std::max(e.from, e.to)}).second,
             "an edge comes twice", std::to_string(e.from) + "-" + std::to_string(e.to));
  }

  const std::vector<Point3D> file = o.points;
  FitModelToUnitBox(model, true);
  for (const Point3D& p : o.points) {
    QV_CHECK(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && p.z >= 0.0 && p.z <= 1.0,
             "a fitted point outside the unit cube",
             std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
  }
  FitModelToUnitBox(model, false);
  for (std::size_t i = 0; i < file.size(); ++i) {
    QV_CHECK(SameBits(o.points[i].x, file[i].x) && SameBits(o.points[i].y, file[i].y) &&
                 SameBits(o.points[i].z, file[i].z),
             "unfitting did not bring back the file's points");
  }

  ViewerState state;
  state.m_imageWidth = 64;
  state.m_imageHeight = 48;
  state.m_cx = 32;
  state.m_cy = 24;
  state.m_fx = state.m_fy = 40;
  state.m_showPixelCoord = 1;
  ConfigureViewer(state);
  state.m_model = std::move(model);
  state.m_showModel = true;
  QV_CHECK(Refresh(state, nullptr, nullptr), "a loaded model could not be drawn");
  return 0;
}
