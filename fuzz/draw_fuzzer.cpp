// Fuzz target: the whole drawing path on arbitrary inputs.
//
// Every input member of the viewer (camera position, pan, tilt, the eight intrinsics, the object
// type, the label switches, the drawing switches "Curved Edges" and "Pinhole Ghost") takes an
// arbitrary double or int: NaN of either sign, infinities, subnormals, -0, values next to the
// limits of double, or plain raw bits. The image is kept small (1..64 pixels a side) so that each
// run is fast. The viewer then starts as the program does (ConfigureViewer, Refresh) and goes
// through a short sequence of the program's own steps: navigation keys, "Apply" with new intrinsics
// and size, a new object, other label and drawing switches, each followed by a Refresh.
//
// Beyond the sanitizers' checks and libFuzzer's -timeout (every drawing must end quickly, curved
// edges under hostile lenses too), each Refresh must succeed for an accepted size and leave an
// image of exactly that size holding only the grey levels 0, 128 and 255 (and 64, the ghost's,
// with "Pinhole Ghost" on), and the camera's image bounds must stay finite whatever the
// intrinsics. The end-point labels rest on one more promise, checked after every Refresh: the
// projected points that DrawObject worked with are exactly those of ProjectPoint, and a segment
// whose two ends lie at least the near depth in front and inside the image rectangle comes out of
// ClipSegment with both ends unmoved, exactly equal to those projected points (equal doubles with
// the same sign; NaN only matches NaN). With "Curved Edges" on, every edge's polyline must be
// there exactly when its chord is, hold 2 to kCurveMaxVertices vertices, and begin and end on the
// chord's ends (equal as above), so that the labels stay where they are; without distortion the
// polyline is just those two ends and the picture must equal, pixel for pixel, the one drawn with
// the switch off.
//
// The lens model takes any model and any parameters too (a step below): the values that
// CheckLensParameters refuses must come with a message and are not drawn; the accepted ones,
// however hostile (a fisheye whose k1 is 1e308, an eucm whose beta is the smallest subnormal, a fov
// with w next to pi), are drawn. Under a model other than brown4 the clipper and the curved edges
// above are not what draws (the projected points must still be ProjectPoint's, and the curved-edge
// switch must change nothing): every edge is drawn in pieces (ModelEdge), and each piece must hold
// 2 to kCurveMaxVertices finite vertices inside the picture, at most kMaxEdgePieces pieces an edge,
// a segment whose end A is drawn must begin on PixelOfCameraPoint of A bit for bit; and the rays of
// the picture's corners and centre, where RayOfPixel gives one, are unit vectors that
// PixelOfCameraPoint takes back to the pixel (within kRayResidualPixels and the rounding of the
// pixel's own coordinates).
//
// Input layout, read front to back; a missing byte keeps the start value, so the empty input is
// the program's first picture:
//   13 doubles m_camX ... m_p2, each a selector byte: 0..63 a value from kSpecial, 64..127 the
//      next 8 bytes as raw bits, 128..255 the start value plus (selector - 192) / 16;
//   width, height: one byte each, 1 + byte % 64;
//   object type: one byte, 0..3 from byte % 4 below 248, otherwise the next 4 bytes as an int;
//   switches: one byte, bit 0 pixel labels, bit 1 world labels, bit 2 curved edges, bit 3 pinhole
//      ghost;
//   then up to kMaxSteps steps of one byte each (see Step).
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "geometry/clipping.h"
#include "geometry/curve_sampling.h"
#include "geometry/curved_edge.h"
#include "geometry/lens_projection.h"
#include "geometry/model_edge.h"
#include "geometry/pixel_ray.h"
#include "geometry/projection.h"
#include "render/draw_object.h"
#include "viewer/navigation.h"
#include "viewer/viewer.h"

