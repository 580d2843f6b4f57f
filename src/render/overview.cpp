#include "render/overview.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "geometry/clipping.h"
#include "geometry/curve_sampling.h"
#include "geometry/field_of_view.h"
#include "geometry/lens_projection.h"
#include "geometry/pixel_ray.h"
#include "geometry/radial_fold.h"
#include "render/draw_model.h"
#include "render/draw_object.h"
#include "render/pixel.h"

namespace {

// --- Numbers as text --------------------------------------------------------------------------

// Appends v as printf's "%.<decimals>f" writes it in the "C" locale, whatever the process locale
// (the comma of a German locale would break "AZ,EL,DIST"), but without the minus sign of a value
// that rounds to zero ("-0.0" reads as a mistake). Magnitudes from 1e15 on, infinities and NaN
// take the general form with six digits, which keeps every text short.
void AppendNumber(std::string& out, double v, int decimals) {
  char buffer[64];
  char* const end = buffer + sizeof buffer;
  const std::to_chars_result r =
      std::fabs(v) < 1e15 ? std::to_chars(buffer, end, v, std::chars_format::fixed, decimals)
                          : std::to_chars(buffer, end, v, std::chars_format::general, 6);
  if (r.ec != std::errc()) return;  // cannot happen: 64 characters hold either form
  const char* begin = buffer;
  if (*begin == '-') {
    bool zero = true;
    for (const char* p = begin + 1; p != r.ptr; ++p) zero = zero && (*p == '0' || *p == '.');
    if (zero) ++begin;
  }
  out.append(begin, static_cast<std::size_t>(r.ptr - begin));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One field of "AZ,EL,DIST": blanks, an optional sign, a decimal number, blanks. Moves p past it.
bool ParseField(const char*& p, const char* end, double& value) {
  while (p != end && IsBlank(*p)) ++p;
  // from_chars takes a minus sign but not a plus sign; a plus must not be followed by a sign.
  if (p != end && *p == '+') {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) return false;
  }
  const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr == p) return false;
  p = r.ptr;
  while (p != end && IsBlank(*p)) ++p;
  return std::isfinite(value);
}

bool Within(double v, double lo, double hi) { return lo <= v && v <= hi; }

// --- Drawing ----------------------------------------------------------------------------------

// The clipped edge first-second, as pixels, in colour.
void DrawClipped(cv::Mat& image, const ImagePoint& first, const ImagePoint& second,
                 const OverviewColour& colour) {
  cv::Point p1;
  cv::Point p2;
  if (EdgeToPixels(first, second, p1, p2)) {
    cv::line(image, p1, p2, ToScalar(colour), 1, cv::LINE_8, 0);
  }
}

void DrawSegment(cv::Mat& image, const CameraModel& observer, const Point3D& a, const Point3D& b,
                 const OverviewColour& colour) {
  ImagePoint first;
  ImagePoint second;
  if (ClipSegment(observer, first, second, a, b, kNearClip)) {
    DrawClipped(image, first, second, colour);
  }
}

// The pixel of a world point when the observer sees it: the single-point segment P-P survives the
// clipper exactly when P lies at least kNearClip in front and inside the image rectangle.
bool PixelOf(const CameraModel& observer, const Point3D& p, cv::Point& pixel) {
  ImagePoint first;
  ImagePoint second;
  return ClipSegment(observer, first, second, p, p, kNearClip) && ToPixel(first, pixel);
}

Point3D Along(const Point3D& from, const double (&direction)[3], double length) {
  return {from.x + length * direction[0], from.y + length * direction[1],
          from.z + length * direction[2]};
}

void DrawText(cv::Mat& image, const std::string& text, cv::Point origin,
              const OverviewColour& colour) {
  cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, kOverviewTextScale, ToScalar(colour),
              1, cv::LINE_8, false);
}

