// Redraw of the scene overview (box, start view, 640 x 480) into a kept image, against a baseline
// that makes only the OpenCV calls the same picture needs: the clear, one cv::line per drawn grid
// line, axis, edge, pyramid line, camera axis and ray at the same ends and in the same colours,
// the camera's dot, and one putText per axis letter and text line at the same place, all
// precomputed once.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_cameras.h"
#include "geometry/clipping.h"
#include "render/overview.h"
#include "render/pixel.h"

namespace {

struct OverviewOp {
  enum Kind { kLine, kDot, kText } kind;
  cv::Point p1, p2;
  cv::Scalar colour;
  std::string text;
};

// The drawing calls of one DrawOverview of this state, in order.
class OverviewRecorder {
 public:
  OverviewRecorder(const ViewerState& state, const Observer& observer, int width, int height)
      : state_(state), eye_(ObserverCamera(observer, width, height)) {
    Ground();
    const int type = state.m_objectType;
    const bool hasObject = type >= 0 && type < kObjectCount;
    if (hasObject) {
      const WireObject& object = state.m_objects[type];
      for (const Edge& e : object.edges) {
        Edge3(object.points[e.from], object.points[e.to], kObjectColour, e.kind != EDGE_SEGMENT);
      }
    }
    Camera();
    if (hasObject) Rays(state.m_objects[type]);
    std::string line;
    FormatObserverLine(observer, line);
    ops_.push_back({OverviewOp::kText,
                    {kOverviewTextLeft, kObserverLineTop},
                    {},
                    ToScalar(kOverviewTextColour),
                    line});
    FormatCameraLine(state, line);
    ops_.push_back({OverviewOp::kText,
                    {kOverviewTextLeft, kCameraLineTop},
                    {},
                    ToScalar(kCameraColour),
                    line});
  }

  const std::vector<OverviewOp>& ops() const { return ops_; }

 private:
  void Edge3(const Point3D& a, const Point3D& b, const OverviewColour& colour, bool line = false) {
    ImagePoint first, second;
    cv::Point p1, p2;
    const bool seen = line ? ClipLine(eye_, first, second, a, b, kNearClip)
                           : ClipSegment(eye_, first, second, a, b, kNearClip);
    if (seen && EdgeToPixels(first, second, p1, p2)) {
      ops_.push_back({OverviewOp::kLine, p1, p2, ToScalar(colour), {}});
    }
  }

  bool Seen(const Point3D& p, cv::Point& pixel) const {
    ImagePoint first, second;
    return ClipSegment(eye_, first, second, p, p, kNearClip) && ToPixel(first, pixel);
  }

