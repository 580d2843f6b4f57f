#include "lens/lens_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>

#include "geometry/lens_projection.h"

namespace {

std::string Number17(double value) {
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, r.ptr);
}

// Grid positions 0, step, 2 step, ... and last.
std::vector<int> GridPositions(int last, int step) {
  std::vector<int> positions;
  for (long p = 0; p < last; p += step) positions.push_back(static_cast<int>(p));
  positions.push_back(last);
  return positions;
}

bool KnownCoefficientCount(std::size_t n) {
  return n == 4 || n == 5 || n == 8 || n == 12 || n == 14;
}

}  // namespace

bool HasDroppedTerms(const std::vector<double>& fileDistortion) {
  for (std::size_t i = 4; i < fileDistortion.size(); ++i) {
    if (fileDistortion[i] != 0.0) return true;
  }
  return false;
}

void ForEachDistortionRow(const CameraModel& camera, int width, int height, int step,
                          const std::function<void(const DistortionRow&)>& take) {
  if (width < 1 || height < 1 || step < 1) return;
  const RadialFold fold = AnalyseRadialMap(camera.k1, camera.k2);
  const std::vector<int> us = GridPositions(width - 1, step);
  const std::vector<int> vs = GridPositions(height - 1, step);
  for (const int v : vs) {
    for (const int u : us) {
      DistortionRow row;
      row.u = u;
      row.v = v;
      double x = 0.0;
      double y = 0.0;
      if (PixelRay(camera, fold, u, v, kRayResidualPixels, x, y)) {
        row.valid = true;
        row.uPinhole = camera.fx * x + camera.cx;
        row.vPinhole = camera.fy * y + camera.cy;
        row.shift = std::hypot(u - row.uPinhole, v - row.vPinhole);
      }
      take(row);
    }
  }
}

std::vector<DistortionRow> DistortionTable(const CameraModel& camera, int width, int height,
                                           int step) {
  std::vector<DistortionRow> rows;
  ForEachDistortionRow(camera, width, height, step,
                       [&rows](const DistortionRow& row) { rows.push_back(row); });
  return rows;
}

std::string FormatDistortionRow(const DistortionRow& row) {
  std::string text = std::to_string(row.u) + "," + std::to_string(row.v) + ",";
  if (row.valid) {
    text +=
        Number17(row.uPinhole) + "," + Number17(row.vPinhole) + "," + Number17(row.shift) + ",1\n";
  } else {
    text += ",,,0\n";
  }
  return text;
}

std::string FormatDistortionTable(const std::vector<DistortionRow>& rows) {
  std::string text = kDistortionTableHeader;
  for (const DistortionRow& row : rows) text += FormatDistortionRow(row);
  return text;
}

double ContourStep(double largest) {
  if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
  double decade = std::pow(10.0, std::floor(std::log10(largest / 8.0)));
  for (;;) {
    for (const double m : {1.0, 2.0, 5.0}) {
      if (largest / (m * decade) <= 8.0) return m * decade;
    }
    decade *= 10.0;
  }
}

namespace {

class FieldComputer {
 public:
  explicit FieldComputer(const LensFieldRequest& request)
      : r_(request),
        fold_(AnalyseRadialMap(request.camera.k1, request.camera.k2)),
        su_(static_cast<double>(request.width) / request.columns),
        sv_(static_cast<double>(request.height) / request.rows) {}

  double U(int i) const { return (i + 0.5) * su_; }
  double V(int j) const { return (j + 0.5) * sv_; }

  // Rays and values of the samples.
  void Evaluate(std::vector<LensSample>& samples) const {
    if (r_.kind == LensFieldKind::kAngle ||
        (r_.kind == LensFieldKind::kShift && r_.camera.lens.id != LensModelId::kBrown4)) {
      EvaluateModel(samples);
      return;
    }
    for (std::size_t k = 0; k < samples.size(); ++k) {
      LensSample& s = samples[k];
      if (s.chain && k > 0) {
        const LensSample& before = samples[k - 1];
        if (before.valid && before.j == s.j && before.i + 1 == s.i) {
          s.x = before.x;
          s.y = before.y;
          s.haveStart = true;
        }
      }
      s.valid = s.haveStart
                    ? PixelRayFrom(r_.camera, fold_, U(s.i), V(s.j), kRayResidualPixels, s.x, s.y)
                    : PixelRay(r_.camera, fold_, U(s.i), V(s.j), kRayResidualPixels, s.x, s.y);
    }
    if (r_.kind == LensFieldKind::kShift) {
      for (LensSample& s : samples) {
        if (!s.valid) continue;
        const double up = r_.camera.fx * s.x + r_.camera.cx;
        const double vp = r_.camera.fy * s.y + r_.camera.cy;
        s.value = PlaneRadius(U(s.i) - up, V(s.j) - vp);
      }
      return;
    }
    std::vector<cv::Point3d> rays;
    rays.reserve(samples.size());
    for (const LensSample& s : samples) {
      if (s.valid) rays.emplace_back(s.x, s.y, 1.0);
    }
    if (rays.empty()) return;
    const CameraModel& c = r_.camera;
    const cv::Matx33d K(c.fx, 0.0, c.cx, 0.0, c.fy, c.cy, 0.0, 0.0, 1.0);
    const cv::Mat dist(1, static_cast<int>(r_.fileDistortion.size()), CV_64F,
                       const_cast<double*>(r_.fileDistortion.data()));
    std::vector<cv::Point2d> full;
    cv::projectPoints(rays, cv::Vec3d(0.0, 0.0, 0.0), cv::Vec3d(0.0, 0.0, 0.0), K, dist, full);
    std::size_t k = 0;
    for (LensSample& s : samples) {
      if (!s.valid) continue;
      const ImagePoint kept = PixelFromNormalized(c, s.x, s.y);
      const double d = std::hypot(full[k].x - kept.x, full[k].y - kept.y);
      ++k;
      if (std::isfinite(d)) {
        s.value = d;
      } else {
        s.valid = false;
      }
    }
  }