// Layer 1: the grid on z = 0 and the world axes with their letters.
void DrawGround(const CameraModel& observer, cv::Mat& image) {
  constexpr double lo = kGridMin;
  constexpr double hi = kGridMax;
  for (int i = kGridMin; i <= kGridMax; ++i) {
    const double v = i;
    DrawSegment(image, observer, {v, lo, 0.0}, {v, hi, 0.0}, kGridColour);
    DrawSegment(image, observer, {lo, v, 0.0}, {hi, v, 0.0}, kGridColour);
  }
  struct Axis {
    Point3D end;
    OverviewColour colour;
    const char* letter;
  };
  const Axis axes[3] = {{{1.0, 0.0, 0.0}, kAxisXColour, "x"},
                        {{0.0, 1.0, 0.0}, kAxisYColour, "y"},
                        {{0.0, 0.0, 1.0}, kAxisZColour, "z"}};
  for (const Axis& axis : axes) {
    DrawSegment(image, observer, {0.0, 0.0, 0.0}, axis.end, axis.colour);
    cv::Point pixel;
    if (PixelOf(observer, axis.end, pixel)) {
      cv::putText(image, axis.letter, {pixel.x + kAxisLetterOffsetX, pixel.y + kAxisLetterOffsetY},
                  cv::FONT_HERSHEY_SIMPLEX, kOverviewTextScale, ToScalar(axis.colour), 1,
                  cv::LINE_8, false);
    }
  }
}

// The point C + depth * R^T (x, y, 1) on the ray of the normalized point (x, y).
Point3D OnRay(const CameraModel& camera, double x, double y, double depth) {
  const double(&R)[3][3] = camera.R;
  const double direction[3] = {(x * R[0][0] + y * R[1][0]) + R[2][0],
                               (x * R[0][1] + y * R[1][1]) + R[2][1],
                               (x * R[0][2] + y * R[1][2]) + R[2][2]};
  return Along(camera.center, direction, depth);
}

// The point C + length * R^T ray. For brown4's rays (x, y, 1) this is OnRay's point bit for bit
// (1 * R[2][k] is R[2][k]).
Point3D OnRay(const CameraModel& camera, const Point3D& ray, double length) {
  const double(&R)[3][3] = camera.R;
  const double direction[3] = {(ray.x * R[0][0] + ray.y * R[1][0]) + ray.z * R[2][0],
                               (ray.x * R[0][1] + ray.y * R[1][1]) + ray.z * R[2][1],
                               (ray.x * R[0][2] + ray.y * R[1][2]) + ray.z * R[2][2]};
  return Along(camera.center, direction, length);
}

