#pragma once
// An edge as the lens images it: the curve, not the chord between its distorted ends.
//
// The visible part of an edge (after the near-plane and image-rectangle cuts of ClipSegment or
// ClipLine) is a straight segment in the normalized undistorted plane. Its image is the curve
// PixelFromNormalized(x1 + (x2 - x1) t, y1 + (y2 - y1) t), t from 0 to 1, sampled adaptively by
// SampleCurve (curve_sampling.h) so that each chord between consecutive vertices stays within
// kCurveTolerance pixels of the curve. The first and last vertices are the pixel ends that
// ClipSegment or ClipLine return, bit for bit; without distortion (k1 = k2 = p1 = p2 = 0) the
// polyline is exactly those two ends.
#include <vector>

#include "geometry/camera_model.h"
#include "geometry/clipping.h"
#include "geometry/types.h"

// True when any of k1, k2, p1, p2 is not zero (a NaN counts as distortion).
bool HasDistortion(const CameraModel& camera);

// Replaces polyline by the image of the normalized segment part, from (x1, y1) to (x2, y2).
// Never fewer than two vertices, never more than kCurveMaxVertices.
void ImageOfNormalizedSegment(const CameraModel& camera, const NormalizedSegment& part,
                              std::vector<ImagePoint>& polyline);

// The edge A-B of the given kind (EDGE_SEGMENT cut as a segment, every other kind as the
// infinite line, as the renderer does) as the lens images it. On true, polyline holds the vertices
// in drawing order, from the end on the A side (ClipSegment's or ClipLine's first) to the other;
// on false nothing of the edge is visible and polyline is unchanged. polyline's capacity is kept,
// so that a caller who reuses it allocates nothing once it has grown.
bool CurvedEdge(const CameraModel& camera, const Point3D& A, const Point3D& B, EdgeKind kind,
                double near, std::vector<ImagePoint>& polyline);
