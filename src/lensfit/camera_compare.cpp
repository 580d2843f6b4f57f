/*
 * Measures how far apart two cameras image the same rays: a pixel of the first becomes a ray, is
 * carried into the second's frame and projected there, and its distance from the starting pixel is
 * kept. CompareCameras may first have FitRotation find an extra turn by least squares, then has
 * DistanceMapOf build the map with it and draws its figures from that map. Fit and map use the
 * same grid and the same change of frame, so the turn is applied just where it was fitted.
 */
#include "lensfit/camera_compare.h"

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include <cmath>
#include <limits>

#include "geometry/lens_projection.h"
#include "lensfit/fit_solver.h"
#include "lensfit/lens_formulas.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kRotationIterations = 100;

// Whether the two cameras look the same way (their rotations equal, entry for entry).
bool SamePose(const CameraModel& a, const CameraModel& b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!(a.R[i][j] == b.R[i][j])) return false;
    }
  }
  return true;
}

// The ray of a's frame in b's frame, b.R * a.R^T * ray (only the cameras' rotations: the rays of a
// calibration reach infinity, where the centres do not matter). Unchanged when the poses are the
// same.
Point3D InFrameOf(const CameraModel& a, const CameraModel& b, const Point3D& ray) {
  // Multiplying by R and its transpose would return the ray only up to rounding, so equal poses
  // skip it.
  if (SamePose(a, b)) return ray;
  double world[3];
  // The first index of a.R runs over the ray's components, which applies the transpose, the
  // inverse of a rotation.
  for (int j = 0; j < 3; ++j)
    world[j] = (a.R[0][j] * ray.x + a.R[1][j] * ray.y) + a.R[2][j] * ray.z;
  double out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = (b.R[i][0] * world[0] + b.R[i][1] * world[1]) + b.R[i][2] * world[2];
  return {out[0], out[1], out[2]};
}

// Where b, turned by the angle-axis vector, puts the ray of a pixel, minus the pixel.
struct TurnedResidual {
  LensModelId id;
  int count;
  double intrinsics[4];
  double params[kMaxLensParameters];
  double ray[3];
  double u;
  double v;

  // Ceres calls this with T as double or as its derivative-carrying type; the constants are
  // converted to T so that only angleAxis contributes derivatives.
  template <typename T>
  bool operator()(const T* angleAxis, T* residual) const {
    const T point[3] = {T(ray[0]), T(ray[1]), T(ray[2])};
    T turned[3];
    ceres::AngleAxisRotatePoint(angleAxis, point, turned);
    T k[4], p[kMaxLensParameters];
    for (int i = 0; i < 4; ++i) k[i] = T(intrinsics[i]);
    for (int i = 0; i < kMaxLensParameters; ++i) p[i] = T(params[i]);
    T pixel[2];
    // Returning false tells Ceres that the residual cannot be evaluated at this rotation.
    if (!lens_formulas::LensPixel(id, count, k, p, turned, pixel)) return false;
    residual[0] = pixel[0] - u;
    residual[1] = pixel[1] - v;
    return true;
  }
};

// The angle-axis rotation of b's frame that best explains the map of b against a.
bool FitRotation(const CameraModel& a, const CameraModel& b, int width, int height, int step,
                 double angleAxis[3]) {
  // The braces zero params, so the operator, which converts all kMaxLensParameters entries, reads
  // no indeterminate value.
  TurnedResidual base{};
  base.id = b.lens.id;
  base.count = LensParameters(b, base.params);
  base.intrinsics[0] = b.fx;
  base.intrinsics[1] = b.fy;
  base.intrinsics[2] = b.cx;
  base.intrinsics[3] = b.cy;
  ceres::Problem problem;
  int residuals = 0;
  for (int v : GridPixels(height, step)) {
    for (int u : GridPixels(width, step)) {
      Point3D ray;
      ImagePoint pixel;
      if (!RayOfPixel(a, u, v, ray)) continue;
      ray = InFrameOf(a, b, ray);
      // Tested before any extra turn: a ray the second camera cannot image gives no residual.
      if (!PixelOfCameraPoint(b, ray.x, ray.y, ray.z, pixel)) continue;
      // The formulas of a ray on the axis have no derivative in its direction.
      if (ray.x == 0.0 && ray.y == 0.0) continue;
      TurnedResidual residual = base;
      residual.ray[0] = ray.x;
      residual.ray[1] = ray.y;
      residual.ray[2] = ray.z;
      residual.u = u;
      residual.v = v;
      // Every block shares the one angleAxis, which is both the solver's start and its result. The
      // problem owns the cost function, which owns its residual; the null loss means plain least
      // squares.
      problem.AddResidualBlock(
          new ceres::AutoDiffCostFunction<TurnedResidual, 2, 3>(new TurnedResidual(residual)),
          nullptr, angleAxis);
      ++residuals;
    }
  }
  // One ray gives two equations for three unknowns and leaves the turn about itself free, so two
  // are needed.
  if (residuals < 2) return false;
  ceres::Solver::Summary summary;
  SolveQuietly(problem, kRotationIterations, summary);
  // A solve stopped by the iteration limit can still count as usable; convergence is not demanded.
  return summary.IsSolutionUsable() && std::isfinite(angleAxis[0]) && std::isfinite(angleAxis[1]) &&
         std::isfinite(angleAxis[2]);
}

}  // namespace