// The pixel at parameter t along the image's border from corner `from` to corner `to`.
ImagePoint BorderPixel(const ImagePoint& from, const ImagePoint& to, double t) {
  return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

// A fresh run of the field of view, reusing its buffer.
std::vector<Point3D>& NextRun(FieldOfView& view) {
  if (view.runCount == view.runs.size()) view.runs.emplace_back();
  std::vector<Point3D>& run = view.runs[view.runCount++];
  run.clear();
  return run;
}

// The pieces of one side of the image's border (t from 0 to 1) whose pixels have a ray: each
// piece is found on a coarse scan of 64 steps, and each of its ends that is not a corner is
// narrowed down by 40 halvings to where the rays stop. piece(lo, hi) is called for
// each, in order. Returns true when some pixel of the side has no ray.
template <typename HasRay, typename Piece>
bool ForEachRayPiece(const HasRay& hasRay, const Piece& piece) {
  constexpr int kScan = 64;
  constexpr int kHalvings = 40;
  bool missing = false;
  int k = 0;
  while (k <= kScan) {
    if (!hasRay(double(k) / kScan)) {
      missing = true;
      ++k;
      continue;
    }
    const int first = k;
    while (k + 1 <= kScan && hasRay(double(k + 1) / kScan)) ++k;
    const int last = k;
    ++k;
    double lo = double(first) / kScan;
    double hi = double(last) / kScan;
    if (first > 0) {
      double out = double(first - 1) / kScan;
      for (int i = 0; i < kHalvings; ++i) {
        const double mid = out + (lo - out) * 0.5;
        (hasRay(mid) ? lo : out) = mid;
      }
    }
    if (last < kScan) {
      double out = double(last + 1) / kScan;
      for (int i = 0; i < kHalvings; ++i) {
        const double mid = hi + (out - hi) * 0.5;
        (hasRay(mid) ? hi : out) = mid;
      }
    }
    piece(lo, hi);
  }
  return missing;
}

// The part of one side of the image's border whose pixels have a ray, as runs of rays: each piece
// of ForEachRayPiece is sampled as the curved edges are (chords within kCurveTolerance
// pixels of the pinhole image of the rays). Returns true when some pixel of the side has no ray.
// fold is AnalyseRadialMap(camera.k1, camera.k2).
bool BorderSideRuns(const CameraModel& camera, const RadialFold& fold, const ImagePoint& from,
                    const ImagePoint& to, FieldOfView& view) {
  auto hasRay = [&](double t) {
    const ImagePoint p = BorderPixel(from, to, t);
    double x = 0.0;
    double y = 0.0;
    return PixelRay(camera, fold, p.x, p.y, kDrawingRayPixels, x, y);
  };
  auto rayAt = [&](double t) {
    const ImagePoint p = BorderPixel(from, to, t);
    double x = (p.x - camera.cx) / camera.fx;
    double y = (p.y - camera.cy) / camera.fy;
    // Between two pixels with a ray a narrow stretch may have none; it keeps Undistort's estimate.
    if (!PixelRay(camera, fold, p.x, p.y, kDrawingRayPixels, x, y)) Undistort(camera, x, y);
    return ImagePoint{x, y};
  };
  return ForEachRayPiece(hasRay, [&](double lo, double hi) {
    std::vector<ImagePoint>& rays = view.normalized;
    rays.clear();
    rays.push_back(rayAt(lo));
    if (hi > lo) {
      SampleCurve([&](double t) { return rayAt(lo + (hi - lo) * t); }, rays.front(), rayAt(hi),
                  camera.fx, camera.fy, rays);
    }
    std::vector<Point3D>& run = NextRun(view);
    for (const ImagePoint& p : rays) run.push_back({p.x, p.y, 1.0});
  });
}

// Where the lens folds inside the image, the field of view ends at the fold: the circle of radius
// foldRadius in the normalized plane, as runs where its image lies inside the image.
void FoldCircleRuns(const CameraModel& camera, double foldRadius, int width, int height,
                    FieldOfView& view) {
  constexpr int kSteps = 256;
  auto inside = [&](const ImagePoint& p) {
    return p.x >= 0.0 && p.x <= width && p.y >= 0.0 && p.y <= height;
  };
  double px = foldRadius;
  double py = 0.0;
  ImagePoint previous = PixelFromNormalized(camera, px, py);
  std::vector<Point3D>* run = nullptr;
  for (int i = 1; i <= kSteps; ++i) {
    const double angle = 2.0 * kPi * i / kSteps;
    const double x = foldRadius * std::cos(angle);
    const double y = foldRadius * std::sin(angle);
    const ImagePoint pixel = PixelFromNormalized(camera, x, y);
    if (inside(previous) && inside(pixel)) {
      if (run == nullptr) {
        run = &NextRun(view);
        run->push_back({px, py, 1.0});
      }
      run->push_back({x, y, 1.0});
    } else {
      run = nullptr;
    }
    px = x;
    py = y;
    previous = pixel;
  }
}

// --- The field of view under a lens model other than brown4 ---------------------------------

// Distance of p from the segment a-b in space; NaN when any input is not finite.
double DistanceToChord(const Point3D& a, const Point3D& b, const Point3D& p) {
  const double bx = b.x - a.x;
  const double by = b.y - a.y;
  const double bz = b.z - a.z;
  const double px = p.x - a.x;
  const double py = p.y - a.y;
  const double pz = p.z - a.z;
  const double length2 = bx * bx + by * by + bz * bz;
  double t = length2 > 0.0 ? (px * bx + py * by + pz * bz) / length2 : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const double dx = px - t * bx;
  const double dy = py - t * by;
  const double dz = pz - t * bz;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// curve_sampling.h's halving rule for a curve of unit rays, measured in space: a piece is kept
// when the rays at its quarters lie within kOutlineTolerance of its chord. ray(t, fallback) gives
// the ray at t, or fallback where the pixel has none.
template <typename Ray>
void RefineRays(const Ray& ray, double t0, const Point3D& p0, double t1, const Point3D& p1,
                const Point3D& middle, int depth, std::size_t limit, std::vector<Point3D>& out) {
  const double tm = t0 + (t1 - t0) * 0.5;
  const Point3D q1 = ray(t0 + (tm - t0) * 0.5, middle);
  const Point3D q3 = ray(tm + (t1 - tm) * 0.5, middle);
  const bool close = !(DistanceToChord(p0, p1, middle) > kOutlineTolerance) &&
                     !(DistanceToChord(p0, p1, q1) > kOutlineTolerance) &&
                     !(DistanceToChord(p0, p1, q3) > kOutlineTolerance);
  if (close || depth >= kCurveMaxDepth ||
      out.size() + 2 + static_cast<std::size_t>(depth) > limit) {
    out.push_back(p1);
    return;
  }
  RefineRays(ray, t0, p0, tm, middle, q1, depth + 1, limit, out);
  RefineRays(ray, tm, middle, t1, p1, q3, depth + 1, limit, out);
}

// BorderSideRuns under a lens model: the runs of RayOfPixel's unit rays along one side, their
// ends narrowed by halving to where the rays stop, sampled on the unit sphere. Returns true when
// some pixel of the side has no ray.
bool ModelBorderSideRuns(const CameraModel& camera, const ImagePoint& from, const ImagePoint& to,
                         FieldOfView& view) {
  auto hasRay = [&](double t) {
    const ImagePoint p = BorderPixel(from, to, t);
    Point3D ray;
    return RayOfPixel(camera, p.x, p.y, ray);
  };
  // Between two pixels with a ray a narrow stretch may have none; the piece's own point stands
  // in for it there.
  auto rayAt = [&](double t, const Point3D& fallback) {
    const ImagePoint p = BorderPixel(from, to, t);
    Point3D ray;
    return RayOfPixel(camera, p.x, p.y, ray) ? ray : fallback;
  };
  return ForEachRayPiece(hasRay, [&](double lo, double hi) {
    std::vector<Point3D>& run = NextRun(view);
    const Point3D start = rayAt(lo, {});
    run.push_back(start);
    if (hi > lo) {
      auto ray = [&](double t, const Point3D& fallback) {
        return rayAt(lo + (hi - lo) * t, fallback);
      };
      const Point3D end = rayAt(hi, start);
      const std::size_t limit = run.size() + kCurveMaxVertices - 1;
      RefineRays(ray, 0.0, start, 1.0, end, ray(0.5, start), 0, limit, run);
    }
  });
}

// Where the model's domain ends inside the image, the field of view ends at the domain's edge:
// the directions maxAngle off the axis, as runs where their image lies inside the image. Nothing
// when the domain reaches straight back (its edge is a single direction).
void DomainEdgeRuns(const CameraModel& camera, int width, int height, FieldOfView& view) {
  constexpr int kSteps = 256;
  // Just inside the cone, so that rounding does not put the edge outside the domain.
  const double theta = DomainAngle(camera) * (1.0 - 1e-12);
  if (!(theta < kPi * (1.0 - 1e-9))) return;
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  auto inside = [&](const Point3D& ray) {
    ImagePoint p;
    return PixelOfCameraPoint(camera, ray.x, ray.y, ray.z, p) && p.x >= 0.0 && p.x <= width &&
           p.y >= 0.0 && p.y <= height;
  };
  Point3D previous{s, 0.0, c};
  bool previousInside = inside(previous);
  std::vector<Point3D>* run = nullptr;
  for (int i = 1; i <= kSteps; ++i) {
    const double angle = 2.0 * kPi * i / kSteps;
    const Point3D ray{s * std::cos(angle), s * std::sin(angle), c};
    const bool rayInside = inside(ray);
    if (previousInside && rayInside) {
      if (run == nullptr) {
        run = &NextRun(view);
        run->push_back(previous);
      }
      run->push_back(ray);
    } else {
      run = nullptr;
    }
    previous = ray;
    previousInside = rayInside;
  }
}

// The corners, the border runs, the line naming the model and, where the domain ends inside the
// image, its edge and the note, under a lens model other than brown4.
void ModelFieldOfView(const CameraModel& camera, int width, int height, FieldOfView& view) {
  const ImagePoint corners[4] = {
      {0.0, 0.0}, {double(width), 0.0}, {double(width), double(height)}, {0.0, double(height)}};
  bool missing = false;
  for (int i = 0; i < 4; ++i) {
    Point3D ray;
    view.cornerHasRay[i] = RayOfPixel(camera, corners[i].x, corners[i].y, ray);
    view.cornerRay[i] = view.cornerHasRay[i] ? ray : Point3D{};
    missing = !view.cornerHasRay[i] || missing;
    missing = ModelBorderSideRuns(camera, corners[i], corners[(i + 1) % 4], view) || missing;
    view.sideEnd[i] = view.runCount;
  }
  // Every border pixel's ray is looked at only for a size the program accepts.
  const bool sized = width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
  const FieldOfViewAngles angles = sized ? FieldOfViewAnglesOf(camera, width, height)
                                         : FieldOfViewAngles{NAN, NAN, NAN, NAN, false};
  missing = angles.domainInsideImage || missing;
  view.lensLine = "lens ";
  view.lensLine += LensModelInfoOf(camera.lens.id).name;
  if (std::isnan(angles.diagonal)) {
    view.lensLine += ", no diagonal field of view: a corner pixel has no ray";
  } else {
    view.lensLine += ", diagonal field of view ";
    AppendNumber(view.lensLine, angles.diagonal, 1);
    view.lensLine += " degrees";
  }
  if (missing) {
    DomainEdgeRuns(camera, width, height, view);
    view.foldLine = "domain ends inside the image (";
    AppendNumber(view.foldLine, DomainAngle(camera) * 180.0 / kPi, 1);
    view.foldLine += " deg off axis): outline stops";
  }
}

// The field of view of camera for a width x height image, computed again only when the
// intrinsics, the lens or the size differ from those it holds.
const FieldOfView& FieldOfViewOf(const CameraModel& camera, int width, int height,
                                 FieldOfView& view) {
  const double intrinsics[8] = {camera.fx, camera.fy, camera.cx, camera.cy,
                                camera.k1, camera.k2, camera.p1, camera.p2};
  const LensModel& lens = camera.lens;
  if (view.width == width && view.height == height &&
      std::memcmp(view.intrinsics, intrinsics, sizeof intrinsics) == 0 && view.lensId == lens.id &&
      view.lensCount == lens.count &&
      std::memcmp(view.lensParams, lens.params, sizeof lens.params) == 0) {
    return view;
  }
  std::memcpy(view.intrinsics, intrinsics, sizeof intrinsics);
  view.lensId = lens.id;
  view.lensCount = lens.count;
  std::memcpy(view.lensParams, lens.params, sizeof lens.params);
  view.width = width;
  view.height = height;
  view.runCount = 0;
  view.foldLine.clear();
  view.lensLine.clear();
  if (lens.id != LensModelId::kBrown4) {
    ModelFieldOfView(camera, width, height, view);
    return view;
  }
  const ImagePoint corners[4] = {
      {0.0, 0.0}, {double(width), 0.0}, {double(width), double(height)}, {0.0, double(height)}};
  const RadialFold fold = AnalyseRadialMap(camera.k1, camera.k2);
  bool missing = false;
  for (int i = 0; i < 4; ++i) {
    double x = 0.0;
    double y = 0.0;
    view.cornerHasRay[i] =
        PixelRay(camera, fold, corners[i].x, corners[i].y, kDrawingRayPixels, x, y);
    view.cornerRay[i] = {x, y, 1.0};
    missing = !view.cornerHasRay[i] || missing;
    missing = BorderSideRuns(camera, fold, corners[i], corners[(i + 1) % 4], view) || missing;
    view.sideEnd[i] = view.runCount;
  }
  if (missing) {
    if (fold.folds) {
      FoldCircleRuns(camera, fold.foldRadius, width, height, view);
      view.foldLine = "lens folds back at r = ";
      AppendNumber(view.foldLine, fold.foldRadius, 4);
      view.foldLine += " inside the image: the outline stops at the fold";
    } else {
      view.foldLine = "part of the image's border has no ray: the outline stops there";
    }
  }
  return view;
}

// Layer 3: the pyramid through the rays of the image's corner pixels, the outline at depth 1
// through the rays of its border pixels, the camera's axes and its centre.
void DrawCamera(const ViewerState& view, const CameraModel& observer, cv::Mat& image,
                OverviewScratch& scratch) {
  const CameraModel& camera = view.m_camera;
  const Point3D& centre = camera.center;
  const FieldOfView& field =
      FieldOfViewOf(camera, view.m_imageWidth, view.m_imageHeight, scratch.fieldOfView);
  const double depth = PyramidDepth(view);
  auto drawRuns = [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::vector<Point3D>& rays = field.runs[r];
      for (std::size_t i = 0; i + 1 < rays.size(); ++i) {
        DrawSegment(image, observer, OnRay(camera, rays[i], 1.0), OnRay(camera, rays[i + 1], 1.0),
                    kCameraColour);
      }
    }
  };
  // Each corner's pyramid edge, then the border side that starts there; the fold circle last.
  std::size_t begin = 0;
  for (int i = 0; i < 4; ++i) {
    if (field.cornerHasRay[i]) {
      DrawSegment(image, observer, centre, OnRay(camera, field.cornerRay[i], depth),
                  kPyramidColour);
    }
    drawRuns(begin, field.sideEnd[i]);
    begin = field.sideEnd[i];
  }
  drawRuns(begin, field.runCount);
  const OverviewColour axisColours[3] = {kAxisXColour, kAxisYColour, kAxisZColour};
  for (int row = 0; row < 3; ++row) {
    DrawSegment(image, observer, centre, Along(centre, camera.R[row], kCameraAxisLength),
                axisColours[row]);
  }
  cv::Point pixel;
  if (PixelOf(observer, centre, pixel)) {
    cv::circle(image, pixel, 3, ToScalar(kCameraColour), cv::FILLED, cv::LINE_8, 0);
  }
}

// Whether the camera has a ray to draw to p, and whether the main picture shows p. brown4: p in
// front of the camera, shown when its single-point segment survives the clipper. Any other model:
// p in front or imaged by the model, shown when it is at least the near distance from the centre,
// in the domain and its pixel inside the picture (ModelEdge's rule).
bool RayToPoint(const ViewerState& view, const Point3D& p, bool& shown) {
  const CameraModel& camera = view.m_camera;
  const CameraPoint c = CameraFromWorld(camera, p);
  if (camera.lens.id == LensModelId::kBrown4) {
    if (!(c.Z > 0.0)) return false;
    ImagePoint first;
    ImagePoint second;
    shown = ClipSegment(camera, first, second, p, p, view.m_nearClip);
    return true;
  }
  ImagePoint pixel;
  const bool imaged = PixelOfCameraPoint(camera, c.X, c.Y, c.Z, pixel);
  if (!imaged && !(c.Z > 0.0)) return false;
  const double distance = std::sqrt(c.X * c.X + c.Y * c.Y + c.Z * c.Z);
  shown = imaged && distance >= view.m_nearClip && pixel.x >= 0.0 && pixel.x <= view.m_imageWidth &&
          pixel.y >= 0.0 && pixel.y <= view.m_imageHeight;
  return true;
}

// Layer 4: a ray from the camera centre to each object point the camera has one to; the faint
// ones first, so that a shown point's ray stays whole where two cross.
void DrawRays(const ViewerState& view, const WireObject& object, const CameraModel& observer,
              cv::Mat& image) {
  const CameraModel& camera = view.m_camera;
  for (int pass = 0; pass < 2; ++pass) {
    const bool shownPass = pass == 1;
    for (const Point3D& p : object.points) {
      bool shown = false;
      if (!RayToPoint(view, p, shown) || shown != shownPass) continue;
      DrawSegment(image, observer, camera.center, p, shown ? kShownRayColour : kClippedRayColour);
    }
  }
}

}  // namespace

