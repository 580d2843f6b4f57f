#pragma once
// The scene overview: a colour picture of the camera in its world, seen by an observer who orbits
// a fixed point near the test objects.
//
// The observer is a camera of the program's own model (no distortion), posed by SetPose and
// bounded by SetImageBounds, and every segment and infinite line of the picture goes through
// ClipSegment or ClipLine with the observer and kNearClip, then EdgeToPixels, then cv::line. There
// is no second geometry: what the overview shows of the main camera follows from the same rules as
// the main picture.
//
// Layers, later ones on top, in an 8-bit three-channel (BGR) image:
//   1. a dark background, the ground grid on z = 0 (lines one unit apart from kGridMin to
//      kGridMax in x and y), and the world axes at the origin, one unit long (x red, y green,
//      z blue) with their letters beside the ends that are in view;
//   2. the selected object, every edge solid; infinite lines run as far as the overview shows
//      them (to its border or their vanishing point);
//   3. the camera: its true field of view, the rays of the image's own pixels (PixelRay, on the
//      lens's first branch): the pyramid's four edges through the rays of the four corner pixels,
//      out to PyramidDepth, and the outline where the rays of the border pixels meet the plane at
//      depth 1 (the normalized image plane), sampled as the curved edges are, so that barrel and
//      pincushion lenses show their curved field of view; where the lens folds inside the image,
//      the outline stops at the fold, the fold circle is drawn where its image lies inside the
//      image, and a corner without a ray has no pyramid edge; then the camera's own axes (image
//      right red, image down green, viewing direction blue; kCameraAxisLength long) and its centre
//      as a filled dot. Under a lens model other than brown4 (geometry/lens_model.h) the rays are
//      RayOfPixel's unit rays: the outline is where the border pixels' rays meet the unit sphere
//      around the centre, sampled so that its chords stay within kOutlineTolerance of it, and the
//      pyramid's edges run PyramidDepth along the corner rays, so that a lens that sees more than
//      180 degrees across shows a cone that opens behind the camera; where the model's domain ends
//      inside the image the outline stops at the last border pixel with a ray, and the domain's
//      edge (the circle of directions maxAngle off the axis) is drawn where its image lies inside
//      the image;
//   4. for each point of the object in front of the camera, a ray from the camera centre to it:
//      bright when the main picture shows the point, faint when its clipper refuses it. Under a
//      lens model other than brown4 the model decides, as in the main picture (ModelEdge): bright
//      when the point is at least the near distance from the centre, in the domain and its pixel
//      inside the picture; and a point behind the camera plane that the model images has its ray
//      too;
//   5. two text lines at the top left: the observer's view and the camera's position, pan, tilt;
//      under a lens model other than brown4 a third one names the model and its diagonal field of
//      view (FieldOfViewAnglesOf); then one in kFoldTextColour when part of the image's border has
//      no ray (the lens folds, or the model's domain ends inside the image); one more names the
//      model when one is shown (its file name, point and edge counts).
//
// A model shown instead of the object (state/viewer_state.h) takes its place in layers 2 and 4,
// drawn by DrawModelGeometry (render/draw_model.h); its rays are drawn only for a model of at most
// kMaxLabelledPoints points, beyond which they would cover the picture. Closed outlines in the
// world that the caller passes (the boards of a calibration study) are drawn between layers 2
// and 3, each in its own colour.
//
// The observer: azimuth and elevation in degrees, distance in world units. It looks at
// kObserverTarget from target - distance * d, where d = (-sin a cos e, cos a cos e, -sin e) is the
// viewing direction SetPose gives for pan = a and tilt = -e. Azimuth 0 looks along +Y like the
// main camera at pan 0; a positive elevation looks down from above.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "geometry/camera_model.h"
#include "geometry/types.h"
#include "state/viewer_state.h"

struct Observer {
  double azimuth = 0.0;    // degrees, in (-180, 180]
  double elevation = 0.0;  // degrees, kMinElevation..kMaxElevation
  double distance = 0.0;   // world units, kMinDistance..kMaxDistance
};

// The point the observer orbits and looks at: half a unit up, a little in front of the objects
// towards the main camera's start position, so that both the camera and the objects are framed.
constexpr Point3D kObserverTarget{0.5, -0.3, 0.5};

// The view at start-up: from the front left, above the scene, far enough back that the start
// camera, the rectangle at depth 1 of its pyramid and every object's points lie at least ten
// pixels inside a 640 x 480 overview.
constexpr Observer kStartObserver{-50.0, 35.0, 6.0};

