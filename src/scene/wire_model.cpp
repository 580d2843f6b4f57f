#include "scene/wire_model.h"

#include <utility>

void FitModelToUnitBox(WireModel& model, bool fit) {
  if (fit == model.fitted) return;
  std::vector<Point3D>& points = model.object.points;
  if (!fit) {
    points = std::move(model.filePoints);
    model.filePoints = std::vector<Point3D>();
    model.fitted = false;
    return;
  }
  model.filePoints = points;
  model.fitted = true;
  if (points.empty()) return;
  Point3D lo = points[0];
  Point3D hi = points[0];
  for (const Point3D& p : points) {
    lo = {p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
    hi = {p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
  }
  // Everything in halves, so that no span overflows however far apart the finite points lie:
  // half an offset from the middle over half the longest side lies in [-0.5, 0.5].
  const double sx = hi.x * 0.5 - lo.x * 0.5;
  const double sy = hi.y * 0.5 - lo.y * 0.5;
  const double sz = hi.z * 0.5 - lo.z * 0.5;
  double halfSide = sx > sy ? sx : sy;
  if (sz > halfSide) halfSide = sz;
  const double midX = lo.x * 0.5 + hi.x * 0.5;
  const double midY = lo.y * 0.5 + hi.y * 0.5;
  auto unit = [halfSide](double offset) { return halfSide > 0.0 ? offset / halfSide : 0.0; };
  // Rounding may take a point a hair past a face of the cube: it is held on the face.
  auto inCube = [](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
  for (Point3D& p : points) {
    p = {inCube(unit(p.x * 0.5 - midX * 0.5) + 0.5), inCube(unit(p.y * 0.5 - midY * 0.5) + 0.5),
         inCube(unit(p.z * 0.5 - lo.z * 0.5))};
  }
}

std::string ModelSummary(const WireModel& model) {
  std::string text = model.name + ", " + std::to_string(model.object.numPoints) + " points";
  if (!model.pointSet) text += ", " + std::to_string(model.object.numEdges) + " edges";
  return text;
}
