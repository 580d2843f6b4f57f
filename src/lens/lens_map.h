#pragma once
// Maps of pixel distances for the lens picture's map view (LensView::kMap, lens/lens_picture.h)
// and the outline of what undistortion keeps, drawn over the lens picture's other views.
//
//  - A fit's error map: for each grid pixel p of the fit's grid (lensfit/lens_fit.h), where the
//    fitted camera images the ray the source gives p, minus p, in pixels; the region's edge (the
//    rays maxAngleDeg off the axis, as the source images them) when the fit's region is limited.
//  - A comparison map: CameraComparison's map (lensfit/camera_compare.h) with its figures.
//  - The kept outline: the border of the undistorted picture (the ideal pinhole of
//    lensfit/undistorted_camera.h, same image size) carried back through the camera onto its own,
//    distorted image: inside it lie the pixels the undistorted picture keeps.
// Image pixels throughout (the picture scales them to its heat area); a NaN point breaks a line.
// The figures give distances as MapPixelsText writes them.
#include <string>
#include <vector>

#include "geometry/camera_model.h"
#include "lensfit/camera_compare.h"
#include "lensfit/lens_fit.h"
#include "lensfit/undistorted_camera.h"

// What the map view shows.
struct LensMap {
  DistanceMap distances;               // pixels; NaN where none
  std::string title;                   // the column's title, e.g. "fit error (px)"
  std::vector<std::string> figures;    // the legend's first lines
  std::vector<ImagePoint> regionEdge;  // drawn in red; empty for none
  std::string regionText;              // the legend's words for the red line
  double scale = 0.0;                  // the colours stop here (0: at the map's largest value)
};

// A distance below this is the rounding of a pixel's round trip through its ray (about 1e-10 px
// where the ray is found by iteration): the figures show it as 0.
constexpr double kZeroPixels = 1e-8;

// A distance in the figures: "0 px" below kZeroPixels, otherwise three significant digits
// ("0.0123 px").
std::string MapPixelsText(double value);

// The error map of a fit of request's model to source over width x height (fit as FitLensModel
// or MeasureFit left it). False when the map cannot be sampled (image size below 1).
bool FitMapOf(const CameraModel& source, const LensFit& fit, const FitRequest& request, int width,
              int height, LensMap& map);

// The map of a comparison of the camera in use with a file's (withRotation: a turn was fitted
// and taken out; the legend names its angle). name: what the camera was compared with, for the
// title (e.g. the file's name), may be empty.
LensMap ComparisonMapOf(const CameraComparison& comparison, bool withRotation,
                        const std::string& name);

// The rays maxAngleDeg off the axis along 360 azimuths, where source images them.
std::vector<ImagePoint> RegionEdge(const CameraModel& source, double maxAngleDeg);

// The border of view's undistorted picture (width x height) on camera's own image: every second
// border pixel of the pinhole, its ray imaged by camera (NaN where camera gives it no pixel), the
// first point repeated at the end.
std::vector<ImagePoint> KeptOutline(const CameraModel& camera, const UndistortedView& view,
                                    int width, int height);

// The legend's words for the kept outline of view: its balance (and fov scale when not 1).
std::string KeptText(const UndistortedView& view);