// Limits. The elevation stops short of straight up and down, where the azimuth would lose its
// meaning (SetPose has no roll to keep the picture upright there).
constexpr double kMinElevation = -85.0;
constexpr double kMaxElevation = 85.0;
constexpr double kMinDistance = 0.5;
constexpr double kMaxDistance = 100.0;

// Mouse handling: a drag turns the view by this many degrees per pixel, and each wheel step
// towards the scene multiplies the distance by kZoomFactorPerStep.
constexpr double kOrbitDegreesPerPixel = 0.5;
constexpr double kZoomFactorPerStep = 0.9;

// The observer's horizontal field of view in degrees; fx = fy, so the vertical one follows from
// the image's aspect ratio.
constexpr double kObserverFieldOfView = 60.0;

// The ground grid covers x and y from kGridMin to kGridMax: the objects (the ladder reaches y = 5)
// and the places the camera is usually walked to.
constexpr int kGridMin = -3;
constexpr int kGridMax = 6;

constexpr double kCameraAxisLength = 0.3;
// The pyramid reaches kPyramidMargin beyond the object's farthest point in front of the camera,
// but never less than kMinPyramidDepth (so that it always passes the depth-1 rectangle) nor more
// than kMaxPyramidDepth.
constexpr double kPyramidMargin = 0.5;
constexpr double kMinPyramidDepth = 2.0;
constexpr double kMaxPyramidDepth = 100.0;
// Under a lens model other than brown4, the largest distance, in world units, between a chord of
// the outline on the unit sphere and the sphere's curve it stands for: about a tenth of a pixel
// from the start view, a pixel from the closest the observer comes to the scene's target.
constexpr double kOutlineTolerance = 1e-3;

// Colours, blue-green-red.
struct OverviewColour {
  unsigned char b = 0;
  unsigned char g = 0;
  unsigned char r = 0;
};
constexpr OverviewColour kBackgroundColour{40, 30, 24};
constexpr OverviewColour kGridColour{78, 72, 68};
constexpr OverviewColour kAxisXColour{64, 64, 255};
constexpr OverviewColour kAxisYColour{64, 220, 64};
constexpr OverviewColour kAxisZColour{255, 150, 64};
constexpr OverviewColour kObjectColour{255, 255, 255};
constexpr OverviewColour kCameraColour{0, 215, 255};
constexpr OverviewColour kPyramidColour{0, 140, 230};
constexpr OverviewColour kShownRayColour{255, 255, 160};
constexpr OverviewColour kClippedRayColour{150, 150, 40};
constexpr OverviewColour kOverviewTextColour{225, 225, 225};
constexpr OverviewColour kFoldTextColour = kAxisXColour;

cv::Scalar ToScalar(const OverviewColour& colour);

// A closed quadrilateral in world coordinates, corners in order around it.
struct OverviewOutline {
  Point3D corners[4];
  OverviewColour colour;
};

// Text: FONT_HERSHEY_SIMPLEX at this scale, thickness 1, line type 8; the two lines' baselines
// start at kObserverLineOrigin and kCameraLineOrigin; an axis letter's baseline starts
// kAxisLetterOffset from the axis end.
constexpr double kOverviewTextScale = 0.45;
constexpr int kOverviewTextLeft = 8;
constexpr int kObserverLineTop = 18;
constexpr int kCameraLineTop = 38;
constexpr int kThirdLineTop = 58;  // the lens model's line, else the fold's, else the model's
constexpr int kTextLineSpacing = 20;
constexpr int kAxisLetterOffsetX = 5;
constexpr int kAxisLetterOffsetY = -5;

// Drag by (dxPixels, dyPixels): the scene follows the mouse as if grabbed, so dragging right
// decreases the azimuth and dragging down increases the elevation, kOrbitDegreesPerPixel each.
// The azimuth is wrapped into (-180, 180], the elevation clamped to its limits. A drag with a
// non-finite component changes nothing.
Observer OrbitObserver(Observer observer, double dxPixels, double dyPixels);

// wheelSteps > 0 moves towards the target: the distance is multiplied by
// kZoomFactorPerStep^wheelSteps and clamped to its limits. A non-finite step count changes nothing.
Observer ZoomObserver(Observer observer, double wheelSteps);

// Reads "AZ,EL,DIST": three decimal numbers separated by commas, each optionally surrounded by
// spaces or tabs and optionally signed. Refused (false, observer untouched) when anything else is
// in the text, a number is not finite, or a value lies outside its range: azimuth -180..180,
// elevation kMinElevation..kMaxElevation, distance kMinDistance..kMaxDistance, bounds included.
// A value outside its range is refused rather than clamped, so that what was typed is what is
// shown. An azimuth of -180 is stored as 180, the same direction.
bool ParseObserver(const std::string& text, Observer& observer);

