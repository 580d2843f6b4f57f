#include "lensfit/lens_fit.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/lens_projection.h"
#include "lensfit/camera_compare.h"
#include "lensfit/fit_solver.h"
#include "lensfit/lens_formulas.h"

namespace {

// A grid pixel taking part, with its ray under the source.
struct Sample {
  double ray[3];
  double u;
  double v;
};

// The residuals of a run of pixels: where the target puts each one's ray, minus the pixel. A ray
// the formula cannot image costs kMissPenalty pixels along each axis, so that pushing rays out of
// the target's reach never pays. Pixels go to the solver kChunk at a time: one residual block per
// pixel would spend most of each iteration on the solver's bookkeeping of blocks.
constexpr double kMissPenalty = 1e3;
constexpr std::size_t kChunk = 64;

template <int kCount>
struct PixelResiduals {
  LensModelId id;
  std::vector<Sample> samples;

  template <typename T>
  bool operator()(const T* intrinsics, const T* params, T* residual) const {
    using std::isfinite;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const Sample& sample = samples[i];
      T pixel[2];
      T* r = residual + 2 * i;
      if (!lens_formulas::LensPixel(id, kCount, intrinsics, params, sample.ray, pixel) ||
          !isfinite(pixel[0]) || !isfinite(pixel[1])) {
        r[0] = T(kMissPenalty);
        r[1] = T(kMissPenalty);
        continue;
      }
      r[0] = pixel[0] - sample.u;
      r[1] = pixel[1] - sample.v;
    }
    return true;
  }
};

template <int kCount>
ceres::CostFunction* MakeCost(LensModelId id, std::vector<Sample> samples) {
  const int residuals = static_cast<int>(2 * samples.size());
  return new ceres::AutoDiffCostFunction<PixelResiduals<kCount>, ceres::DYNAMIC, 4, kCount>(
      new PixelResiduals<kCount>{id, std::move(samples)}, residuals);
}

ceres::CostFunction* CostOf(LensModelId id, int count, std::vector<Sample> samples) {
  switch (count) {
    case 1:
      return MakeCost<1>(id, std::move(samples));
    case 2:
      return MakeCost<2>(id, std::move(samples));
    case 4:
      return MakeCost<4>(id, std::move(samples));
    case 5:
      return MakeCost<5>(id, std::move(samples));
    case 8:
      return MakeCost<8>(id, std::move(samples));
    case 12:
      return MakeCost<12>(id, std::move(samples));
    case 14:
      return MakeCost<14>(id, std::move(samples));
    default:
      return nullptr;
  }
}

// The starts of the shape parameters: the first is zero distortion (for fov, whose w = 0 is the
// pinhole but has no derivative there, a narrow w).
std::vector<std::vector<double>> StartsOf(LensModelId id, int count) {
  std::vector<std::vector<double>> starts;
  const auto add = [&](std::initializer_list<double> head) {
    std::vector<double> p(count, 0.0);
    int i = 0;
    for (double h : head) p[i++] = h;
    starts.push_back(p);
  };
  switch (id) {
    case LensModelId::kBrown4:
    case LensModelId::kOpenCV:
      add({0.0});
      add({-0.3});
      add({0.3});
      break;
    case LensModelId::kFisheye:
      add({0.0});
      add({-0.05});
      add({0.05});
      break;
    case LensModelId::kOmni:
      add({0.0});
      add({0.5});
      add({1.0});
      add({2.0});
      break;
    case LensModelId::kDoubleSphere:
      add({0.0, 0.0});
      add({0.0, 0.5});
      add({-0.2, 0.6});
      add({0.5, 0.5});
      break;
    case LensModelId::kEucm:
      add({0.0, 1.0});
      add({0.5, 1.0});
      add({0.6, 1.2});
      add({0.8, 1.0});
      break;
    case LensModelId::kFov:
      add({0.3});
      add({1.0});
      add({2.0});
      break;
  }
  return starts;
}