namespace {

constexpr int kMaxSide = 64;
constexpr int kMaxSteps = 24;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// clang-format off
const double kSpecial[] = {
    0.0,     -0.0,     1.0,      -1.0,      kNaN,    -kNaN,   kInf,    -kInf,
    DBL_MAX, -DBL_MAX, DBL_MIN,  -DBL_MIN,  DBL_TRUE_MIN, -DBL_TRUE_MIN, 1e308, -1e308,
    1e-308,  -1e-308,  1e154,    -1e154,    1e-154,  -1e-154, 1e16,    -1e16,
    9007199254740993.0, 0.01,    -0.01,     0.005,   0.02,    0.5,     1.5,     -40.0,
    90.0,    -90.0,    180.0,    -180.0,    360.0,   720.0,   1e-10,   -1e-10,
    300.0,   320.0,    240.0,    -0.2,      0.05,    1e6,     -1e6,    2147483648.0,
    -2147483649.0, 1073741824.0, 4.0, -4.0, 1e-300,  1e300,   3.0,     2.0,
    0.999999999999, 1.000000000001, 1e-5, -1e-5, 1e5, -1e5,   0.1,     -0.1,
};
// clang-format on
static_assert(sizeof kSpecial / sizeof kSpecial[0] == 64, "one special value per selector");

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  bool Byte(std::uint8_t& b) {
    if (pos_ >= size_) return false;
    b = data_[pos_++];
    return true;
  }
  template <typename T>
  bool Raw(T& value) {
    if (size_ - pos_ < sizeof value) {
      pos_ = size_;
      return false;
    }
    std::memcpy(&value, data_ + pos_, sizeof value);
    pos_ += sizeof value;
    return true;
  }
  void Double(double& member) {
    std::uint8_t selector;
    if (!Byte(selector)) return;
    if (selector < 64) {
      member = kSpecial[selector];
    } else if (selector < 128) {
      Raw(member);
    } else {
      member += (static_cast<int>(selector) - 192) / 16.0;
    }
  }
  void Side(int& member) {
    std::uint8_t b;
    if (Byte(b)) member = 1 + b % kMaxSide;
  }
  void ObjectType(int& member) {
    std::uint8_t b;
    if (!Byte(b)) return;
    if (b < 248) {
      member = b % 4;
    } else {
      Raw(member);
    }
  }
  // A parameter count: below 248 one of the model's own counts, otherwise the next 4 bytes as an
  // int (mostly one the model refuses).
  void Count(LensModelId id, int& count) {
    std::uint8_t b;
    if (!Byte(b)) return;
    if (b >= 248) {
      Raw(count);
      return;
    }
    const LensModelInfo& info = LensModelInfoOf(id);
    int counts = 0;
    while (counts < 5 && info.counts[counts] != 0) ++counts;
    if (counts > 0) count = info.counts[b % counts];
  }
  void Switches(ViewerState& state) {
    std::uint8_t b;
    if (!Byte(b)) return;
    state.m_showPixelCoord = b & 1;
    state.m_showWorldCoord = (b >> 1) & 1;
    state.m_curvedEdges = ((b >> 2) & 1) != 0;
    state.m_pinholeGhost = ((b >> 3) & 1) != 0;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::string Describe(const ViewerState& s) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "object %d cam (%a, %a, %a) pan %a tilt %a fx %a fy %a cx %a cy %a k1 %a k2 %a "
                "p1 %a p2 %a size %d x %d labels %d/%d curved %d ghost %d",
                s.m_objectType, s.m_camX, s.m_camY, s.m_camZ, s.m_pan, s.m_tilt, s.m_fx, s.m_fy,
                s.m_cx, s.m_cy, s.m_k1, s.m_k2, s.m_p1, s.m_p2, s.m_imageWidth, s.m_imageHeight,
                s.m_showPixelCoord, s.m_showWorldCoord, s.m_curvedEdges ? 1 : 0,
                s.m_pinholeGhost ? 1 : 0);
  std::string out = text;
  const LensModel& lens = s.m_camera.lens;
  if (lens.id != LensModelId::kBrown4) {
    out += std::string(" lens ") + LensModelInfoOf(lens.id).name;
    for (int i = 0; i < lens.count; ++i) {
      std::snprintf(text, sizeof text, "%s%a", i == 0 ? ":" : ",", lens.params[i]);
      out += text;
    }
    std::snprintf(text, sizeof text, " domain %a", lens.maxAngle);
    out += text;
  }
  return out;
}

void CheckBounds(const ViewerState& state) {
  const CameraModel& c = state.m_camera;
  QV_CHECK(std::isfinite(c.xMin) && std::isfinite(c.xMax) && std::isfinite(c.yMin) &&
               std::isfinite(c.yMax),
           "SetImageBounds left a bound that is not finite", Describe(state));
}

