#pragma once
// A wireframe model or a point set of the user's own, loaded from a file (src/model), which takes
// the place of the selected test object wherever one is drawn or printed.
//
// The geometry is held as a WireObject so that everything written for the test objects (the
// clipper, the labels, the CSV of points and edges) applies unchanged: its points in world units,
// its distinct edges, each an EDGE_SEGMENT, numbered in the order the file first names them and
// directed as first named; no faces, so no point is ever hidden.
#include <string>
#include <vector>

#include "geometry/types.h"

// Most vertices, and most distinct edges, a model may have.
constexpr int kMaxModelElements = 16000000;

// Labels are drawn for a model of at most this many points; beyond that they would hide the
// picture, and the label switches say why nothing is drawn.
constexpr int kMaxLabelledPoints = 100;

struct WireModel {
  WireObject object;
  // True for a point list (and an OBJ file without faces or polylines): the points are drawn as
  // small marks and there are no edges.
  bool pointSet = false;
  // The file's name without its folder, as the user sees it (made printable).
  std::string name;
  // While the model is fitted to the unit box: the points as the file gives them (object.points
  // then holds the fitted ones). Empty otherwise.
  std::vector<Point3D> filePoints;
  bool fitted = false;
};

// Whether model's labels are drawn: it has at most kMaxLabelledPoints points.
inline bool ModelLabelled(const WireModel& model) {
  return model.object.numPoints <= kMaxLabelledPoints;
}

// Scales and moves the points uniformly so that their bounding box fits the unit cube [0, 1]^3 as
// the test objects sit: resting on z = 0 and centred on x = y = 0.5, the longest side 1 long (a
// model of a single place is only moved). fit = false brings back the file's points bit for bit.
// Calling it with the state the model is already in changes nothing.
void FitModelToUnitBox(WireModel& model, bool fit);

// "corridor.obj, 120 points, 200 edges" or "scan.xyz, 5000 points".
std::string ModelSummary(const WireModel& model);