  void Ground() {
    for (int i = kGridMin; i <= kGridMax; ++i) {
      Edge3({double(i), double(kGridMin), 0}, {double(i), double(kGridMax), 0}, kGridColour);
      Edge3({double(kGridMin), double(i), 0}, {double(kGridMax), double(i), 0}, kGridColour);
    }
    const Point3D ends[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const OverviewColour colours[3] = {kAxisXColour, kAxisYColour, kAxisZColour};
    const char* letters[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
      Edge3({0, 0, 0}, ends[k], colours[k]);
      cv::Point pixel;
      if (Seen(ends[k], pixel)) {
        ops_.push_back({OverviewOp::kText,
                        {pixel.x + kAxisLetterOffsetX, pixel.y + kAxisLetterOffsetY},
                        {},
                        ToScalar(colours[k]),
                        letters[k]});
      }
    }
  }

  void Camera() {
    const CameraModel& camera = state_.m_camera;
    const Point3D& c = camera.center;
    Point3D far[4], unit[4];
    PyramidCorners(camera, PyramidDepth(state_), far);
    PyramidCorners(camera, 1.0, unit);
    for (int i = 0; i < 4; ++i) {
      Edge3(c, far[i], kPyramidColour);
      Edge3(unit[i], unit[(i + 1) % 4], kCameraColour);
    }
    const OverviewColour colours[3] = {kAxisXColour, kAxisYColour, kAxisZColour};
    for (int row = 0; row < 3; ++row) {
      const double* r = camera.R[row];
      Edge3(c,
            {c.x + kCameraAxisLength * r[0], c.y + kCameraAxisLength * r[1],
             c.z + kCameraAxisLength * r[2]},
            colours[row]);
    }
    cv::Point pixel;
    if (Seen(c, pixel)) ops_.push_back({OverviewOp::kDot, pixel, {}, ToScalar(kCameraColour), {}});
  }

  void Rays(const WireObject& object) {
    const CameraModel& camera = state_.m_camera;
    for (const bool shownPass : {false, true}) {
      for (const Point3D& p : object.points) {
        if (!(CameraFromWorld(camera, p).Z > 0.0)) continue;
        ImagePoint first, second;
        const bool shown = ClipSegment(camera, first, second, p, p, state_.m_nearClip);
        if (shown != shownPass) continue;
        Edge3(camera.center, p, shown ? kShownRayColour : kClippedRayColour);
      }
    }
  }

  const ViewerState& state_;
  const CameraModel eye_;
  std::vector<OverviewOp> ops_;
};

void Replay(cv::Mat& image, const std::vector<OverviewOp>& ops) {
  image.setTo(ToScalar(kBackgroundColour));
  for (const OverviewOp& op : ops) {
    switch (op.kind) {
      case OverviewOp::kLine:
        cv::line(image, op.p1, op.p2, op.colour, 1, cv::LINE_8, 0);
        break;
      case OverviewOp::kDot:
        cv::circle(image, op.p1, 3, op.colour, cv::FILLED, cv::LINE_8, 0);
        break;
      case OverviewOp::kText:
        cv::putText(image, op.text, op.p1, cv::FONT_HERSHEY_SIMPLEX, kOverviewTextScale, op.colour,
                    1, cv::LINE_8, false);
        break;
    }
  }
}

constexpr int kWidth = 640;
constexpr int kHeight = 480;

void BM_Overview_Box_640x480(benchmark::State& bench) {
  const ViewerState state = BenchState(OBJECT_BOX, kWidth, kHeight, false);
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  OverviewScratch scratch;
  DrawOverview(state, kStartObserver, image, scratch);  // grows the text buffers once
  // operator new calls per redraw; the baseline's count is what OpenCV's own calls make.
  MeasureDrawing(bench, [&] {
    DrawOverview(state, kStartObserver, image, scratch);
    return static_cast<const void*>(image.data);
  });
}

void BM_OverviewBaseline_Box_640x480(benchmark::State& bench) {
  const ViewerState state = BenchState(OBJECT_BOX, kWidth, kHeight, false);
  const std::vector<OverviewOp> ops =
      OverviewRecorder(state, kStartObserver, kWidth, kHeight).ops();
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  // The baseline must draw exactly the picture it stands for.
  cv::Mat overview(kHeight, kWidth, CV_8UC3);
  DrawOverview(state, kStartObserver, overview);
  Replay(image, ops);
  if (cv::countNonZero(cv::Mat(image != overview).reshape(1, 0)) != 0) {
    bench.SkipWithError("the baseline does not draw the same picture as DrawOverview");
    return;
  }
  MeasureDrawing(bench, [&image, &ops] {
    Replay(image, ops);
    return static_cast<const void*>(image.data);
  });
  bench.counters["calls"] = static_cast<double>(ops.size() + 1);
}

// The same redraw under an equidistant fisheye at fx = fy = 200, whose field of view (229 degrees
// across the diagonal) is kept from the first redraw: the rays of the border pixels are placed on
// the unit sphere, the rays to the points decided by the model.
void BM_Overview_Fisheye_Box_640x480(benchmark::State& bench) {
  ViewerState state = BenchState(OBJECT_BOX, kWidth, kHeight, false);
  state.m_fx = state.m_fy = 200.0;
  const double params[4] = {0.0, 0.0, 0.0, 0.0};
  ApplyLensModel(state, LensModelId::kFisheye, 4, params);
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  OverviewScratch scratch;
  DrawOverview(state, kStartObserver, image, scratch);
  MeasureDrawing(bench, [&] {
    DrawOverview(state, kStartObserver, image, scratch);
    return static_cast<const void*>(image.data);
  });
}

// A redraw after a change of the lens: the field of view is computed again each time (the border
// pixels' rays, sampled on the sphere, and FieldOfViewAnglesOf's ray of every border pixel).
void BM_OverviewLensChange_Fisheye_Box_640x480(benchmark::State& bench) {
  ViewerState state = BenchState(OBJECT_BOX, kWidth, kHeight, false);
  state.m_fx = state.m_fy = 200.0;
  const double params[4] = {0.0, 0.0, 0.0, 0.0};
  ApplyLensModel(state, LensModelId::kFisheye, 4, params);
  cv::Mat image(kHeight, kWidth, CV_8UC3);
  OverviewScratch scratch;
  MeasureDrawing(bench, [&] {
    scratch.fieldOfView.width = -1;
    DrawOverview(state, kStartObserver, image, scratch);
    return static_cast<const void*>(image.data);
  });
}

}  // namespace

BENCHMARK(BM_Overview_Box_640x480);
BENCHMARK(BM_OverviewBaseline_Box_640x480);
BENCHMARK(BM_Overview_Fisheye_Box_640x480);
BENCHMARK(BM_OverviewLensChange_Fisheye_Box_640x480);