// Equal values, zeros with the same sign. Any NaN matches any NaN: the labels compare with ==, for
// which a NaN is never equal, and the sign or payload of a NaN depends on the order in which the
// compiler feeds operands to the processor (the two-lane projection and the one-point projection
// may differ there without consequence).
bool SameCoordinate(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

bool SameValue(const ImagePoint& a, const ImagePoint& b) {
  return SameCoordinate(a.x, b.x) && SameCoordinate(a.y, b.y);
}

// The promise the end-point labels rest on (see the top of this file).
void CheckUnmovedEnds(const ViewerState& state) {
  const int type = state.m_objectType;
  if (type < 0 || type >= kObjectCount) return;
  const WireObject& object = state.m_objects[type];
  const CameraModel& camera = state.m_camera;
  QV_CHECK(state.m_projected.size() == object.points.size(),
           "DrawObject did not project every point", Describe(state));
  for (std::size_t i = 0; i < object.points.size(); ++i) {
    QV_CHECK(SameValue(state.m_projected[i], ProjectPoint(camera, object.points[i])),
             "ProjectPoints differs from ProjectPoint",
             Describe(state) + " point " + std::to_string(i));
  }
  // The clipper is brown4's; the other models' ends are CheckModelEdges' business.
  if (camera.lens.id != LensModelId::kBrown4) return;
  auto inside = [&camera](const CameraPoint& p) {
    if (!(p.Z >= kNearClip)) return false;
    const double x = p.X / p.Z;
    const double y = p.Y / p.Z;
    return camera.xMin <= x && x <= camera.xMax && camera.yMin <= y && y <= camera.yMax;
  };
  for (const Edge& edge : object.edges) {
    if (edge.kind != EDGE_SEGMENT) continue;
    const Point3D& a = object.points[edge.from];
    const Point3D& b = object.points[edge.to];
    if (!inside(CameraFromWorld(camera, a)) || !inside(CameraFromWorld(camera, b))) continue;
    ImagePoint first, second;
    QV_CHECK(ClipSegment(camera, first, second, a, b, kNearClip),
             "a segment wholly inside the image was clipped away", Describe(state));
    QV_CHECK(
        SameValue(first, ProjectPoint(camera, a)) && SameValue(second, ProjectPoint(camera, b)),
        "ClipSegment moved an end that lies inside the image",
        Describe(state) + " edge " + std::to_string(edge.from) + "-" + std::to_string(edge.to));
  }
}

// The promises of the curved edges (see the top of this file), for the picture just drawn, under
// brown4; under the other models the switch must change nothing.
void CheckCurvedEdges(const ViewerState& state) {
  const int type = state.m_objectType;
  if (!state.m_curvedEdges || type < 0 || type >= kObjectCount) return;
  // Curved edges are brown4's; every other model draws its edges as it images them, switch or not.
  if (state.m_camera.lens.id != LensModelId::kBrown4) {
    ViewerState straight = state;
    straight.m_image = cv::Mat();
    straight.m_curvedEdges = false;
    const ImageSink keep = [](const cv::Mat&) {};
    QV_CHECK(Refresh(straight, keep, nullptr), "Refresh refused the picture without curved edges",
             Describe(state));
    QV_CHECK(cv::countNonZero(straight.m_image != state.m_image) == 0,
             "the curved-edge switch changes a picture under a lens model", Describe(state));
    return;
  }
  const WireObject& object = state.m_objects[type];
  const CameraModel& camera = state.m_camera;
  const bool distorted = HasDistortion(camera);
  std::vector<ImagePoint> curve;
  for (int e = 0; e < object.numEdges; ++e) {
    const Edge& edge = object.edges[e];
    ImagePoint first, second;
    const bool clipped = ClipEdge(camera, object, edge, state.m_nearClip, first, second);
    curve.clear();
    const bool curved = CurvedObjectEdge(camera, object, edge, state.m_nearClip, curve);
    const std::string which = " edge " + std::to_string(e);
    QV_CHECK(clipped == curved, "the curved edge and its chord disagree on being visible",
             Describe(state) + which);
    if (!curved) continue;
    QV_CHECK(curve.size() >= 2 && curve.size() <= kCurveMaxVertices,
             "a curved edge has too few or too many vertices", Describe(state) + which);
    QV_CHECK(SameValue(curve.front(), first) && SameValue(curve.back(), second),
             "a curved edge does not begin and end on its chord's ends", Describe(state) + which);
    QV_CHECK(distorted || curve.size() == 2, "a curved edge without distortion is not its chord",
             Describe(state) + which);
  }
  if (distorted) return;
  // Without distortion the switch changes nothing in the picture.
  ViewerState straight = state;
  straight.m_image = cv::Mat();
  straight.m_curvedEdges = false;
  const ImageSink keep = [](const cv::Mat&) {};
  QV_CHECK(Refresh(straight, keep, nullptr), "Refresh refused the picture without curved edges",
           Describe(state));
  QV_CHECK(cv::countNonZero(straight.m_image != state.m_image) == 0,
           "curved edges without distortion change the picture", Describe(state));
}

// The promises of ModelEdge and of the pixel rays under a model other than brown4 (see the top of
// this file), for the picture just drawn.
void CheckModelEdges(const ViewerState& state) {
  const CameraModel& camera = state.m_camera;
  const int type = state.m_objectType;
  if (camera.lens.id == LensModelId::kBrown4 || type < 0 || type >= kObjectCount) return;
  const WireObject& object = state.m_objects[type];
  const int width = state.m_imageWidth;
  const int height = state.m_imageHeight;
  EdgePieces pieces;
  for (int e = 0; e < object.numEdges; ++e) {
    const Edge& edge = object.edges[e];
    const Point3D& A = object.points[edge.from];
    const Point3D& B = object.points[edge.to];
    const std::string which = " edge " + std::to_string(e);
    const bool drawn = ModelEdge(camera, A, B, edge.kind, state.m_nearClip, width, height, pieces);
    QV_CHECK(drawn == (pieces.Count() > 0), "ModelEdge's answer and its pieces disagree",
             Describe(state) + which);
    if (!drawn) continue;
    QV_CHECK(pieces.Count() <= kMaxEdgePieces, "an edge has too many pieces",
             Describe(state) + which);
    for (std::size_t i = 0; i < pieces.Count(); ++i) {
      const std::size_t n = pieces.End(i) - pieces.Begin(i);
      QV_CHECK(pieces.Begin(i) < pieces.End(i) && n >= 2 && n <= kCurveMaxVertices,
               "a piece has too few or too many vertices", Describe(state) + which);
      for (std::size_t k = pieces.Begin(i); k < pieces.End(i); ++k) {
        const ImagePoint& p = pieces.vertices[k];
        QV_CHECK(p.x >= 0.0 && p.x <= width && p.y >= 0.0 && p.y <= height,
                 "a vertex of a piece lies outside the picture (or is not a number)",
                 Describe(state) + which);
      }
    }
    if (edge.kind != EDGE_SEGMENT) continue;
    // An end A that is drawn, clear of the edges that rounding blurs: farther than the near
    // distance, inside the domain's cone by a millionth of a radian (the cone is cut with acos,
    // which loses half the digits near its ends), its pixel inside the picture.
    const CameraPoint a = CameraFromWorld(camera, A);
    ImagePoint pixel;
    if (std::sqrt(a.X * a.X + a.Y * a.Y + a.Z * a.Z) >= state.m_nearClip * (1.0 + 1e-6) &&
        AngleOffAxis(a.X, a.Y, a.Z) <= DomainAngle(camera) - 1e-6 &&
        PixelOfCameraPoint(camera, a.X, a.Y, a.Z, pixel) && pixel.x >= 0.0 && pixel.x <= width &&
        pixel.y >= 0.0 && pixel.y <= height) {
      QV_CHECK(SameValue(pieces.vertices.front(), pixel),
               "a segment drawn from A does not begin on A's pixel", Describe(state) + which);
    }
  }
  const double corners[5][2] = {{0.0, 0.0},
                                {double(width), 0.0},
                                {0.0, double(height)},
                                {double(width), double(height)},
                                {0.5 * width, 0.5 * height}};
  for (const auto& corner : corners) {
    const double u = corner[0], v = corner[1];
    Point3D ray;
    if (!RayOfPixel(camera, u, v, ray)) continue;
    const std::string where = " pixel " + std::to_string(u) + "," + std::to_string(v);
    const double norm = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    QV_CHECK(std::fabs(norm - 1.0) <= 1e-12, "a pixel's ray is not a unit vector",
             Describe(state) + where);
    ImagePoint back;
    QV_CHECK(PixelOfCameraPoint(camera, ray.x, ray.y, ray.z, back), "a pixel's ray has no pixel",
             Describe(state) + where);
    const double tu = kRayResidualPixels + kPixelRounding * (std::fabs(u) + std::fabs(camera.cx));
    const double tv = kRayResidualPixels + kPixelRounding * (std::fabs(v) + std::fabs(camera.cy));
    QV_CHECK(std::fabs(back.x - u) <= tu && std::fabs(back.y - v) <= tv,
             "a pixel's ray does not go back to the pixel", Describe(state) + where);
  }
}

void RefreshAndCheck(ViewerState& state) {
  bool shown = false;
  std::string error;
  const bool ok = Refresh(
      state, [&shown](const cv::Mat&) { shown = true; }, &error);
  QV_CHECK(ok && shown && error.empty(), "Refresh refused an accepted image size", Describe(state));
  const cv::Mat& image = state.m_image;
  QV_CHECK(image.type() == CV_8UC1 && image.rows == state.m_imageHeight &&
               image.cols == state.m_imageWidth,
           "Refresh left an image of the wrong size or type", Describe(state));
  const bool ghost = state.m_pinholeGhost;
  for (int r = 0; r < image.rows; ++r) {
    const std::uint8_t* row = image.ptr<std::uint8_t>(r);
    for (int c = 0; c < image.cols; ++c) {
      const std::uint8_t v = row[c];
      QV_CHECK(v == 0 || v == kDashedGrey || v == kSolidGrey || (ghost && v == kGhostGrey),
               "the image holds a grey level other than 0, 128, 255 (and the ghost's 64)",
               Describe(state));
    }
  }
  CheckUnmovedEnds(state);
  CheckCurvedEdges(state);
  CheckModelEdges(state);
}

// A lens model and its parameters from the input: the model from a byte, the count (Count), then
// each parameter as a double (Double, from 0). Refused ones must say why and change nothing;
// accepted ones become the camera's lens.
void LensStep(Reader& in, ViewerState& state) {
  std::uint8_t b;
  if (!in.Byte(b)) return;
  const LensModelId id = static_cast<LensModelId>(b % kLensModelCount);
  int count = 0;
  in.Count(id, count);
  double params[kMaxLensParameters] = {};
  const int read = count < 0 ? 0 : count > kMaxLensParameters ? kMaxLensParameters : count;
  for (int i = 0; i < read; ++i) in.Double(params[i]);
  std::string message;
  if (!CheckLensParameters(id, count, params, message)) {
    QV_CHECK(!message.empty(), "CheckLensParameters refused a lens without a message",
             Describe(state));
    return;
  }
  ApplyLensModel(state, id, count, params);
  CheckBounds(state);
}

// One step of the program, chosen by a byte:
//   0..11  navigation key (byte / 2), with Shift or Ctrl when the byte is odd
//   12     "Apply": new intrinsics and image size from the following bytes
//   13     a new object type from the next byte(s)
//   14     new label and drawing switches from the next byte
//   15     a new image size without "Apply" (the buffer follows, the bounds do not)
//   16     a lens model from the following bytes (LensStep)
void Step(Reader& in, ViewerState& state) {
  std::uint8_t b;
  if (!in.Byte(b)) return;
  const int choice = b % 17;
  if (choice < 12) {
    NavigationStep(state, static_cast<NavKey>(choice / 2), choice % 2 == 1);
  } else if (choice == 12) {
    for (double* m : {&state.m_fx, &state.m_fy, &state.m_cx, &state.m_cy, &state.m_k1, &state.m_k2,
                      &state.m_p1, &state.m_p2}) {
      in.Double(*m);
    }
    in.Side(state.m_imageWidth);
    in.Side(state.m_imageHeight);
    ApplyIntrinsics(state);
    CheckBounds(state);
  } else if (choice == 13) {
    in.ObjectType(state.m_objectType);
  } else if (choice == 14) {
    in.Switches(state);
  } else if (choice == 16) {
    LensStep(in, state);
  } else {
    in.Side(state.m_imageWidth);
    in.Side(state.m_imageHeight);
  }
  RefreshAndCheck(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  ViewerState state;
  for (double* m : {&state.m_camX, &state.m_camY, &state.m_camZ, &state.m_pan, &state.m_tilt,
                    &state.m_fx, &state.m_fy, &state.m_cx, &state.m_cy, &state.m_k1, &state.m_k2,
                    &state.m_p1, &state.m_p2}) {
    in.Double(*m);
  }
  // The start size is the program's 640 x 480 only for the empty input; otherwise small.
  if (!in.Empty()) {
    state.m_imageWidth = 1 + state.m_imageWidth % kMaxSide;
    state.m_imageHeight = 1 + state.m_imageHeight % kMaxSide;
  }
  in.Side(state.m_imageWidth);
  in.Side(state.m_imageHeight);
  in.ObjectType(state.m_objectType);
  in.Switches(state);

  ConfigureViewer(state);
  CheckBounds(state);
  RefreshAndCheck(state);
  for (int i = 0; i < kMaxSteps && !in.Empty(); ++i) Step(in, state);
  return 0;
}
