#include "geometry/model_edge.h"

#include <algorithm>
#include <cmath>

#include "geometry/curve_sampling.h"
#include "geometry/lens_projection.h"

namespace {

constexpr int kBisectionSteps = 80;
// An edge passing closer to the centre than this fraction of its ends' distances passes through it.
constexpr double kThroughCentre = 1e-12;

struct Vec3 {
  double x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Scale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

Vec3 CameraVec(const CameraModel& camera, const Point3D& p) {
  const CameraPoint c = CameraFromWorld(camera, p);
  return {c.X, c.Y, c.Z};
}

// The edge seen from the centre: the direction of its points at angle phi from its own direction
// d is cos(phi) d + sin(phi) n, where n points to the edge's closest point, at distance h.
struct EdgeView {
  Vec3 d;
  Vec3 n;
  double h = 0.0;
  Vec3 a;  // the ends in the camera frame
  Vec3 b;
  double phiA = 0.0;
  double phiB = 0.0;
};

bool ViewEdge(const Vec3& a, const Vec3& b, EdgeView& view) {
  const Vec3 ab = Sub(b, a);
  const double length = Norm(ab);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  view.d = Scale(ab, 1.0 / length);
  const Vec3 foot = Sub(a, Scale(view.d, Dot(a, view.d)));
  view.h = Norm(foot);
  // Through the centre, to within the rounding of the ends' camera coordinates (a few units in
  // the last place of the farther end's distance): the plane of the edge's rays would be that
  // rounding's, not the edge's.
  if (!(view.h > kThroughCentre * std::max(Norm(a), Norm(b))) || !std::isfinite(view.h)) {
    return false;
  }
  view.n = Scale(foot, 1.0 / view.h);
  view.a = a;
  view.b = b;
  view.phiA = std::atan2(Dot(a, view.n), Dot(a, view.d));
  view.phiB = std::atan2(Dot(b, view.n), Dot(b, view.d));
  return true;
}

struct Interval {
  double lo, hi;
};

// Intersects the sorted, disjoint intervals in out with [lo, hi].
void Keep(std::vector<Interval>& out, double lo, double hi) {
  std::vector<Interval> kept;
  for (const Interval& i : out) {
    const double l = std::max(i.lo, lo);
    const double h = std::min(i.hi, hi);
    if (l <= h) kept.push_back({l, h});
  }
  out.swap(kept);
}

// Keeps in out only what lies in one of the intervals of allowed.
void KeepAny(std::vector<Interval>& out, const std::vector<Interval>& allowed) {
  std::vector<Interval> kept;
  for (const Interval& a : allowed) {
    std::vector<Interval> part = out;
    Keep(part, a.lo, a.hi);
    kept.insert(kept.end(), part.begin(), part.end());
  }
  std::sort(kept.begin(), kept.end(),
            [](const Interval& x, const Interval& y) { return x.lo < y.lo; });
  out.swap(kept);
}

// The image of the edge as a function of phi, with A and B themselves at their own angles.
struct EdgeImage {
  const CameraModel& camera;
  const EdgeView& view;
  bool segment;

  bool operator()(double phi, ImagePoint& pixel) const {
    Vec3 p;
    if (segment && phi == view.phiA) {
      p = view.a;
    } else if (segment && phi == view.phiB) {
      p = view.b;
    } else {
      p = {std::cos(phi) * view.d.x + std::sin(phi) * view.n.x,
           std::cos(phi) * view.d.y + std::sin(phi) * view.n.y,
           std::cos(phi) * view.d.z + std::sin(phi) * view.n.z};
    }
    return PixelOfCameraPoint(camera, p.x, p.y, p.z, pixel);
  }
};

struct Sample {
  double phi;
  ImagePoint p;
};

bool Inside(const ImagePoint& p, double width, double height) {
  return p.x >= 0.0 && p.x <= width && p.y >= 0.0 && p.y <= height;
}

// Whether the points all lie beyond one border of the picture (by more than the tolerance).
bool AllBeyondOneBorder(std::initializer_list<ImagePoint> points, double width, double height) {
  const double t = kCurveTolerance;
  bool left = true, right = true, top = true, bottom = true;
  for (const ImagePoint& p : points) {
    left = left && p.x < -t;
    right = right && p.x > width + t;
    top = top && p.y < -t;
    bottom = bottom && p.y > height + t;
  }
  return left || right || top || bottom;
}

struct Sampler {
  const EdgeImage& image;
  double width, height;
  std::size_t limit;
  std::vector<Sample>& out;

  // The point at phi; where the model has none (rounding at the domain's edge), the end of the
  // piece stands for it.
  ImagePoint At(double phi, const ImagePoint& fallback) const {
    ImagePoint p;
    return image(phi, p) ? p : fallback;
  }