 private:
  // The field angle, or the shift under a model other than brown4: RayOfPixel's ray.
  void EvaluateModel(std::vector<LensSample>& samples) const {
    const CameraModel& c = r_.camera;
    for (LensSample& s : samples) {
      Point3D ray;
      s.valid = RayOfPixel(c, U(s.i), V(s.j), ray);
      if (!s.valid) continue;
      if (r_.kind == LensFieldKind::kAngle) {
        s.value = AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi;
        continue;
      }
      // The pinhole sees only what lies ahead of the camera plane.
      s.valid = ray.z > 0.0;
      if (!s.valid) continue;
      const double up = c.fx * (ray.x / ray.z) + c.cx;
      const double vp = c.fy * (ray.y / ray.z) + c.cy;
      s.value = PlaneRadius(U(s.i) - up, V(s.j) - vp);
      if (!std::isfinite(s.value)) s.valid = false;
    }
  }

  const LensFieldRequest& r_;
  const RadialFold fold_;
  const double su_;
  const double sv_;
};

// A cell of the field: the samples i0..i1, j0..j1 and the four samples at its corners, c[0] left
// top, c[1] right top, c[2] left bottom, c[3] right bottom (the right and bottom ones may lie just
// beyond the samples it holds).
struct Cell {
  int i0, i1, j0, j1;
  LensSample c[4];

  int ValidCorners() const {
    int n = 0;
    for (const LensSample& corner : c) n += corner.valid ? 1 : 0;
    return n;
  }
};

// The bilinear interpolation of a cell's corners at sample (i, j).
double Bilinear(const Cell& cell, int i, int j) {
  const LensSample& n00 = cell.c[0];
  const LensSample& n11 = cell.c[3];
  const double w = std::max(1, n11.i - n00.i);
  const double h = std::max(1, n11.j - n00.j);
  const double s = (i - n00.i) / w;
  const double t = (j - n00.j) / h;
  const double left = n00.value + (cell.c[2].value - n00.value) * t;
  const double right = cell.c[1].value + (n11.value - cell.c[1].value) * t;
  return left + (right - left) * s;
}

// The sample (i, j), to be computed from start.
LensSample SampleFrom(int i, int j, const LensSample& start) {
  LensSample s;
  s.i = i;
  s.j = j;
  s.x = start.x;
  s.y = start.y;
  s.haveStart = start.valid;
  return s;
}

// Fills the cells of the field: interpolated where that is close enough, split into quarters
// where it is not, sample by sample in the end.
class CellFiller {
 public:
  CellFiller(const FieldComputer& computer, double tolerance, LensField& field)
      : computer_(computer), tolerance_(tolerance), field_(field) {}

