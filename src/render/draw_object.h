#pragma once
// Drawing of one test object into the viewer's 8-bit one-channel image.
//
// Grey levels: 0 background (the caller clears), 128 dashed hidden edges, 255 solid edges and
// all text. Edges with a hidden end (objects with faces only) are drawn first, dashed; then all
// other edges solid, so that solid pixels win where the two meet. Each drawn edge is followed by
// its end-point labels, and the angle readout comes last.
//
// With m_curvedEdges each edge is drawn as the polyline of CurvedEdge (geometry/curved_edge.h)
// instead of the chord between its ends: a solid edge piece by piece with cv::line, a dashed one
// with the dash pattern running on along the polyline from its first end. The ends, and so the
// labels, stay where they are; without distortion the picture is the same as without the switch.
// With m_pinholeGhost the edges that the ideal pinhole with the same fx, fy, cx, cy (no distortion,
// its own image bounds) sees are drawn first in kGhostGrey, dashed where hidden, without labels.
#include <opencv2/core.hpp>
#include <vector>

#include "geometry/types.h"
#include "state/viewer_state.h"

// Grey values written into the image.
constexpr unsigned char kDashedGrey = 128;
constexpr unsigned char kSolidGrey = 255;
constexpr unsigned char kGhostGrey = 64;

// Draws object into image with the camera, near depth and label switches of view. Rewrites the
// object's hidden flags when it has faces. projected is a scratch list, filled by ProjectPoints.
void DrawObject(const ViewerState& view, WireObject& object, cv::Mat& image,
                std::vector<ImagePoint>& projected);
// The same with a scratch polyline for the curved edges (the redraw passes m_curve), so that a
// redraw allocates nothing once it has grown.
void DrawObject(const ViewerState& view, WireObject& object, cv::Mat& image,
                std::vector<ImagePoint>& projected, std::vector<ImagePoint>& curve);

// Clips edge e of object as the renderer does for brown4 (ClipSegment for EDGE_SEGMENT, ClipLine
// for any other kind, camera's lens model not read), with both ends set to (0, 0) first.
bool ClipEdge(const CameraModel& camera, const WireObject& object, const Edge& e, double near,
              ImagePoint& first, ImagePoint& second);
// The same under camera's own lens model: for any model but brown4, the first and the last vertex
// of ModelEdge's pieces in a width x height picture.
bool ClipEdge(const CameraModel& camera, const WireObject& object, const Edge& e, double near,
              int width, int height, ImagePoint& first, ImagePoint& second);

// Edge e of object as the lens images it: CurvedEdge with the edge's ends and kind.
bool CurvedObjectEdge(const CameraModel& camera, const WireObject& object, const Edge& e,
                      double near, std::vector<ImagePoint>& polyline);

// The ideal pinhole of camera: the same pose and fx, fy, cx, cy, brown4 without distortion, and
// the image bounds of a width x height picture.
CameraModel PinholeOf(const CameraModel& camera, int width, int height);

// The camera of the pinhole ghost under view's picture: PinholeOf view's camera with the picture's
// width and height. The ghost is drawn with it first, in kGhostGrey, without labels; the picture
// goes on top. A model's ghost (render/draw_model.h) is drawn with the same camera and grey.
CameraModel GhostCamera(const ViewerState& view);

// The polyline as DrawObject draws it: solid in grey, or dashed (one untouched pixel, then four in
// grey, the pattern going on from one piece to the next). Each piece goes through EdgeToPixels; a
// piece it refuses is left out. Two vertices draw exactly what the chord between them draws.
void DrawPolyline(cv::Mat& image, const std::vector<ImagePoint>& polyline, bool dashed,
                  unsigned char grey);
