#pragma once
// One camera in another lens model's terms: the intrinsics and parameters of a target model that
// put each image pixel's ray, as a source camera sees it, back on that pixel, fitted by least
// squares (Ceres Solver) over a grid of pixels.
//
// The grid: u = 0, step, 2 step, ... and the last column width - 1 (v likewise), step at most 8.
// A grid pixel takes part when the source gives it a ray (RayOfPixel) and, with a region limit,
// when that ray's angle off the axis is at most maxAngleDeg. Each such pixel asks the target to
// project its ray onto it. The fit starts from the source's fx, fy, cx, cy with the target's
// parameters at zero distortion, and from a few other starts of the target's shape parameters
// (xi, alpha, k1, w). Every start first runs a few iterations on every fourth of those pixels;
// the most promising (fewest misses, then the smallest rms) is solved to the end on all of them,
// and the others too unless it leaves no miss and no error above 0.1 px; the best is kept.
//
// The figures are measured afterwards with the program's own PixelOfCameraPoint of the fitted
// camera, not with the solver's residuals: a pixel whose ray the fitted camera cannot image (out
// of its domain) is a miss, counted apart and left out of rms and max. within01 and within1 are
// the fractions of the grid pixels taking part (misses included, as outside) whose error is at
// most 0.1 and 1 pixel.
#include <string>

#include "geometry/camera_model.h"
#include "geometry/lens_model.h"

// The largest grid step of a fit.
constexpr int kMaxFitGridStep = 8;

struct FitRequest {
  LensModelId model = LensModelId::kOpenCV;
  int count = 5;
  bool limitAngle = false;   // false: the whole image
  double maxAngleDeg = 0.0;  // the region's half angle in degrees, when limitAngle
  int gridStep = kMaxFitGridStep;
  int maxIterations = 200;  // per start
};

struct LensFit {
  CameraModel camera;  // the fitted intrinsics and lens (SetLensModel'd), the source's pose
  double rms = 0.0;    // pixels, over the grid pixels that are not misses
  double max = 0.0;
  double within01 = 0.0;
  double within1 = 0.0;
  int gridPoints = 0;  // grid pixels taking part
  int misses = 0;      // of those, the ones the fitted camera gives no pixel
  bool converged = false;
};

// Fits request's model to source over a width x height image. False with a one-line message
// (fit untouched) when the request is not one the model takes, the region holds no grid pixel
// with a ray, the solver fails, or the result is not a lens of the model.
bool FitLensModel(const CameraModel& source, int width, int height, const FitRequest& request,
                  LensFit& fit, std::string& message);

// The figures of a fit for a given fitted camera (the measurement FitLensModel ends with): the
// grid and region of request, the error of each pixel where fitted puts source's ray of it.
// False when no grid pixel takes part.
bool MeasureFit(const CameraModel& source, const CameraModel& fitted, int width, int height,
                const FitRequest& request, LensFit& fit);