  // A cell whose four corners are valid, with its centre computed: interpolated when the centre
  // lies within tolerance of the interpolation; split into quarters otherwise, and each quarter
  // treated the same way, down to cells whose corners are kMinSplitSpan samples apart. A cell with
  // an invalid corner or centre is computed sample by sample (splitting the cells that the fold
  // cuts costs more samples than it saves: the field is steepest there).
  void Fill(const Cell& cell, const LensSample& centre) {
    if (centre.valid &&
        std::fabs(centre.value - Bilinear(cell, centre.i, centre.j)) <= tolerance_) {
      Interpolate(cell);
      return;
    }
    const int mi = centre.i;
    const int mj = centre.j;
    if (!centre.valid || mi - cell.c[0].i < kMinSplitSpan || mj - cell.c[0].j < kMinSplitSpan) {
      SampleBySample(cell);
      return;
    }
    // The middles of the four sides; then the quarters, each with its own centre.
    std::vector<LensSample>& sides = scratch_;
    sides = {SampleFrom(mi, cell.c[0].j, cell.c[0]), SampleFrom(cell.c[0].i, mj, cell.c[0]),
             SampleFrom(cell.c[3].i, mj, cell.c[1]), SampleFrom(mi, cell.c[3].j, cell.c[2])};
    Evaluate(sides);
    const LensSample top = sides[0];
    const LensSample left = sides[1];
    const LensSample right = sides[2];
    const LensSample bottom = sides[3];
    const Cell quarters[4] = {
        {cell.i0, mi - 1, cell.j0, mj - 1, {cell.c[0], top, left, centre}},
        {mi, cell.i1, cell.j0, mj - 1, {top, cell.c[1], centre, right}},
        {cell.i0, mi - 1, mj, cell.j1, {left, centre, cell.c[2], bottom}},
        {mi, cell.i1, mj, cell.j1, {centre, right, bottom, cell.c[3]}},
    };
    std::vector<LensSample> centres;
    for (const Cell& q : quarters) {
      if (q.ValidCorners() == 4) centres.push_back(CentreOf(q));
    }
    Evaluate(centres);
    std::size_t k = 0;
    for (const Cell& q : quarters) {
      if (q.ValidCorners() == 4) {
        Fill(q, centres[k++]);
      } else {
        SampleBySample(q);
      }
    }
  }

  // The centre of a cell, to be computed from its nearest valid corner.
  static LensSample CentreOf(const Cell& cell) {
    const int i = (cell.c[0].i + cell.c[3].i) / 2;
    const int j = (cell.c[0].j + cell.c[3].j) / 2;
    return SampleFrom(i, j, Nearest(cell, i, j));
  }

  // The valid corner nearest to sample (i, j) (the first corner when none is valid).
  static const LensSample& Nearest(const Cell& cell, int i, int j) {
    int best = -1;
    int nearest = 0;
    for (int k = 0; k < 4; ++k) {
      const LensSample& c = cell.c[k];
      const int d = (c.i - i) * (c.i - i) + (c.j - j) * (c.j - j);
      if (c.valid && (best < 0 || d < best)) {
        best = d;
        nearest = k;
      }
    }
    return cell.c[nearest];
  }

  void Interpolate(const Cell& cell) {
    for (int j = cell.j0; j <= cell.j1; ++j) {
      float* value = field_.value.ptr<float>(j);
      uchar* valid = field_.valid.ptr<uchar>(j);
      for (int i = cell.i0; i <= cell.i1; ++i) {
        value[i] = static_cast<float>(Bilinear(cell, i, j));
        valid[i] = 255;
      }
    }
  }

  // Sample by sample, each starting from its left neighbour's ray, or the nearest valid corner's:
  // added to field.samples, computed together at the end.
  void SampleBySample(const Cell& cell) {
    for (int j = cell.j0; j <= cell.j1; ++j) {
      for (int i = cell.i0; i <= cell.i1; ++i) {
        LensSample s = SampleFrom(i, j, Nearest(cell, i, j));
        s.chain = true;
        field_.samples.push_back(s);
      }
    }
  }

  long exactSamples() const { return exact_; }
  double largest() const { return largest_; }

 private:
  // Cells whose corners are fewer samples apart are not split.
  static constexpr int kMinSplitSpan = 2;

  void Evaluate(std::vector<LensSample>& samples) {
    computer_.Evaluate(samples);
    exact_ += static_cast<long>(samples.size());
    for (const LensSample& s : samples) {
      if (s.valid && s.value > largest_) largest_ = s.value;
    }
  }

  const FieldComputer& computer_;
  const double tolerance_;
  LensField& field_;
  std::vector<LensSample> scratch_;
  long exact_ = 0;
  double largest_ = 0.0;
};

// The field computed sample by sample, row by row.
bool ComputeEverySample(const FieldComputer& computer, const LensFieldRequest& request,
                        LensField& field) {
  field.value.create(request.rows, request.columns, CV_32F);
  field.valid.create(request.rows, request.columns, CV_8U);
  std::vector<LensSample>& row = field.samples;
  double largest = 0.0;
  for (int j = 0; j < request.rows; ++j) {
    row.assign(static_cast<std::size_t>(request.columns), LensSample());
    for (int i = 0; i < request.columns; ++i) {
      row[static_cast<std::size_t>(i)].i = i;
      row[static_cast<std::size_t>(i)].j = j;
    }
    computer.Evaluate(row);
    float* value = field.value.ptr<float>(j);
    uchar* valid = field.valid.ptr<uchar>(j);
    for (const LensSample& s : row) {
      value[s.i] = s.valid ? static_cast<float>(s.value) : 0.0f;
      valid[s.i] = s.valid ? 255 : 0;
      if (s.valid && s.value > largest) largest = s.value;
    }
  }
  field.largest = largest;
  field.exactSamples = static_cast<long>(request.rows) * request.columns;
  return true;
}

}  // namespace

