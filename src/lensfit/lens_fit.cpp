#include "lensfit/lens_fit.h"

#include <ceres/ceres.h>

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

// The residual of one pixel: where the target puts its ray, minus the pixel. A ray the formula
// cannot image costs kMissPenalty pixels along each axis, so that pushing rays out of the target's
// reach never pays.
constexpr double kMissPenalty = 1e3;

template <int kCount>
struct PixelResidual {
  LensModelId id;
  Sample sample;

  template <typename T>
  bool operator()(const T* intrinsics, const T* params, T* residual) const {
    T pixel[2];
    const T ray[3] = {T(sample.ray[0]), T(sample.ray[1]), T(sample.ray[2])};
    using std::isfinite;
    if (!lens_formulas::LensPixel(id, kCount, intrinsics, params, ray, pixel) ||
        !isfinite(pixel[0]) || !isfinite(pixel[1])) {
      residual[0] = T(kMissPenalty);
      residual[1] = T(kMissPenalty);
      return true;
    }
    residual[0] = pixel[0] - sample.u;
    residual[1] = pixel[1] - sample.v;
    return true;
  }
};

template <int kCount>
ceres::CostFunction* MakeCost(LensModelId id, const Sample& sample) {
  return new ceres::AutoDiffCostFunction<PixelResidual<kCount>, 2, 4, kCount>(
      new PixelResidual<kCount>{id, sample});
}

ceres::CostFunction* CostOf(LensModelId id, int count, const Sample& sample) {
  switch (count) {
    case 1:
      return MakeCost<1>(id, sample);
    case 2:
      return MakeCost<2>(id, sample);
    case 4:
      return MakeCost<4>(id, sample);
    case 5:
      return MakeCost<5>(id, sample);
    case 8:
      return MakeCost<8>(id, sample);
    case 12:
      return MakeCost<12>(id, sample);
    case 14:
      return MakeCost<14>(id, sample);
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
  bool found = false;
  LensFit best;
  for (const std::vector<double>& start : StartsOf(id, request.count)) {
    double intrinsics[4] = {source.fx, source.fy, source.cx, source.cy};
    std::vector<double> params = start;
    ceres::Problem problem;
    for (const Sample& sample : samples) {
      problem.AddResidualBlock(CostOf(id, request.count, sample), nullptr, intrinsics,
                               params.data());
    }
    SetBounds(problem, id, params.data());
    ceres::Solver::Summary summary;
    SolveQuietly(problem, request.maxIterations, summary);
    if (!summary.IsSolutionUsable()) continue;
    std::string problemText;
    if (!CheckLensParameters(id, request.count, params.data(), problemText)) continue;
    bool finite = true;
    for (double value : intrinsics) finite = finite && std::isfinite(value);
    if (!finite || !(intrinsics[0] != 0.0) || !(intrinsics[1] != 0.0)) continue;
    CameraModel fitted = source;
    fitted.fx = intrinsics[0];
    fitted.fy = intrinsics[1];
    fitted.cx = intrinsics[2];
    fitted.cy = intrinsics[3];
    SetLensModel(fitted, id, request.count, params.data());
    LensFit candidate;
    candidate.converged = summary.termination_type == ceres::CONVERGENCE;
    if (!MeasureFit(source, fitted, width, height, request, candidate)) continue;
    if (!found || Better(candidate, best)) {
      best = candidate;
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