// The bounds that keep the parameters a lens of the model.
void SetBounds(ceres::Problem& problem, LensModelId id, double* params) {
  switch (id) {
    case LensModelId::kOmni:
      problem.SetParameterLowerBound(params, 0, 0.0);
      break;
    case LensModelId::kDoubleSphere:
      problem.SetParameterLowerBound(params, 0, -1.0);
      problem.SetParameterUpperBound(params, 0, 1.0);
      problem.SetParameterLowerBound(params, 1, 0.0);
      problem.SetParameterUpperBound(params, 1, 1.0);
      break;
    case LensModelId::kEucm:
      problem.SetParameterLowerBound(params, 0, 0.0);
      problem.SetParameterUpperBound(params, 0, 1.0);
      problem.SetParameterLowerBound(params, 1, 1e-9);
      break;
    case LensModelId::kFov:
      problem.SetParameterLowerBound(params, 0, 1e-6);
      problem.SetParameterUpperBound(params, 0, kPi - 1e-6);
      break;
    default:
      break;
  }
}

template <typename Visit>
void ForEachRegionRay(const CameraModel& source, int width, int height, const FitRequest& request,
                      Visit visit) {
  const std::vector<int> us = GridPixels(width, request.gridStep);
  const std::vector<int> vs = GridPixels(height, request.gridStep);
  for (int v : vs) {
    for (int u : us) {
      Point3D ray;
      if (!RayOfPixel(source, u, v, ray)) continue;
      if (request.limitAngle &&
          !(AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi <= request.maxAngleDeg)) {
        continue;
      }
      visit(u, v, ray);
    }
  }
}

bool Better(const LensFit& a, const LensFit& b) {
  if (a.misses != b.misses) return a.misses < b.misses;
  return a.rms < b.rms;
}

}  // namespace

bool MeasureFit(const CameraModel& source, const CameraModel& fitted, int width, int height,
                const FitRequest& request, LensFit& fit) {
  if (width < 1 || height < 1 || request.gridStep < 1) return false;
  LensFit measured;
  measured.camera = fitted;
  double sum = 0.0;
  int tenth = 0, one = 0;
  ForEachRegionRay(source, width, height, request, [&](int u, int v, const Point3D& ray) {
    ++measured.gridPoints;
    ImagePoint pixel;
    if (!PixelOfCameraPoint(fitted, ray.x, ray.y, ray.z, pixel)) {
      ++measured.misses;
      return;
    }
    const double error = std::hypot(pixel.x - u, pixel.y - v);
    if (!std::isfinite(error)) {
      ++measured.misses;
      return;
    }
    sum += error * error;
    if (error > measured.max) measured.max = error;
    if (error <= 0.1) ++tenth;
    if (error <= 1.0) ++one;
  });
  if (measured.gridPoints == 0) return false;
  const int hits = measured.gridPoints - measured.misses;
  measured.rms = hits > 0 ? std::sqrt(sum / hits) : 0.0;
  measured.within01 = static_cast<double>(tenth) / measured.gridPoints;
  measured.within1 = static_cast<double>(one) / measured.gridPoints;
  measured.converged = fit.converged;
  fit = measured;
  return true;
}