bool ComputeLensField(const LensFieldRequest& request, LensField& field) {
  if (request.columns < 1 || request.rows < 1 || request.width < 1 || request.height < 1) {
    return false;
  }
  if (request.kind == LensFieldKind::kDroppedTerms &&
      !KnownCoefficientCount(request.fileDistortion.size())) {
    return false;
  }
  try {
    const FieldComputer computer(request);
    if (request.kind == LensFieldKind::kAngle) return ComputeEverySample(computer, request, field);
    const std::vector<int> xs = GridPositions(request.columns - 1, kFieldGridStep);
    const std::vector<int> ys = GridPositions(request.rows - 1, kFieldGridStep);
    const int nx = static_cast<int>(xs.size());
    const int ny = static_cast<int>(ys.size());

    std::vector<LensSample>& nodes = field.nodes;
    nodes.assign(static_cast<std::size_t>(nx) * ny, LensSample());
    for (int b = 0; b < ny; ++b) {
      for (int a = 0; a < nx; ++a) {
        LensSample& s = nodes[static_cast<std::size_t>(b) * nx + a];
        s.i = xs[a];
        s.j = ys[b];
      }
    }
    computer.Evaluate(nodes);
    double largest = 0.0;
    for (const LensSample& s : nodes) {
      if (s.valid && s.value > largest) largest = s.value;
    }
    const double tolerance = kInterpolationTolerance * ContourStep(largest);
    const auto node = [&](int a, int b) -> const LensSample& {
      return nodes[static_cast<std::size_t>(b) * nx + a];
    };

    // Cell (a, b) holds the samples from node a to before node a + 1 (to the last column for the
    // last cell), rows likewise; a single node row or column is a cell of its own.
    const int cellsX = std::max(1, nx - 1);
    const int cellsY = std::max(1, ny - 1);
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(cellsX) * cellsY);
    for (int b = 0; b < cellsY; ++b) {
      const int b1 = std::min(b + 1, ny - 1);
      for (int a = 0; a < cellsX; ++a) {
        const int a1 = std::min(a + 1, nx - 1);
        Cell cell;
        cell.i0 = xs[a];
        cell.i1 = a + 1 == cellsX ? xs[a1] : xs[a1] - 1;
        cell.j0 = ys[b];
        cell.j1 = b + 1 == cellsY ? ys[b1] : ys[b1] - 1;
        cell.c[0] = node(a, b);
        cell.c[1] = node(a1, b);
        cell.c[2] = node(a, b1);
        cell.c[3] = node(a1, b1);
        cells.push_back(cell);
      }
    }

    // The centres of the cells whose corners are all valid.
    std::vector<LensSample>& exact = field.exact;
    exact.clear();
    for (const Cell& cell : cells) {
      if (cell.ValidCorners() == 4) exact.push_back(CellFiller::CentreOf(cell));
    }
    computer.Evaluate(exact);
    // A centre is shown as it is where its cell is split (it is a corner of the quarters).
    for (const LensSample& s : exact) {
      if (s.valid && s.value > largest) largest = s.value;
    }
    long exactCount = static_cast<long>(nodes.size() + exact.size());

    field.value.create(request.rows, request.columns, CV_32F);
    field.valid.create(request.rows, request.columns, CV_8U);
    std::size_t centre = 0;
    std::vector<LensSample>& samples = field.samples;  // computed sample by sample
    samples.clear();
    CellFiller filler(computer, tolerance, field);
    for (const Cell& cell : cells) {
      const int validCorners = cell.ValidCorners();
      if (validCorners == 0) {
        for (int j = cell.j0; j <= cell.j1; ++j) {
          std::fill(field.value.ptr<float>(j) + cell.i0, field.value.ptr<float>(j) + cell.i1 + 1,
                    0.0f);
          std::fill(field.valid.ptr<uchar>(j) + cell.i0, field.valid.ptr<uchar>(j) + cell.i1 + 1,
                    uchar{0});
        }
      } else if (validCorners == 4) {
        filler.Fill(cell, exact[centre++]);
      } else {
        filler.SampleBySample(cell);
      }
    }
    exactCount += filler.exactSamples();
    largest = std::max(largest, filler.largest());
    computer.Evaluate(samples);
    exactCount += static_cast<long>(samples.size());
    for (const LensSample& s : samples) {
      field.value.at<float>(s.j, s.i) = s.valid ? static_cast<float>(s.value) : 0.0f;
      field.valid.at<uchar>(s.j, s.i) = s.valid ? 255 : 0;
      if (s.valid && s.value > largest) largest = s.value;
    }
    field.largest = largest;
    field.exactSamples = exactCount;
    return true;
  } catch (const cv::Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