// The last pixel is always included, once: size 10 with step 4 gives 0, 4, 8, 9, and size 9 gives
// 0, 4, 8. The counter is long long so that a large step cannot overflow it.
std::vector<int> GridPixels(int size, int step) {
  std::vector<int> pixels;
  if (size < 1 || step < 1) return pixels;
  for (long long p = 0;; p += step) {
    const int q = p < size - 1 ? static_cast<int>(p) : size - 1;
    pixels.push_back(q);
    if (q == size - 1) break;
  }
  return pixels;
}

bool DistanceMapOf(const CameraModel& a, const CameraModel& b, int width, int height, int step,
                   const double* angleAxis, DistanceMap& map) {
  if (width < 1 || height < 1 || step < 1) return false;
  DistanceMap out;
  out.width = width;
  out.height = height;
  out.step = step;
  out.us = GridPixels(width, step);
  out.vs = GridPixels(height, step);
  out.columns = static_cast<int>(out.us.size());
  out.rows = static_cast<int>(out.vs.size());
  // Stored row by row, index = row * columns + column; entries stay NaN unless the loop below
  // reaches a value.
  out.distance.assign(out.us.size() * out.vs.size(), kNaN);
  out.angle.assign(out.us.size() * out.vs.size(), kNaN);
  std::size_t index = 0;
  for (int v : out.vs) {
    for (int u : out.us) {
      Point3D ray;
      ImagePoint pixel;
      if (RayOfPixel(a, u, v, ray)) {
        // Taken before the change of frame, so it is the angle off the first camera's axis, and it
        // is kept even where the second camera gives no pixel.
        out.angle[index] = AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi;
        ray = InFrameOf(a, b, ray);
        // The turn acts after the change of frame, in the second camera's frame, as in the fit.
        if (angleAxis != nullptr) {
          const double point[3] = {ray.x, ray.y, ray.z};
          double turned[3];
          ceres::AngleAxisRotatePoint(angleAxis, point, turned);
          ray = {turned[0], turned[1], turned[2]};
        }
        if (PixelOfCameraPoint(b, ray.x, ray.y, ray.z, pixel)) {
          out.distance[index] = std::hypot(pixel.x - u, pixel.y - v);
        }
      }
      ++index;
    }
  }
  map = std::move(out);
  return true;
}

bool CompareCameras(const CameraModel& a, const CameraModel& b, int width, int height, int bWidth,
                    int bHeight, bool fitRotation, int step, CameraComparison& comparison) {
  if (width < 1 || height < 1 || step < 1) return false;
  CameraComparison out;
  // Only reported: a size mismatch does not stop the comparison, and a projection outside the
  // second image still counts.
  out.sameSize = width == bWidth && height == bHeight;
  const double* turn = nullptr;
  if (fitRotation && FitRotation(a, b, width, height, step, out.rotation)) {
    turn = out.rotation;
    // The length of an angle-axis vector is its angle in radians: (0, 0, 0.01) gives about 0.573
    // degrees.
    const double angle =
        std::sqrt(out.rotation[0] * out.rotation[0] + out.rotation[1] * out.rotation[1] +
                  out.rotation[2] * out.rotation[2]);
    out.rotationDeg = angle * 180.0 / kPi;
  } else {
    // Clears what a failed solve may have left; turn stays null, so the map is built without an
    // extra rotation.
    out.rotation[0] = out.rotation[1] = out.rotation[2] = 0.0;
  }
  if (!DistanceMapOf(a, b, width, height, step, turn, out.map)) return false;
  double sum = 0.0;
  for (double d : out.map.distance) {
    // Misses stay out of the rms: distances 3, 4 and NaN give 2 samples, 1 miss and sqrt(12.5),
    // about 3.54.
    if (!std::isfinite(d)) {
      ++out.misses;
      continue;
    }
    ++out.samples;
    sum += d * d;
    if (d > out.max) out.max = d;
  }
  out.rms = out.samples > 0 ? std::sqrt(sum / out.samples) : 0.0;
  const int last = out.map.columns - 1;
  // With 4 columns and 3 rows these are 0, 3, 8 and 11. They are the image's true corners because
  // GridPixels includes the last pixel of each side.
  const std::size_t corners[4] = {0, static_cast<std::size_t>(last),
                                  static_cast<std::size_t>((out.map.rows - 1) * out.map.columns),
                                  out.map.distance.size() - 1};
  out.cornerMax = 0.0;
  for (std::size_t c : corners) {
    const double d = out.map.distance[c];
    if (!std::isfinite(d)) {
      // One corner without a distance makes the figure NaN, rather than a maximum over the
      // remaining corners.
      out.cornerMax = kNaN;
      break;
    }
    if (d > out.cornerMax) out.cornerMax = d;
  }
  comparison = std::move(out);
  return true;
}
