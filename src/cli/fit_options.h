#pragma once
// One camera in another's terms on the command line (lensfit/):
//   --fit-lens NAME[:TERMS]  fits the lens model NAME with TERMS parameters (default: the model's
//                            smallest count) to the camera in use, over the whole image or, with
//                            --fit-angle DEG, the pixels whose ray is at most DEG off the axis;
//                            the fitted camera then becomes the camera in use for every output
//                            (--render, --save-camera, --matrices, --lens, ...). A fit that fails
//                            is one line and exit 1.
//   --fit-report OUT.json    the fit's model, parameters (name: value), fx fy cx cy, rms, max,
//                            within_0_1px, within_1px (fractions of grid_points), grid_points,
//                            misses and converged; doubles round-trip exact.
//   --compare FILE           a calibration file to compare the camera in use with: for each pixel,
//                            how far the file's camera puts the ray the camera in use gives it;
//                            --compare-rotation first fits the small turn of the file's frame that
//                            explains most of it; --compare-report OUT.json writes rms, max,
//                            corner_max, same_size and rotation_deg; --compare-id ID picks the
//                            camera of a file that holds several.
//   --lens OUT.png           after --fit-lens the lens picture shows the fit's error map (unless
//                            --lens-view asks for a view of the fitted camera); with --compare, the
//                            comparison map: the lens picture's map view (lens/lens_map.h), the
//                            fit's region edge, when --fit-angle limits it, in red. With
//                            --undistorted or --balance, a view of the lens outlines in magenta
//                            what the undistorted picture keeps.
//   --undistorted OUT.png    the scene as the ideal pinhole that undistortion keeps sees it
//                            (lensfit/undistorted_camera.h, --balance B in [0, 1], default 0,
//                            --fov-scale S > 0, default 1), with the image's border, as the camera
//                            in use sees it, outlined in grey; --matrices then also prints
//                            "undistorted" {K, balance, fov_scale} (and so does --balance alone).
// The run: the fit after the start (settings, --camera, --lens-model, ...) and before the walk;
// the comparison, the undistorted picture and the reports after the walk, on the camera in use.
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "geometry/lens_model.h"
#include "lensfit/camera_compare.h"
#include "lensfit/lens_fit.h"
#include "state/viewer_state.h"

struct FitOptions {
  bool fit = false;
  LensModelId model = LensModelId::kBrown4;
  int count = 0;
  bool angleGiven = false;
  double angleDeg = 0.0;
  std::string reportPath;
  std::string comparePath;
  std::string compareId;  // the camera of a file of several; empty: the file's only one
  bool compareRotation = false;
  std::string compareReportPath;
  std::string undistortedPath;
  bool balanceGiven = false;
  double balance = 0.0;
  bool fovScaleGiven = false;
  double fovScale = 1.0;
};

// What the fit and the comparison left for the outputs after them.
struct FitRun {
  bool fitted = false;
  LensFit fit;
  CameraModel source;  // the camera the fit started from
  bool compared = false;
  CameraComparison comparison;
};

void AddFitOptions(OptionTable& table);

// Fits the model of --fit-lens to the camera in use and makes the fitted camera the one in use;
// writes --fit-report. Returns the exit code.
int RunLensFit(const CommandLine& command, ViewerState& state, FitRun& run, std::FILE* err);

// Whether --lens shows a map of this file (the fit's or the comparison's) instead of the lens
// picture.
bool LensShowsFitMap(const CommandLine& command);

// The comparison, its report, the maps of --lens and the undistorted picture. Returns the exit
// code.
int RunFitOutputs(const ViewerState& state, const CommandLine& command, FitRun& run,
                  std::FILE* err);

// The "undistorted" member for --matrices (",\"undistorted\":{...}"), empty when neither
// --undistorted nor --balance is given; false with a message when the camera has no undistorted
// view.
bool UndistortedMatricesJson(const ViewerState& state, const CommandLine& command,
                             std::string& json, std::string& message);