// "AZ,EL,DIST" with one, one and two decimals ("-55.0,30.0,5.50"), which ParseObserver reads back
// for every observer within the limits.
std::string FormatObserverText(const Observer& observer);

// The observer as a camera for a width x height overview: fx = fy from kObserverFieldOfView,
// principal point at the centre, no distortion, bounds from SetImageBounds, pose from SetPose.
CameraModel ObserverCamera(const Observer& observer, int width, int height);

// How deep the drawn pyramid reaches: the depth of the shown model's or the selected object's
// farthest point in front of view.m_camera plus kPyramidMargin, within
// kMinPyramidDepth..kMaxPyramidDepth; the minimum when no point lies in front or the depth is not
// a number.
double PyramidDepth(const ViewerState& view);

// The points C + depth * R^T (x, y, 1) of the camera for the corners (xMin, yMin), (xMax, yMin),
// (xMax, yMax), (xMin, yMax) of its clip rectangle, in that order: the pyramid that the clippers
// cut to. It runs through the rays of the image's corner pixels only where the lens is symmetric
// about the principal point; the overview draws the rays of the corner pixels themselves.
void PyramidCorners(const CameraModel& camera, double depth, Point3D (&corners)[4]);

// The two text lines, for example
//   "observer: azimuth -55.0 deg, elevation 30.0 deg, distance 5.50"
//   "camera: (0.50, -1.00, 1.50), pan 0.0 deg, tilt -40.0 deg"   (from m_camX ... m_tilt)
// written into out, whose capacity is reused.
void FormatObserverLine(const Observer& observer, std::string& out);
void FormatCameraLine(const ViewerState& view, std::string& out);
// "model: corridor.obj, 64 points, 96 edges" (ModelSummary).
void FormatModelLine(const WireModel& model, std::string& out);

// Layer 2 alone: every edge of object in kObjectColour, seen by observerCamera (any camera of the
// program's model; near depth kNearClip). image must be CV_8UC3.
void DrawOverviewObject(const WireObject& object, const CameraModel& observerCamera,
                        cv::Mat& image);

// The camera's field of view in its own frame: the rays of the image's corner pixels and the runs
// of rays of its border pixels (and of the fold circle, or the domain's edge, where the lens stops
// inside the image). A ray is held as the point C + R^T ray drawn for it with the camera at the
// origin: brown4's as (x, y, 1), the normalized point at depth 1; every other model's as
// RayOfPixel's unit ray. It depends only on the intrinsics, the lens and the image size, so a
// redraw that only moves the camera or the observer takes it as it is and only places it in the
// world.
struct FieldOfView {
  // What it was computed for: fx, fy, cx, cy, k1, k2, p1, p2, the lens model and the image size
  // (width -1: not computed yet).
  double intrinsics[8] = {};
  LensModelId lensId = LensModelId::kBrown4;
  int lensCount = 0;
  double lensParams[kMaxLensParameters] = {};
  int width = -1;
  int height = -1;
  bool cornerHasRay[4] = {};
  Point3D cornerRay[4];
  std::vector<std::vector<Point3D>> runs;  // polylines of rays, drawn as C + R^T ray
  std::size_t runCount = 0;                // runs[0, runCount) are in use
  std::size_t sideEnd[4] = {};  // the runs of border side i (from corner i) end before sideEnd[i]
  std::string foldLine;         // the note on a lens whose rays stop inside the image, or empty
  std::string lensLine;  // "lens fisheye, diagonal field of view 229.2 degrees"; empty for brown4
  std::vector<ImagePoint> normalized;  // brown4: the normalized points of one run being sampled
};

// Buffers a redraw reuses, so that once they have grown a redraw allocates nothing of its own
// (cv::putText still builds its outlines in vectors).
struct OverviewScratch {
  std::string observerLine;
  std::string cameraLine;
  FieldOfView fieldOfView;
  std::string modelLine;
  ModelScratch model;  // a model's points, as DrawModelGeometry needs them
};

// Clears image to the background and draws the overview of view as seen by observer. image is
// allocated by the caller as CV_8UC3 of the overview's size; an empty image or one of another type
// is left as it is. outlines, when given, are drawn as well.
void DrawOverview(const ViewerState& view, const Observer& observer, cv::Mat& image,
                  OverviewScratch& scratch, const std::vector<OverviewOutline>* outlines = nullptr);
void DrawOverview(const ViewerState& view, const Observer& observer, cv::Mat& image);