cv::Scalar ToScalar(const OverviewColour& colour) {
  return cv::Scalar(colour.b, colour.g, colour.r, 0);
}

Observer OrbitObserver(Observer observer, double dxPixels, double dyPixels) {
  if (!std::isfinite(dxPixels) || !std::isfinite(dyPixels)) return observer;
  // remainder is exact and lands in [-180, 180]; -180 is the same direction as 180.
  double azimuth = std::remainder(observer.azimuth - dxPixels * kOrbitDegreesPerPixel, 360.0);
  if (azimuth == -180.0) azimuth = 180.0;
  double elevation = observer.elevation + dyPixels * kOrbitDegreesPerPixel;
  if (elevation < kMinElevation) elevation = kMinElevation;
  if (elevation > kMaxElevation) elevation = kMaxElevation;
  observer.azimuth = azimuth;
  observer.elevation = elevation;
  return observer;
}

Observer ZoomObserver(Observer observer, double wheelSteps) {
  if (!std::isfinite(wheelSteps)) return observer;
  double distance = observer.distance * std::pow(kZoomFactorPerStep, wheelSteps);
  if (distance < kMinDistance) distance = kMinDistance;
  if (distance > kMaxDistance) distance = kMaxDistance;
  observer.distance = distance;
  return observer;
}

