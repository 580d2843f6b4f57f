#pragma once
// Drawing of a model of the user's own (scene/wire_model.h): in the picture, with its labels, and
// in the overview.
//
// Every vertex is projected once (ProjectModelPoints), with the operations of ProjectPoint in their
// order, and marked when it lies at least the near depth in front of the camera and inside the
// image rectangle, by the very comparisons of ClipSegment and ClipNormalizedSegment. An edge with
// both ends marked lies wholly in view, and the clipper would leave both its ends where they are
// (both cuts of ClipNormalizedSegment then fall on t = 0 and t = 1 exactly): its ends are the two
// projected points, bit for bit, without asking the clipper. Every other edge goes through
// ClipSegment. Then each edge is drawn solid, as the test objects' segments are: EdgeToPixels and
// one cv::line, 1 pixel wide, LINE_8. The pixel of each point in view is rounded once, not once
// per edge: EdgeToPixels of two such ends is the two rounded pixels.
//
// A point set is drawn as marks: a plus of five pixels centred on the rounded projection of each
// marked point (the points ClipSegment shows as the segment P-P).
//
// The switches of the dialog's context menu hold for a model as for a test object
// (render/draw_object.h). With m_curvedEdges, under a lens with distortion, every edge is drawn as
// the polyline of CurvedEdge (a model's edges are all EDGE_SEGMENT) by DrawPolyline, and its labels
// sit at the polyline's ends, which are ClipSegment's ends and so the fast path's, bit for bit;
// without distortion that polyline is the chord, and the fast path draws it. With m_pinholeGhost
// the model is first drawn as GhostCamera sees it, in kGhostGrey, without labels, edges by the
// same fast path; then the picture on top. A point set has no curves: its marks stay marks, and
// the ghost draws them at the pinhole's projections.
#include <opencv2/core.hpp>
#include <vector>

#include "geometry/camera_model.h"
#include "geometry/types.h"
#include "scene/wire_model.h"
#include "state/viewer_state.h"

// Values of ModelScratch::inside: not in view; in view; in view with the pixel ready (its
// projection rounds to an int pixel as ToPixel rounds it, kept in pixels).
constexpr unsigned char kOutOfView = 0;
constexpr unsigned char kInView = 1;
constexpr unsigned char kPixelReady = 2;

// Fills scratch.projected with ProjectPoint of every point of object (bit for bit) and
// scratch.inside with kInView or kPixelReady for the points at depth >= near inside camera's
// image rectangle (kOutOfView for the others), scratch.pixels with the rounded pixel of each
// kPixelReady point. The vectors are resized to the number of points; their capacity is reused.
void ProjectModelPoints(const CameraModel& camera, double near, const WireObject& object,
                        ModelScratch& scratch);

// What drawing one model edge needs: the camera, the near depth, the model's geometry and its
// projected and marked points (from ProjectModelPoints with the same camera and depth).
struct ModelEdgeView {
  const CameraModel& camera;
  double near;
  const WireObject& object;
  const ModelScratch& scratch;
};

// The visible part of edge e as ClipSegment gives it (first on the from side; both (0, 0) first),
// bit for bit, taking the projected ends when both are marked.
bool ClipModelEdge(const ModelEdgeView& view, const Edge& e, ImagePoint& first, ImagePoint& second);

// The one place where a model edge becomes a straight line: ClipModelEdge, then EdgeToPixels, then
// one cv::line in colour (a curved edge is drawn by DrawPolyline instead, see above). True
// when the clipper found a visible part (first and second hold it), even when no pixel of it could
// be drawn, as for the test objects' edges.
bool DrawModelEdge(const ModelEdgeView& view, const Edge& e, const cv::Scalar& colour,
                   cv::Mat& image, ImagePoint& first, ImagePoint& second);

// The mark of a point set's point at p (rounded as every pixel is) in colour; the parts outside
// image are left out. image is 8-bit with one or three channels.
void DrawPointMark(cv::Mat& image, const ImagePoint& p, const cv::Scalar& colour);

// The picture of model with the camera, near depth, label and drawing switches of view, in
// kSolidGrey (over the ghost in kGhostGrey with m_pinholeGhost): every edge (or point mark), each
// edge followed by its end-point labels as DrawEdgeLabels draws them for a test object, each point
// of a point set followed by its labels; no labels for a model of more than kMaxLabelledPoints
// points. curve is the scratch polyline of the curved edges (the redraw passes m_curve).
void DrawModel(const ViewerState& view, const WireModel& model, cv::Mat& image,
               ModelScratch& scratch, std::vector<ImagePoint>& curve);
// The same with a polyline of its own.
void DrawModel(const ViewerState& view, const WireModel& model, cv::Mat& image,
               ModelScratch& scratch);

// The model's edges (or point marks) alone, without labels, in colour, seen by camera with the
// given near depth: the overview's layer of the object.
void DrawModelGeometry(const CameraModel& camera, double near, const WireModel& model,
                       const cv::Scalar& colour, cv::Mat& image, ModelScratch& scratch);
