#pragma once
// Two calibrations of one camera side by side: for each pixel p, the ray a gives it, projected by
// b, minus p. Zero everywhere when b images every ray as a does. Where the cameras' rotations (R)
// differ, the ray goes from a's frame to b's through the world (b.R a.R^T; the centres do not
// matter to rays that reach infinity), so that a camera turned by a small angle shows the turn.
//
// The map is sampled on the grid of lens_fit.h (u = 0, step, ..., width - 1; v likewise); a
// pixel without a ray under a, or whose ray b cannot image, has no distance (NaN in the map) and
// counts in misses. With fitRotation, b's frame is first turned by the small rotation (angle-axis,
// fitted with Ceres) that best explains the difference, and the figures are those left after it.
#include <vector>

#include "geometry/camera_model.h"

struct DistanceMap {
  int width = 0;  // the image's size
  int height = 0;
  int step = 1;
  int columns = 0;  // the grid: columns x rows samples, row-major
  int rows = 0;
  std::vector<int> us;  // the grid's pixel columns and rows
  std::vector<int> vs;
  std::vector<double> distance;  // pixels; NaN where there is none
  std::vector<double> angle;     // degrees: the angle of a's ray off the axis; NaN without a ray
};

struct CameraComparison {
  DistanceMap map;
  double rms = 0.0;  // over the samples with a distance
  double max = 0.0;
  double cornerMax = 0.0;    // the largest of the four corner pixels' distances (NaN: one has none)
  bool sameSize = false;     // the maps of both cameras cover the same image size
  double rotationDeg = 0.0;  // the angle of the fitted rotation (0 without fitRotation)
  double rotation[3] = {0.0, 0.0, 0.0};  // its angle-axis vector, radians, a's frame to b's
  int samples = 0;
  int misses = 0;
};

// The grid pixels of a width x height image at step (at least 1): 0, step, ... and the last.
std::vector<int> GridPixels(int size, int step);

// The distance map of b against a (b's rotation by angleAxis, radians, a's frame to b's; nullptr
// for none). False when the size or step is not positive.
bool DistanceMapOf(const CameraModel& a, const CameraModel& b, int width, int height, int step,
                   const double* angleAxis, DistanceMap& map);

// Compares b with a over width x height (both given the same size; sameSize reports whether
// bWidth x bHeight matches). step: the grid step (at most kMaxFitGridStep for the figures).
bool CompareCameras(const CameraModel& a, const CameraModel& b, int width, int height, int bWidth,
                    int bHeight, bool fitRotation, int step, CameraComparison& comparison);