bool ParseObserver(const std::string& text, Observer& observer) {
  const char* p = text.data();
  const char* const end = p + text.size();
  double values[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != ',') return false;
      ++p;
    }
    if (!ParseField(p, end, values[i])) return false;
  }
  if (p != end) return false;
  if (!Within(values[0], -180.0, 180.0) || !Within(values[1], kMinElevation, kMaxElevation) ||
      !Within(values[2], kMinDistance, kMaxDistance)) {
    return false;
  }
  observer.azimuth = values[0] == -180.0 ? 180.0 : values[0];
  observer.elevation = values[1];
  observer.distance = values[2];
  return true;
}

std::string FormatObserverText(const Observer& observer) {
  std::string text;
  AppendNumber(text, observer.azimuth, 1);
  text += ',';
  AppendNumber(text, observer.elevation, 1);
  text += ',';
  AppendNumber(text, observer.distance, 2);
  return text;
}

CameraModel ObserverCamera(const Observer& observer, int width, int height) {
  CameraModel camera;
  const double halfWidth = 0.5 * width;
  camera.fx = halfWidth / std::tan(0.5 * kObserverFieldOfView * kPi / 180.0);
  camera.fy = camera.fx;
  camera.cx = halfWidth;
  camera.cy = 0.5 * height;
  SetImageBounds(camera, width, height);
  // Row 2 of R is the viewing direction; the observer stands distance back from the target along
  // it. The first SetPose only provides that direction.
  const double pan = observer.azimuth;
  const double tilt = -observer.elevation;
  SetPose(camera, 0.0, 0.0, 0.0, pan, tilt);
  const double(&d)[3] = camera.R[2];
  const double r = observer.distance;
  SetPose(camera, kObserverTarget.x - r * d[0], kObserverTarget.y - r * d[1],
          kObserverTarget.z - r * d[2], pan, tilt);
  return camera;
}

