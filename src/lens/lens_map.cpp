/*
 * Turns the numbers of a lens fit or a camera comparison into what a map of them shows: a title,
 * lines of text, per-pixel distances and curves in image pixels. FitMapOf and ComparisonMapOf
 * assemble a LensMap, and the small formatters give their figures one style. RegionEdge and
 * KeptOutline trace curves by sending camera rays through PixelOfCameraPoint, and hold a NaN point
 * where a ray has no pixel. Nothing is kept between calls.
 */
#include "lens/lens_map.h"

#include <cmath>
#include <cstdio>

#include "geometry/lens_projection.h"

namespace {

std::string Pixels(double value) { return MapPixelsText(value); }

std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * fraction);
  return text;
}

// Brown4 is written with 4 coefficients whatever lens.count holds; the other models show their own
// count.
std::string ModelText(const CameraModel& camera) {
  const LensModelId id = camera.lens.id;
  return std::string(LensModelInfoOf(id).name) + ":" +
         std::to_string(id == LensModelId::kBrown4 ? 4 : camera.lens.count);
}

}  // namespace

std::string MapPixelsText(double value) {
  // Magnitudes under kZeroPixels would otherwise print as noise in exponent form. A NaN fails this
  // comparison and is printed by the format below.
  if (std::fabs(value) < kZeroPixels) return "0 px";
  char text[32];
  std::snprintf(text, sizeof text, "%.3g px", value);
  return text;
}

bool FitMapOf(const CameraModel& source, const LensFit& fit, const FitRequest& request, int width,
              int height, LensMap& map) {
  // Built aside and moved into map at the end, so a failed distance map leaves the caller's map as
  // it was.
  LensMap out;
  if (!DistanceMapOf(source, fit.camera, width, height, request.gridStep, nullptr, out.distances)) {
    return false;
  }
  out.title = "fit error (px)";
  char region[64];
  std::snprintf(region, sizeof region, "up to %.4g deg off the axis", request.maxAngleDeg);
  out.figures.push_back("the lens as " + ModelText(fit.camera) + ", fitted " +
                        (request.limitAngle ? std::string(region) : "over the whole image"));
  out.figures.push_back("rms " + Pixels(fit.rms) + ", largest " + Pixels(fit.max) +
                        "; within 0.1 px " + Percent(fit.within01) + ", within 1 px " +
                        Percent(fit.within1) + " of " + std::to_string(fit.gridPoints) +
                        " grid pixels");
  if (fit.misses > 0) {
    out.figures.push_back(std::to_string(fit.misses) +
                          " grid pixels missed: the fitted lens images no pixel for their ray");
  }
  if (request.limitAngle) {
    out.regionEdge = RegionEdge(source, request.maxAngleDeg);
    out.regionText =
        std::string("red: the fit's region, ") + region + "; the colours stop at its largest error";
    // Pixels outside the fitted region can be further off than any inside it; ending the scale at
    // the fit's own largest error keeps the colours for the region.
    out.scale = fit.max;
  }
  map = std::move(out);
  return true;
}

LensMap ComparisonMapOf(const CameraComparison& comparison, bool withRotation,
                        const std::string& name) {
  LensMap out;
  out.distances = comparison.map;
  out.title = name.empty() ? "difference (px)" : "difference from " + name + " (px)";
  out.figures.push_back(
      "rms " + Pixels(comparison.rms) + ", largest " + Pixels(comparison.max) +
      ", at the corners " +
      (std::isfinite(comparison.cornerMax) ? Pixels(comparison.cornerMax) : std::string("none")) +
      " over " + std::to_string(comparison.samples) + " grid pixels");
  if (withRotation) {
    char turn[96];
    std::snprintf(turn, sizeof turn, "a turn of %.4g deg of the frame taken out first",
                  comparison.rotationDeg);
    out.figures.push_back(turn);
  }
  out.figures.push_back(comparison.sameSize ? "both cameras have the same image size"
                                            : "the image sizes differ");
  if (comparison.misses > 0) {
    out.figures.push_back(std::to_string(comparison.misses) +
                          " grid pixels without a ray or a pixel in the other camera (grey)");
  }
  return out;
}

std::vector<ImagePoint> RegionEdge(const CameraModel& source, double maxAngleDeg) {
  std::vector<ImagePoint> edge;
  const double theta = maxAngleDeg * kPi / 180.0;
  const double s = std::sin(theta);
  // Both 0 and 360 degrees are visited, so the curve closes on its first point and entry k stays
  // the direction at k degrees, NaN entries included.
  for (int k = 0; k <= 360; ++k) {
    const double phi = k * kPi / 180.0;
    ImagePoint pixel;
    // The direction is a unit vector with cos(theta) as its depth, not a point divided by depth,
    // so angles of 90 degrees and more can be expressed too.
    if (PixelOfCameraPoint(source, s * std::cos(phi), s * std::sin(phi), std::cos(theta), pixel)) {
      edge.push_back(pixel);
    } else {
      edge.push_back({NAN, NAN});
    }
  }
  return edge;
}

std::vector<ImagePoint> KeptOutline(const CameraModel& camera, const UndistortedView& view,
                                    int width, int height) {
  std::vector<ImagePoint> outline;
  const double fx = view.K[0][0], fy = view.K[1][1], cx = view.K[0][2], cy = view.K[1][2];
  if (width < 1 || height < 1 || !(fx != 0.0) || !(fy != 0.0)) return outline;
  const auto visit = [&](int u, int v) {
    ImagePoint p;
    // Undoes the view's K to get a ray at depth 1, then images it with the real lens.
    if (!PixelOfCameraPoint(camera, (u - cx) / fx, (v - cy) / fy, 1.0, p)) p = {NAN, NAN};
    outline.push_back(p);
  };
  // Clockwise from the top left corner, every second pixel. Each side stops short of its end and
  // the next starts exactly on the corner: at width 6 the top gives u = 0, 2, 4 and the right side
  // begins at u = 5. The last visit closes the curve.
  for (int u = 0; u < width - 1; u += 2) visit(u, 0);
  for (int v = 0; v < height - 1; v += 2) visit(width - 1, v);
  for (int u = width - 1; u > 0; u -= 2) visit(u, height - 1);
  for (int v = height - 1; v > 0; v -= 2) visit(0, v);
  visit(0, 0);
  return outline;
}

std::string KeptText(const UndistortedView& view) {
  char text[160];
  if (view.fovScale == 1.0) {
    std::snprintf(text, sizeof text, "magenta: what the undistorted picture keeps, balance %.3g",
                  view.balance);
  } else {
    std::snprintf(text, sizeof text,
                  "magenta: what the undistorted picture keeps, balance %.3g, fov scale %.3g",
                  view.balance, view.fovScale);
  }
  return text;
}