namespace {

// The iterations every start runs before the most promising is chosen, and the largest error (px)
// of a fit that the other starts need not try to beat.
constexpr int kScreenIterations = 10;
constexpr std::size_t kScreenStride = 4;
constexpr double kSettledPixels = 0.1;

// One start on its way: the parameters so far and, when usable, their measured fit.
struct Attempt {
  std::array<double, 4> intrinsics;
  std::vector<double> params;
  bool usable = false;
  bool converged = false;
  LensFit fit;
};

// Runs the solver from the attempt's parameters for at most iterations more, and measures the
// result; usable is false when the solver fails or leaves no lens of the model.
void Advance(const CameraModel& source, int width, int height, const FitRequest& request,
             const std::vector<Sample>& samples, int iterations, Attempt& attempt) {
  const LensModelId id = request.model;
  attempt.usable = false;
  double* intrinsics = attempt.intrinsics.data();
  double* params = attempt.params.data();
  ceres::Problem problem;
  for (std::size_t first = 0; first < samples.size(); first += kChunk) {
    const std::size_t last = std::min(samples.size(), first + kChunk);
    problem.AddResidualBlock(
        CostOf(id, request.count,
               std::vector<Sample>(samples.begin() + first, samples.begin() + last)),
        nullptr, intrinsics, params);
  }
  SetBounds(problem, id, params);
  ceres::Solver::Summary summary;
  SolveQuietly(problem, iterations, summary);
  if (!summary.IsSolutionUsable()) return;
  std::string problemText;
  if (!CheckLensParameters(id, request.count, params, problemText)) return;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(intrinsics[i])) return;
  }
  if (!(intrinsics[0] != 0.0) || !(intrinsics[1] != 0.0)) return;
  CameraModel fitted = source;
  fitted.fx = intrinsics[0];
  fitted.fy = intrinsics[1];
  fitted.cx = intrinsics[2];
  fitted.cy = intrinsics[3];
  SetLensModel(fitted, id, request.count, params);
  LensFit measured;
  measured.converged = summary.termination_type == ceres::CONVERGENCE;
  if (!MeasureFit(source, fitted, width, height, request, measured)) return;
  attempt.fit = measured;
  attempt.converged = measured.converged;
  attempt.usable = true;
}

}  // namespace

bool FitLensModel(const CameraModel& source, int width, int height, const FitRequest& request,
                  LensFit& fit, std::string& message) {
  const LensModelId id = request.model;
  const char* name = LensModelInfoOf(id).name;
  if (!TakesParameterCount(id, request.count)) {
    message = std::string("the lens model ") + name + " takes " + DescribeParameters(id) +
              ", not " + std::to_string(request.count) + " parameters";
    return false;
  }
  if (width < 1 || height < 1 || request.gridStep < 1 || request.gridStep > kMaxFitGridStep) {
    message = "a fit needs an image of at least one pixel and a grid step of 1 to " +
              std::to_string(kMaxFitGridStep);
    return false;
  }
  if (request.limitAngle && !(request.maxAngleDeg > 0.0 && request.maxAngleDeg <= 180.0)) {
    message = "the region of a fit needs an angle above 0 and at most 180 degrees";
    return false;
  }
  std::vector<Sample> samples;
  ForEachRegionRay(source, width, height, request, [&](int u, int v, const Point3D& ray) {
    samples.push_back({{ray.x, ray.y, ray.z}, static_cast<double>(u), static_cast<double>(v)});
  });
  if (samples.empty()) {
    message = "no pixel of the region has a ray to fit";
    return false;
  }
  // Every start runs a few iterations; the most promising is then solved to the end, and the
  // others too only when it leaves misses or errors above a tenth of a pixel.
  // The screening sees every kScreenStride-th pixel.
  std::vector<Sample> screen;
  for (std::size_t i = 0; i < samples.size(); i += kScreenStride) screen.push_back(samples[i]);
  std::vector<Attempt> attempts;
  for (const std::vector<double>& start : StartsOf(id, request.count)) {
    Attempt attempt;
    attempt.intrinsics = {source.fx, source.fy, source.cx, source.cy};
    attempt.params = start;
    Advance(source, width, height, request, screen, kScreenIterations, attempt);
    attempt.converged = false;  // on the screening's pixels only
    attempts.push_back(std::move(attempt));
  }
  std::sort(attempts.begin(), attempts.end(), [](const Attempt& a, const Attempt& b) {
    if (a.usable != b.usable) return a.usable;
    return a.usable && Better(a.fit, b.fit);
  });
  bool found = false;
  LensFit best;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    Attempt& attempt = attempts[i];
    if (!attempt.usable) break;
    if (i > 0 && best.misses == 0 && best.max <= kSettledPixels) break;
    Advance(source, width, height, request, samples, request.maxIterations, attempt);
    if (!attempt.usable) continue;
    if (!found || Better(attempt.fit, best)) {
      best = attempt.fit;
      found = true;
    }
  }
  if (!found) {
    message = std::string("the fit of the lens model ") + name + " found no solution";
    return false;
  }
  fit = best;
  return true;
}
