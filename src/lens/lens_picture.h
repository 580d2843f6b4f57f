#pragma once
// The lens picture: what the camera's lens does to each pixel of its image, drawn in colour for the
// window "lens" and the command line's --lens (one function draws both).
//
// Layout of the picture (8-bit BGR, any size from kMinLensWidth x kMinLensHeight up): on the left
// the image's own area, scaled to fit with its aspect ratio kept; below it the legend (room for
// five lines at least); on the right a column with the title, the colour bar and its scale, and
// the radial curve. The text grows with the picture (lens/picture_text.h) and every text stays in
// its own region: the legend, the title and the panel's labels are wrapped, set smaller or
// shortened to fit, a label on the heat map is left out where it finds no free place.
//
// The image's area shows (lens/lens_field.h for the field):
//   - a heat map of the shift in pixels between where the lens puts each pixel's ray and where the
//     pinhole with the same fx, fy, cx, cy would (or, for the dropped terms, between the file's
//     full model and the kept four terms), in the perceptual colour map viridis from 0 (dark
//     violet) to the largest value shown (yellow);
//   - white contour lines of the field at a round step (ContourStep: 1, 2, 5, 10, 20, 50, ... px,
//     or tenths for a small field), each level labelled with its value;
//   - orange arrows on a grid of pinhole positions, from the pinhole position to the lens position
//     (dropped terms: from the kept model's position to the full model's), drawn at a round scale
//     factor so that the longest fits its grid cell; the legend names the factor when it is not 1;
//   - the principal point (a cross) and the image centre (a circle), named;
//   - when the lens folds inside the image (geometry/radial_fold.h): the fold's image as a red
//     circle (an ellipse when fx != fy) with its radius, the other radii where the number of
//     preimages changes as dashed red circles, the pixels without a ray on the first branch
//     hatched in grey and named, and every band of radii with other than one preimage before the
//     fold named by its count; the legend says each such band in the words of the matrices window.
// The radial curve: r_d(r) = r (1 + k1 r^2 + k2 r^4) in white against the pinhole's r_d = r (grey,
// dashed), the image's edge radii (cyan) and farthest corner radius (yellow) as horizontal lines,
// and the fold (red dot) and the turn (red ring) where the map has them.
//
// Under a model other than brown4 (CameraModel::lens), the shift is computed only for the pixels
// whose ray lies less than 90 degrees off the axis, where the pinhole exists (the others hatched),
// the arrows end where the model images their ray, and the column's lower panel is the radial
// panel of the field-angle view.
//
// The field-angle view (LensView::kAngle; the default under every model but brown4) shows instead:
//   - the angle off the axis of each pixel's ray (RayOfPixel, AngleOffAxis) as a heat map in
//     degrees, with white contours every kAngleContourStep degrees, labelled; the pixels without a
//     ray hatched in grey;
//   - the image of the domain's edge in red: the directions DomainAngle off the axis along 720
//     azimuths, projected with PixelOfCameraPoint (where the domain is the whole sphere but the
//     axis behind, there is no edge: the legend says the lens sees up to 180 degrees);
//   - the principal point and the image centre, named;
//   - in the legend, first, the horizontal, vertical and diagonal fields of view in degrees
//     (geometry/field_of_view.h, to one decimal; "none" where the border pixel has no ray);
//   - the radial panel: the lens's image radius against the field angle (white) beside the five
//     classic projections at the same focal length (lens/radial_curves.h), each in its colour,
//     the image's edge radii (cyan) and its farthest corner (yellow), the domain's edge (red), and
//     in its title the classic projection the lens is closest to.
//
// The map view (LensView::kMap) shows a map of distances in pixels (lens/lens_map.h) in the same
// style: the heat map (viridis from 0 to the map's largest value, or to its scale, above which
// the colour stays yellow) resampled bilinearly from the map's grid, with labelled white contours
// at a round step, the grid pixels without a distance hatched in grey, the region's edge in red,
// the principal point and the image centre; the column gives the title and the colour bar, the
// legend the map's figures. A kept outline is drawn in every view as a magenta line.
#include <opencv2/core.hpp>
#include <vector>

#include "geometry/camera_model.h"
#include "lens/lens_field.h"
#include "lens/lens_map.h"
#include "lens/picture_text.h"
#include "state/viewer_state.h"

// The smallest and the largest picture drawn.
constexpr int kMinLensWidth = 320;
constexpr int kMinLensHeight = 240;
constexpr int kMaxLensSide = 8192;

// The picture's size when none is given: the image's size scaled down to fit 1024 x 768 (never
// up), each side then brought into kMinLens...kMaxLensSide.
cv::Size DefaultLensSize(int width, int height);

// What the picture shows.
enum class LensView {
  kShift,  // the shift from the pinhole (or the dropped terms)
  kAngle,  // the field angle of each pixel's ray
  kMap,    // LensPictureInput::map: a fit's error or a comparison (lens/lens_map.h)
};

// The view shown when none is asked for: the shift under brown4, the field angle under the others.
LensView DefaultLensView(const CameraModel& camera);

// What the picture is drawn from.
struct LensPictureInput {
  CameraModel camera;  // fx ... p2 and the lens are read
  int width = 0;       // the image, pixels
  int height = 0;
  std::vector<double> fileDistortion;  // the calibration file's full coefficients, or empty
  bool droppedTerms = false;           // show the dropped terms (only when the file has some)
  // Name the window's keys: D, which shows the dropped terms, when the file has some; A, which
  // switches between the views, in the field-angle view and under every model but brown4 (whose
  // default picture stays as it always was). In the window, which has those keys, never in a file.
  bool keyHint = false;
  LensView view = LensView::kShift;  // the dropped terms are shown only in the shift view
  LensMap map;                       // what the map view shows
  // The border of what an undistorted picture keeps (lens/lens_map.h KeptOutline), drawn in
  // magenta over every view, with keptText in the legend; empty for none.
  std::vector<ImagePoint> keptOutline;
  std::string keptText;
};

// The image's area in a picture of size for an image width x height (the field's samples are its
// pixels).
cv::Rect LensHeatArea(cv::Size size, int width, int height);

// The input for the camera of a viewer state, in the camera's default view.
LensPictureInput LensInputOf(const ViewerState& state, bool droppedTerms);

// Draws the picture at size into picture (made CV_8UC3 of that size, its buffer kept when it
// already is). False, picture untouched, when size is outside kMinLens...kMaxLensSide, the image
// size is below 1 or the field cannot be computed.
bool DrawLens(const LensPictureInput& input, cv::Size size, cv::Mat& picture);
// The same, keeping the field's buffers in field from one picture to the next (a window's redraw).
bool DrawLens(const LensPictureInput& input, cv::Size size, cv::Mat& picture, LensField& field);
// The same, and when texts is given, every line of text drawn with the region of the picture it
// belongs to (the tests check that each stays in its region and off the others).
bool DrawLens(const LensPictureInput& input, cv::Size size, cv::Mat& picture, LensField& field,
              std::vector<PlacedText>* texts);
