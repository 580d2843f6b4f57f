/*
 * Turns world points into pixel positions, one at a time or for a whole object. A point is first
 * moved into camera coordinates; the brown4 lens then divides by depth and distorts, while other
 * lens models go through PixelOfCameraPoint. For brown4 with SSE2, the bulk path handles points in
 * pairs and leaves the rest to the single-point function, so both paths must keep giving equal
 * results.
 */
#include "geometry/projection.h"

#include <cmath>

#include "geometry/lens_projection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

ImagePoint ProjectPoint(const CameraModel& camera, const Point3D& p) {
  const CameraPoint c = CameraFromWorld(camera, p);
  if (camera.lens.id != LensModelId::kBrown4) {
    // Starts as NaN because the call's outcome is not checked here: a point without a pixel must
    // not look like a real position.
    ImagePoint pixel{NAN, NAN};
    PixelOfCameraPoint(camera, c.X, c.Y, c.Z, pixel);
    return pixel;
  }
  // Tested before the division; negative zero matches too, while a tiny nonzero depth is still
  // divided and may land very far out.
  if (c.Z == 0.0) return {0.0, 0.0};
  return PixelFromNormalized(camera, c.X / c.Z, c.Y / c.Z);
}

namespace {

#if defined(__SSE2__)
// Two points at a time, with exactly the operations of CameraFromWorld, Distort and the pixel
// mapping in their order -- a copy that must change whenever Distort's grouping does (see its
// comment in camera_model.h): each lane computes the same bits as ProjectPoint, except that a NaN
// may carry the other sign (no comparison can tell). A lane at depth 0 divides by zero harmlessly
// (IEEE, exceptions masked) and is then replaced by (0, 0).
std::size_t ProjectPairs(const CameraModel& c, const Point3D* in, ImagePoint* out,
                         std::size_t count) {
  const __m128d cwx = _mm_set1_pd(c.center.x);
  const __m128d cwy = _mm_set1_pd(c.center.y);
  const __m128d cwz = _mm_set1_pd(c.center.z);
  __m128d r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = _mm_set1_pd(c.R[i][j]);
  }
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d two = _mm_set1_pd(2.0);
  const __m128d k1 = _mm_set1_pd(c.k1);
  const __m128d k2 = _mm_set1_pd(c.k2);
  const __m128d p1 = _mm_set1_pd(c.p1);
  const __m128d p2 = _mm_set1_pd(c.p2);
  // Doubling first gives the same bits as 2.0 * p1 * x * y evaluated from left to right.
  const __m128d twoP1 = _mm_set1_pd(2.0 * c.p1);
  const __m128d twoP2 = _mm_set1_pd(2.0 * c.p2);
  const __m128d fx = _mm_set1_pd(c.fx);
  const __m128d fy = _mm_set1_pd(c.fy);
  const __m128d cx = _mm_set1_pd(c.cx);
  const __m128d cy = _mm_set1_pd(c.cy);
  const __m128d zero = _mm_setzero_pd();

  std::size_t i = 0;
  // With count = 5 this handles indices 0 to 3 and returns 4, leaving index 4 to the caller.
  for (; i + 2 <= count; i += 2) {
    const Point3D& a = in[i];
    const Point3D& b = in[i + 1];
    const __m128d dx = _mm_sub_pd(_mm_set_pd(b.x, a.x), cwx);
    const __m128d dy = _mm_sub_pd(_mm_set_pd(b.y, a.y), cwy);
    const __m128d dz = _mm_sub_pd(_mm_set_pd(b.z, a.z), cwz);
    __m128d rows[3];
    for (int k = 0; k < 3; ++k) {
      rows[k] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(r[k][0], dx), _mm_mul_pd(r[k][1], dy)),
                           _mm_mul_pd(r[k][2], dz));
    }
    // A NaN depth compares unequal, so it is not masked and its NaN reaches the pixel, as in
    // ProjectPoint.
    const __m128d inPlane = _mm_cmpeq_pd(rows[2], zero);
    const __m128d x = _mm_div_pd(rows[0], rows[2]);
    const __m128d y = _mm_div_pd(rows[1], rows[2]);
    const __m128d r2 = _mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y));
    const __m128d radial =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(k1, r2), one), _mm_mul_pd(_mm_mul_pd(k2, r2), r2));
    const __m128d xd =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(twoP1, x), y), _mm_mul_pd(radial, x)),
                   _mm_mul_pd(p2, _mm_add_pd(_mm_mul_pd(_mm_mul_pd(two, x), x), r2)));
    const __m128d yd =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(p1, _mm_add_pd(_mm_mul_pd(_mm_mul_pd(two, y), y), r2)),
                              _mm_mul_pd(radial, y)),
                   _mm_mul_pd(_mm_mul_pd(twoP2, x), y));
    const __m128d u = _mm_andnot_pd(inPlane, _mm_add_pd(_mm_mul_pd(xd, fx), cx));
    const __m128d v = _mm_andnot_pd(inPlane, _mm_add_pd(_mm_mul_pd(yd, fy), cy));
    // Regroups (u0, u1) and (v0, v1) into (u0, v0) and (u1, v1); each store writes two doubles
    // from x on, so y must directly follow x in ImagePoint.
    _mm_storeu_pd(&out[i].x, _mm_unpacklo_pd(u, v));
    _mm_storeu_pd(&out[i + 1].x, _mm_unpackhi_pd(u, v));
  }
  return i;
}
#else
// Without SSE2 no point is done here, and the caller's loop projects them all.
std::size_t ProjectPairs(const CameraModel&, const Point3D*, ImagePoint*, std::size_t) { return 0; }
#endif

}  // namespace

void ProjectPoints(const CameraModel& camera, const WireObject& object,
                   std::vector<ImagePoint>& imagePoints) {
  const std::size_t count = object.points.size();
  imagePoints.clear();
  imagePoints.resize(count);
  const Point3D* in = object.points.data();
  // Taken after resize, which may move the storage.
  ImagePoint* out = imagePoints.data();
  std::size_t i = camera.lens.id == LensModelId::kBrown4 ? ProjectPairs(camera, in, out, count) : 0;
  for (; i < count; ++i) out[i] = ProjectPoint(camera, in[i]);
}
