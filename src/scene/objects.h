#pragma once
// The four built-in wireframe test objects, all one unit wide in x and standing on Z = 0:
//   0 parallel line: the infinite lines x = 0 and x = 1 along y     4 points, 2 edges, 0 faces
//   1 rectangle: the unit square                                     4 points, 4 edges, 0 faces
//   2 box: the unit cube, bottom corners 0-3 and top corners 4-7     8 points, 12 edges, 6 faces
//   3 ladder: rails x = 0 and x = 1 from y = 0 to 5, six rungs      12 points, 8 edges, 0 faces
#include <array>

#include "geometry/types.h"

// Index of an object in the array of test objects and of the object radio buttons.
enum ObjectType : int {
  OBJECT_PARALLEL_LINE = 0,
  OBJECT_RECTANGLE = 1,
  OBJECT_BOX = 2,
  OBJECT_LADDER = 3,
};
constexpr int kObjectCount = 4;

using ObjectSet = std::array<WireObject, kObjectCount>;

// Appends the geometry of the four objects to freshly constructed, empty objects. It does not
// clear them first: a second call would append a second copy.
void BuildObjects(ObjectSet& objects);