double PyramidDepth(const ViewerState& view) {
  double farthest = 0.0;
  const int type = view.m_objectType;
  const WireModel* model = ShownModel(view);
  if (model != nullptr || (type >= 0 && type < kObjectCount)) {
    const WireObject& object = model != nullptr ? model->object : view.m_objects[type];
    for (const Point3D& p : object.points) {
      const double depth = CameraFromWorld(view.m_camera, p).Z;
      if (depth > farthest) farthest = depth;  // NaN never passes
    }
  }
  const double depth = farthest + kPyramidMargin;
  if (depth < kMinPyramidDepth) return kMinPyramidDepth;
  if (depth > kMaxPyramidDepth) return kMaxPyramidDepth;
  return depth;
}

void PyramidCorners(const CameraModel& camera, double depth, Point3D (&corners)[4]) {
  const double xs[4] = {camera.xMin, camera.xMax, camera.xMax, camera.xMin};
  const double ys[4] = {camera.yMin, camera.yMin, camera.yMax, camera.yMax};
  for (int i = 0; i < 4; ++i) corners[i] = OnRay(camera, xs[i], ys[i], depth);
}

void FormatObserverLine(const Observer& observer, std::string& out) {
  out.clear();
  out += "observer: azimuth ";
  AppendNumber(out, observer.azimuth, 1);
  out += " deg, elevation ";
  AppendNumber(out, observer.elevation, 1);
  out += " deg, distance ";
  AppendNumber(out, observer.distance, 2);
}

