// Models of the user's own, at 10k, 100k and 1M edges: a wavy grid of quads in front of the
// start-up camera at 1920x1080 (some edges cross the image's borders, most lie inside).
//  * Redraw (Refresh into a kept image) beside the bare OpenCV calls that draw the same thing:
//    a clear, cv::projectPoints of the vertices and one cv::line per edge the redraw draws.
//  * Loading the OBJ text of the 1M-edge grid beside tinyobjloader's own parse of it.
//  * The resident memory a loaded 1M-edge model adds, against its vertex and edge arrays
//    (counters of BM_ModelMemory_1M: rss_mb, after_draw_mb, arrays_mb).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <tiny_obj_loader.h>
#include <cstdio>
#include <istream>
#include <map>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <streambuf>
#include <string>

#include "bench_cameras.h"
#include "geometry/clipping.h"
#include "model/model_file.h"
#include "render/draw_model.h"
#include "render/pixel.h"

namespace {

// A grid of n x n quads over [-0.5, 1.5]^2 with a gentle wave in z, as OBJ text:
// 2 n (n + 1) distinct edges.
std::string GridObj(int n) {
  std::string text;
  text.reserve(static_cast<std::size_t>(n + 1) * (n + 1) * 60);
  char line[128];
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double x = -0.5 + 2.0 * i / n;
      const double y = -0.5 + 2.0 * j / n;
      const double z = 0.1 * std::sin(6.0 * x) * std::cos(5.0 * y);
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, z);
      text += line;
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int a = 1 + i + j * (n + 1);
      std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, a + 1, a + n + 2, a + n + 1);
      text += line;
    }
  }
  return text;
}

// Grid sizes for about 10k, 100k and 1M edges.
int GridSide(int edgesThousands) {
  return edgesThousands == 10 ? 70 : (edgesThousands == 100 ? 223 : 707);
}

const std::string& CachedObj(int n) {
  static std::map<int, std::string> texts;
  auto found = texts.find(n);
  if (found == texts.end()) found = texts.emplace(n, GridObj(n)).first;
  return found->second;
}

ViewerState ModelState(int n) {
  ViewerState state;
  state.m_imageWidth = 1920;
  state.m_imageHeight = 1080;
  state.m_fx = state.m_fy = 1000;
  state.m_cx = 960;
  state.m_cy = 540;
  state.m_k1 = -0.1;
  state.m_k2 = 0.01;
  ConfigureViewer(state);
  std::string message;
  if (!ReadModelText(CachedObj(n), ModelFormat::kObj, "grid.obj", state.m_model, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  state.m_showModel = true;
  return state;
}

void BM_ModelRedraw(benchmark::State& bench) {
  ViewerState state = ModelState(GridSide(static_cast<int>(bench.range(0))));
  Refresh(state, nullptr, nullptr);
  for (auto _ : bench) {
    Refresh(state, nullptr, nullptr);
    benchmark::DoNotOptimize(static_cast<const void*>(state.m_image.data));
  }
  bench.counters["edges"] = state.m_model.object.numEdges;
  bench.counters["ns_per_edge"] = benchmark::Counter(
      state.m_model.object.numEdges,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ModelRedrawBaseline(benchmark::State& bench) {
  ViewerState state = ModelState(GridSide(static_cast<int>(bench.range(0))));
  const WireObject& object = state.m_model.object;
  // The edges the redraw draws (a visible part with pixel ends).
  std::vector<std::pair<int, int>> drawn;
  for (const Edge& e : object.edges) {
    ImagePoint a, b;
    cv::Point p1, p2;
    if (ClipSegment(state.m_camera, a, b, object.points[e.from], object.points[e.to],
                    state.m_nearClip) &&
        EdgeToPixels(a, b, p1, p2)) {
      drawn.emplace_back(e.from, e.to);
    }
  }
  std::vector<cv::Point3d> vertices;
  for (const Point3D& p : object.points) vertices.emplace_back(p.x, p.y, p.z);
  const CvCamera cv = ToOpenCv(state.m_camera);
  cv::Mat image(state.m_imageHeight, state.m_imageWidth, CV_8UC1);
  std::vector<cv::Point2d> projected;
  for (auto _ : bench) {
    image.setTo(0);
    cv::projectPoints(vertices, cv.rvec, cv.tvec, cv.K, cv.dist, projected);
    for (const auto& [from, to] : drawn) {
      const cv::Point2d& a = projected[from];
      const cv::Point2d& b = projected[to];
      cv::line(image, {cvRound(a.x), cvRound(a.y)}, {cvRound(b.x), cvRound(b.y)},
               cv::Scalar(255, 255, 255, 0), 1, cv::LINE_8, 0);
    }
    benchmark::DoNotOptimize(static_cast<const void*>(image.data));
  }
  bench.counters["drawn"] = static_cast<double>(drawn.size());
}

void BM_ModelLoad_1M(benchmark::State& bench) {
  const std::string& text = CachedObj(GridSide(1000));
  for (auto _ : bench) {
    WireModel model;
    std::string message;
    if (!ReadModelText(text, ModelFormat::kObj, "grid.obj", model, message)) {
      bench.SkipWithError(message.c_str());
      return;
    }
    benchmark::DoNotOptimize(model.object.edges.data());
  }
}

class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(const std::string& text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

void BM_TinyobjParse_1M(benchmark::State& bench) {
  const std::string& text = CachedObj(GridSide(1000));
  for (auto _ : bench) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    MemoryBuffer buffer(text);
    std::istream in(&buffer);
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &in, nullptr, false,
                          false)) {
      bench.SkipWithError("tinyobjloader refused the grid");
      return;
    }
    benchmark::DoNotOptimize(shapes.data());
  }
}

double ResidentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Once: the resident memory a loaded model adds (the text it was read from is made first and
// stays), after loading and after its first drawing (the projected points and flags); freed
// memory is handed back to the system first (malloc_trim), so that what stays is counted.
void BM_ModelMemory_1M(benchmark::State& bench) {
  const std::string& text = CachedObj(GridSide(1000));
  for (auto _ : bench) {
    ViewerState state = ModelState(70);  // a small model, so that the state's buffers exist
    Refresh(state, nullptr, nullptr);
    malloc_trim(0);
    const double before = ResidentMiB();
    std::string message;
    WireModel model;
    ReadModelText(text, ModelFormat::kObj, "grid.obj", model, message);
    malloc_trim(0);
    const double loaded = ResidentMiB();
    state.m_model = std::move(model);
    Refresh(state, nullptr, nullptr);
    malloc_trim(0);
    const double drawn = ResidentMiB();
    const WireObject& o = state.m_model.object;
    const double arrays =
        (o.points.size() * sizeof(Point3D) + o.edges.size() * sizeof(Edge)) / 1048576.0;
    bench.counters["rss_mb"] = loaded - before;
    bench.counters["after_draw_mb"] = drawn - before;
    bench.counters["arrays_mb"] = arrays;
    bench.counters["ratio"] = (loaded - before) / arrays;
    bench.counters["ratio_after_draw"] = (drawn - before) / arrays;
  }
}

}  // namespace

BENCHMARK(BM_ModelRedraw)
    ->ArgName("kedges")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelRedrawBaseline)
    ->ArgName("kedges")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyobjParse_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelMemory_1M)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
