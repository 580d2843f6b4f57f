#pragma once
// Clipping of edges to the near plane and to the image rectangle.
//
// All cutting happens in normalized undistorted coordinates against camera.xMin..yMax, borders
// included, with exact comparisons. Only the two resulting ends are distorted and mapped to
// pixels, through the same routines as ProjectPoints: an end that no stage moves comes out bit
// for bit equal to the projected point. Nothing is reported: false means nothing is visible,
// and then the outputs are left untouched.
#include "geometry/camera_model.h"
#include "geometry/types.h"

// The visible part of an edge in normalized undistorted coordinates, before distortion: the
// segment (x1, y1)-(x2, y2). Its two ends, through PixelFromNormalized, are the pixel ends that
// ClipSegment and ClipLine return, bit for bit.
struct NormalizedSegment {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

// Intersection of the ranges [a0, a1] and [b0, b1], each given with its bounds in either order.
// Sets lo and hi in every case; true when lo <= hi (a single shared value counts).
bool IntersectRanges(double a0, double a1, double b0, double b1, double& lo, double& hi);

// Cuts the normalized segment (x1, y1)-(x2, y2) to the image rectangle. On true the ends are
// replaced by those of the part inside, the (x1, y1) side first; on false they are unchanged.
// A segment with a NaN or infinite coordinate has no image: false.
bool ClipNormalizedSegment(const CameraModel& camera, double& x1, double& y1, double& x2,
                           double& y2);

// The visible part of the segment A-B: depth >= near and inside the image rectangle. On true,
// first is the pixel position of its end on the A side and second that on the B side.
bool ClipSegment(const CameraModel& camera, ImagePoint& first, ImagePoint& second, Point3D A,
                 Point3D B, double near);

// The same cut as ClipSegment, stopping before the distortion: on true, part holds the visible
// part in normalized undistorted coordinates, the A side first; on false part is unchanged.
bool VisibleSegment(const CameraModel& camera, Point3D A, Point3D B, double near,
                    NormalizedSegment& part);

// Cuts the image line through a = (xa, ya) and b = (xb, yb) of a 3D line whose points a and b
// lie at depths za and zb (not 0; equal exactly when the line is parallel to the image plane) to
// the stretch between the near-plane image and the vanishing point, and to the rectangle. On
// true the two ends replace a and b, in the order met when walking the image line from a to b.
// A NaN or infinite coordinate of a or b: false.
bool ClipNormalizedLine(const CameraModel& camera, double& xa, double& ya, double& xb, double& yb,
                        double near, double za, double zb);

// The visible part of the infinite line through A and B, as pixel positions of its two ends in
// the order of ClipNormalizedLine (after a point at depth 0 has been mirrored through the other).
bool ClipLine(const CameraModel& camera, ImagePoint& first, ImagePoint& second, Point3D A,
              Point3D B, double near);

// The same cut as ClipLine, stopping before the distortion (see VisibleSegment).
bool VisibleLine(const CameraModel& camera, Point3D A, Point3D B, double near,
                 NormalizedSegment& part);
