#pragma once
// Adaptive sampling of a plane curve by chords, for drawing the image of a straight edge (or of the
// image's border) as the lens bends it.
//
// The curve c(t), t from 0 to 1, is cut into pieces by halving the parameter interval. A piece is
// kept when the three points of the curve at its quarters lie within kCurveTolerance of the chord
// between its ends (distances measured after scaling x by scaleX and y by scaleY, so that a curve
// in normalized coordinates can be measured in pixels); otherwise both halves are tried in turn.
// The depth (kCurveMaxDepth halvings) and the number of vertices (kCurveMaxVertices) are bounded,
// so that no camera, however hostile, makes the sampling hang or grow without limit: where a bound
// is reached, or a distance is not a number, the piece is kept as it is.
#include <cmath>
#include <cstddef>
#include <vector>

#include "geometry/types.h"

// Largest distance, in pixels, between a drawn chord and the curve it stands for.
constexpr double kCurveTolerance = 0.25;
// Bounds of the sampling of one curve.
constexpr int kCurveMaxDepth = 20;
constexpr std::size_t kCurveMaxVertices = 4097;

// Distance of p from the segment a-b after scaling x by sx and y by sy; NaN when any input is not
// finite.
inline double ScaledDistanceToChord(const ImagePoint& a, const ImagePoint& b, const ImagePoint& p,
                                    double sx, double sy) {
  const double ax = a.x * sx;
  const double ay = a.y * sy;
  const double bx = b.x * sx - ax;
  const double by = b.y * sy - ay;
  const double px = p.x * sx - ax;
  const double py = p.y * sy - ay;
  const double length2 = bx * bx + by * by;
  double t = length2 > 0.0 ? (px * bx + py * by) / length2 : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return std::hypot(px - t * bx, py - t * by);
}

namespace curve_sampling_detail {

template <typename Curve>
void Refine(const Curve& curve, double t0, const ImagePoint& p0, double t1, const ImagePoint& p1,
            const ImagePoint& middle, int depth, double sx, double sy, std::size_t limit,
            std::vector<ImagePoint>& out) {
  const double tm = t0 + (t1 - t0) * 0.5;
  const ImagePoint q1 = curve(t0 + (tm - t0) * 0.5);
  const ImagePoint q3 = curve(tm + (t1 - tm) * 0.5);
  const bool close = !(ScaledDistanceToChord(p0, p1, middle, sx, sy) > kCurveTolerance) &&
                     !(ScaledDistanceToChord(p0, p1, q1, sx, sy) > kCurveTolerance) &&
                     !(ScaledDistanceToChord(p0, p1, q3, sx, sy) > kCurveTolerance);
  // Halving adds at least one vertex; keep room for it, for this piece's end and for the end of
  // each piece still waiting to the right (at most one per level above).
  if (close || depth >= kCurveMaxDepth ||
      out.size() + 2 + static_cast<std::size_t>(depth) > limit) {
    out.push_back(p1);
    return;
  }
  Refine(curve, t0, p0, tm, middle, q1, depth + 1, sx, sy, limit, out);
  Refine(curve, tm, middle, t1, p1, q3, depth + 1, sx, sy, limit, out);
}

}  // namespace curve_sampling_detail

// Appends to out the vertices after the first of the polyline that stands for curve: the interior
// samples in increasing t, then end. start must be curve(0) and end curve(1); they are taken as
// given (start is not appended: the caller has it in place already), so that the ends stay exactly
// what the caller computed. Curve is called as ImagePoint(double t) for t strictly inside (0, 1).
// At most kCurveMaxVertices - 1 vertices are appended.
template <typename Curve>
void SampleCurve(const Curve& curve, const ImagePoint& start, const ImagePoint& end, double scaleX,
                 double scaleY, std::vector<ImagePoint>& out) {
  const std::size_t limit = out.size() + kCurveMaxVertices - 1;
  curve_sampling_detail::Refine(curve, 0.0, start, 1.0, end, curve(0.5), 0, scaleX, scaleY, limit,
                                out);
}