  void Refine(const Sample& s0, const Sample& s1, const ImagePoint& middle, int depth) {
    const double tm = s0.phi + (s1.phi - s0.phi) * 0.5;
    const ImagePoint q1 = At(s0.phi + (tm - s0.phi) * 0.5, middle);
    const ImagePoint q3 = At(tm + (s1.phi - tm) * 0.5, middle);
    const bool close = !(ScaledDistanceToChord(s0.p, s1.p, middle, 1, 1) > kCurveTolerance) &&
                       !(ScaledDistanceToChord(s0.p, s1.p, q1, 1, 1) > kCurveTolerance) &&
                       !(ScaledDistanceToChord(s0.p, s1.p, q3, 1, 1) > kCurveTolerance);
    if (close || depth >= kCurveMaxDepth ||
        AllBeyondOneBorder({s0.p, s1.p, middle, q1, q3}, width, height) ||
        out.size() + 2 + static_cast<std::size_t>(depth) > limit) {
      out.push_back(s1);
      return;
    }
    Refine(s0, {tm, middle}, q1, depth + 1);
    Refine({tm, middle}, s1, q3, depth + 1);
  }
};

// The last angle from inside towards outside (or the reverse) at which the image is still in the
// picture: bisection on phi between a sample inside and one outside.
Sample Crossing(const EdgeImage& image, const Sample& in, const Sample& out, double width,
                double height) {
  Sample lo = in;
  double outside = out.phi;
  for (int k = 0; k < kBisectionSteps; ++k) {
    const double mid = lo.phi + (outside - lo.phi) * 0.5;
    if (mid == lo.phi || mid == outside) break;
    ImagePoint p;
    if (image(mid, p) && Inside(p, width, height)) {
      lo = {mid, p};
    } else {
      outside = mid;
    }
  }
  return lo;
}

// Narrows the end from of [from, to] (either order) to the last angle with an image, when from
// itself has none (rounding at the domain's edge); false when none is found.
bool ImagedEnd(const EdgeImage& image, double from, double to, Sample& end) {
  ImagePoint p;
  if (image(from, p)) {
    end = {from, p};
    return true;
  }
  double bad = from;
  double good = from + (to - from) * 0.5;
  if (!image(good, p)) return false;
  for (int k = 0; k < kBisectionSteps; ++k) {
    const double mid = good + (bad - good) * 0.5;
    if (mid == good || mid == bad) break;
    ImagePoint q;
    if (image(mid, q)) {
      good = mid;
      p = q;
    } else {
      bad = mid;
    }
  }
  end = {good, p};
  return true;
}

}  // namespace

bool ModelEdge(const CameraModel& camera, const Point3D& A, const Point3D& B, EdgeKind kind,
               double near, int width, int height, EdgePieces& pieces) {
  pieces.Clear();
  EdgeView view;
  if (!ViewEdge(CameraVec(camera, A), CameraVec(camera, B), view)) return false;
  const bool segment = kind == EDGE_SEGMENT;
  // The walk, from its first angle to its last.
  const double first = segment ? view.phiA : kPi;
  const double last = segment ? view.phiB : 0.0;
  std::vector<Interval> visible = {{std::min(first, last), std::max(first, last)}};
  // The near sphere: the point at phi is h / sin(phi) from the centre.
  if (view.h < near) {
    const double phiN = std::asin(view.h / near);
    KeepAny(visible, {{0.0, phiN}, {kPi - phiN, kPi}});
  }
  // The domain's cone: the direction's z is R cos(phi - phi0).
  const double c = std::cos(DomainAngle(camera));
  const double R = std::hypot(view.d.z, view.n.z);
  const double phi0 = std::atan2(view.n.z, view.d.z);
  if (R > 0.0 && c / R > -1.0) {
    if (c / R > 1.0) return false;
    const double delta = std::acos(c / R);
    KeepAny(visible, {{phi0 - delta, phi0 + delta},
                      {phi0 - delta - 2 * kPi, phi0 + delta - 2 * kPi},
                      {phi0 - delta + 2 * kPi, phi0 + delta + 2 * kPi}});
  } else if (R == 0.0 && c > 0.0) {
    return false;
  }
  if (first > last) std::reverse(visible.begin(), visible.end());

  const EdgeImage image{camera, view, segment};
  const double w = width;
  const double h = height;
  std::vector<Sample> samples;
  for (const Interval& interval : visible) {
    if (pieces.Count() >= kMaxEdgePieces) break;
    const double from = first > last ? interval.hi : interval.lo;
    const double to = first > last ? interval.lo : interval.hi;
    Sample s0, s1;
    if (!ImagedEnd(image, from, to, s0) || !ImagedEnd(image, to, from, s1)) continue;
    samples.assign(1, s0);
    if (s0.phi != s1.phi) {
      Sampler sampler{image, w, h, kCurveMaxVertices, samples};
      const double mid = s0.phi + (s1.phi - s0.phi) * 0.5;
      sampler.Refine(s0, s1, sampler.At(mid, s0.p), 0);
    }
    // The runs inside the picture, cut where the image crosses its border.
    bool open = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const bool in = Inside(samples[i].p, w, h);
      if (in && !open) {
        if (pieces.Count() >= kMaxEdgePieces) break;
        pieces.starts.push_back(pieces.vertices.size());
        pieces.vertices.push_back(i == 0 ? samples[i].p
                                         : Crossing(image, samples[i], samples[i - 1], w, h).p);
        if (i > 0) pieces.vertices.push_back(samples[i].p);
        open = true;
      } else if (in) {
        pieces.vertices.push_back(samples[i].p);
      } else if (open) {
        pieces.vertices.push_back(Crossing(image, samples[i - 1], samples[i], w, h).p);
        open = false;
      }
    }
    // A piece of one vertex (the image touches the picture in a point) is no piece.
    if (!pieces.starts.empty() && pieces.End(pieces.Count() - 1) - pieces.starts.back() < 2) {
      pieces.vertices.resize(pieces.starts.back());
      pieces.starts.pop_back();
    }
  }
  // Drop any other piece of one vertex.
  EdgePieces kept;
  for (std::size_t i = 0; i < pieces.Count(); ++i) {
    if (pieces.End(i) - pieces.Begin(i) < 2) continue;
    kept.starts.push_back(kept.vertices.size());
    kept.vertices.insert(kept.vertices.end(), pieces.vertices.begin() + pieces.Begin(i),
                         pieces.vertices.begin() + pieces.End(i));
  }
  if (kept.starts.size() != pieces.starts.size()) {
    pieces.vertices.swap(kept.vertices);
    pieces.starts.swap(kept.starts);
  }
  return pieces.Count() > 0;
}
