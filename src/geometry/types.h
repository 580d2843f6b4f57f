#pragma once
// Records shared by the camera geometry, the test objects and the renderer.
//
// Conventions, stated once for the whole program:
//  * World frame: right-handed, Z up, arbitrary units; the test objects stand on the plane Z = 0.
//  * Camera frame: (Xc, Yc, Zc) = R * (P - center); x to the image right, y to the image down,
//    z along the viewing direction. Zc is the depth, positive in front of the camera.
//  * Normalized coordinates: (Xc / Zc, Yc / Zc), undistorted unless a name says otherwise.
//  * Pixel coordinates: origin at the top-left corner of the image, u to the right, v down;
//    u = fx * x_d + cx, v = fy * y_d + cy on the distorted normalized point (x_d, y_d).
//    An ImagePoint becomes an integer pixel only when it is handed to OpenCV for drawing, by
//    rounding each coordinate to the nearest integer with halves going to the even neighbour.
#include <vector>

struct Point3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A sub-pixel image position in pixels (see the conventions above).
struct ImagePoint {
  double x = 0.0;
  double y = 0.0;
};

// Kind of an edge. Stored as a 32-bit int; every value other than EDGE_SEGMENT is drawn as
// the infinite line through the edge's two points.
enum EdgeKind : int {
  EDGE_LINE = 0,
  EDGE_SEGMENT = 1,
};

// One edge: indices of its two points and its kind. The order of from and to matters: clipping
// returns the first end on the from side, and dashes start at the first end.
struct Edge {
  int from = 0;
  int to = 0;
  EdgeKind kind = EDGE_SEGMENT;
};

// A planar convex quadrilateral; corners listed in order around its boundary.
struct Face {
  int corner0 = 0;
  int corner1 = 0;
  int corner2 = 0;
  int corner3 = 0;
};

// One wireframe test object. Invariants: numPoints == points.size() == hidden.size(),
// numEdges == edges.size(), numFaces == faces.size(), and every index in edges and faces is a
// valid index into points. Only the hidden flags change after the object has been built.
struct WireObject {
  std::vector<Point3D> points;
  std::vector<bool> hidden;
  std::vector<Edge> edges;
  std::vector<Face> faces;
  int numPoints = 0;
  int numEdges = 0;
  int numFaces = 0;

  // Append helpers keep the counters and the hidden flags in step with the arrays.
  int AddPoint(const Point3D& p) {
    points.push_back(p);
    hidden.push_back(false);
    return numPoints++;
  }
  void AddEdge(const Edge& e) {
    edges.push_back(e);
    ++numEdges;
  }
  void AddFace(const Face& f) {
    faces.push_back(f);
    ++numFaces;
  }
};