void FormatCameraLine(const ViewerState& view, std::string& out) {
  out.clear();
  out += "camera: (";
  AppendNumber(out, view.m_camX, 2);
  out += ", ";
  AppendNumber(out, view.m_camY, 2);
  out += ", ";
  AppendNumber(out, view.m_camZ, 2);
  out += "), pan ";
  AppendNumber(out, view.m_pan, 1);
  out += " deg, tilt ";
  AppendNumber(out, view.m_tilt, 1);
  out += " deg";
}

void FormatModelLine(const WireModel& model, std::string& out) {
  out.clear();
  out += "model: ";
  out += ModelSummary(model);
}

void DrawOverviewObject(const WireObject& object, const CameraModel& observerCamera,
                        cv::Mat& image) {
  // Clipped by the main picture's own rule: segments as segments, every other kind as the
  // infinite line.
  ImagePoint first;
  ImagePoint second;
  for (const Edge& e : object.edges) {
    if (ClipEdge(observerCamera, object, e, kNearClip, first, second)) {
      DrawClipped(image, first, second, kObjectColour);
    }
  }
}

void DrawOverview(const ViewerState& view, const Observer& observer, cv::Mat& image,
                  OverviewScratch& scratch, const std::vector<OverviewOutline>* outlines) {
  if (image.empty() || image.type() != CV_8UC3) return;
  const CameraModel camera = ObserverCamera(observer, image.cols, image.rows);
  image.setTo(ToScalar(kBackgroundColour));
  DrawGround(camera, image);
  const int type = view.m_objectType;
  const WireModel* model = ShownModel(view);
  const WireObject* object = nullptr;
  if (model != nullptr) {
    DrawModelGeometry(camera, kNearClip, *model, ToScalar(kObjectColour), image, scratch.model);
    if (ModelLabelled(*model)) object = &model->object;
  } else if (type >= 0 && type < kObjectCount) {
    object = &view.m_objects[type];
    DrawOverviewObject(*object, camera, image);
  }
  if (outlines != nullptr) {
    for (const OverviewOutline& outline : *outlines) {
      for (int i = 0; i < 4; ++i) {
        DrawSegment(image, camera, outline.corners[i], outline.corners[(i + 1) % 4],
                    outline.colour);
      }
    }
  }
  DrawCamera(view, camera, image, scratch);
  if (object != nullptr) DrawRays(view, *object, camera, image);
  FormatObserverLine(observer, scratch.observerLine);
  FormatCameraLine(view, scratch.cameraLine);
  DrawText(image, scratch.observerLine, {kOverviewTextLeft, kObserverLineTop}, kOverviewTextColour);
  DrawText(image, scratch.cameraLine, {kOverviewTextLeft, kCameraLineTop}, kCameraColour);
  int modelTop = kThirdLineTop;
  const std::string& lensLine = scratch.fieldOfView.lensLine;
  if (!lensLine.empty()) {
    DrawText(image, lensLine, {kOverviewTextLeft, modelTop}, kCameraColour);
    modelTop += kTextLineSpacing;
  }
  const std::string& foldLine = scratch.fieldOfView.foldLine;
  if (!foldLine.empty()) {
    DrawText(image, foldLine, {kOverviewTextLeft, modelTop}, kFoldTextColour);
    modelTop += kTextLineSpacing;
  }
  if (model != nullptr) {
    FormatModelLine(*model, scratch.modelLine);
    DrawText(image, scratch.modelLine, {kOverviewTextLeft, modelTop}, kOverviewTextColour);
  }
}

void DrawOverview(const ViewerState& view, const Observer& observer, cv::Mat& image) {
  OverviewScratch scratch;
  DrawOverview(view, observer, image, scratch);
}
