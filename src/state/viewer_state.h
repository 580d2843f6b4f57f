#pragma once
// The viewer state: every input of the program with its start value, the camera in use, the four
// test objects, the near-plane depth and the image. The main dialog owns one by value; every
// other function receives it by reference for one call and keeps nothing.
//
// The input members (m_objectType to m_showWorldCoord) and m_camera are separate copies: an input
// reaches the camera only through SetPose (start-up, "Set", a navigation key) or through
// ApplyIntrinsics (start-up, "Apply").
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "geometry/camera_model.h"
#include "geometry/types.h"
#include "scene/objects.h"
#include "scene/wire_model.h"

// Scratch lists of a model's drawing, reused by every redraw so that it allocates nothing once
// they have grown to the model: each point's projection, whether it is in view (kInView and
// kPixelReady, see render/draw_model.h), and the rounded pixel of each point in view.
struct ModelScratch {
  std::vector<ImagePoint> projected;
  std::vector<unsigned char> inside;
  std::vector<cv::Point> pixels;
};

struct ViewerState {
  // The render target: CV_8UC1, m_imageHeight rows by m_imageWidth columns after a Refresh.
  cv::Mat m_image;
  CameraModel m_camera;
  // Depth of the near clipping plane; set to kNearClip at start-up and never changed.
  double m_nearClip = 0.0;
  ObjectSet m_objects;
  // A model of the user's own. While m_showModel is set it takes the place of the selected object
  // in the picture, the overview and every printout; choosing an object clears it.
  WireModel m_model;
  bool m_showModel = false;

  // Inputs (shown in the dialog; the first sixteen are stored in the settings file).
  int m_objectType = OBJECT_RECTANGLE;
  double m_camX = 0.5;
  double m_camY = -1.0;
  double m_camZ = 1.5;
  double m_pan = 0.0;     // degrees
  double m_tilt = -40.0;  // degrees
  double m_fx = 300.0;
  double m_fy = 300.0;
  double m_cx = 320.0;
  double m_cy = 240.0;
  double m_k1 = 0.0;
  double m_k2 = 0.0;
  double m_p1 = 0.0;
  double m_p2 = 0.0;
  int m_imageWidth = 640;
  int m_imageHeight = 480;
  int m_showPixelCoord = 0;  // 0 off, non-zero on
  int m_showWorldCoord = 0;  // 0 off, non-zero on
  // The lens model (geometry/lens_model.h; brown4 by default), stored after the sixteen values.
  // Under brown4 its parameters are m_k1 .. m_p2 and m_lens.params is not read; under opencv
  // m_k1 .. m_p2 are its first four terms (ApplyIntrinsics copies them in); the other models
  // read m_lens.params alone. maxAngle is not an input: the camera's copy holds it.
  LensModel m_lens;

  // Drawing switches of the dialog's context menu (and the command line), off at start-up and not
  // stored in the settings file: every edge drawn as the lens images it (a curve, not the chord
  // between its ends), and the picture of the ideal pinhole with the same fx, fy, cx, cy drawn
  // dimly underneath.
  bool m_curvedEdges = false;
  bool m_pinholeGhost = false;
  // The full distortion coefficients of the calibration file the intrinsics came from (OpenCV's
  // order, 4, 5, 8, 12 or 14 of them), kept while the camera's fx ... p2 are still the file's;
  // empty otherwise (start-up, a file not loaded, or an "Apply" that changed them).
  std::vector<double> m_fileDistortion;

  // Scratch list of projected points, reused by every drawing so that a redraw allocates nothing
  // once it has grown to the largest object.
  std::vector<ImagePoint> m_projected;
  // Scratch polyline of one curved edge, reused the same way.
  std::vector<ImagePoint> m_curve;
  // Scratch lists of a model's drawing (render/draw_model.h).
  ModelScratch m_modelScratch;
};

// The model shown instead of the selected object, or nullptr when the object is shown.
inline const WireModel* ShownModel(const ViewerState& state) {
  return state.m_showModel ? &state.m_model : nullptr;
}

constexpr double kNearClip = 0.01;

// Largest image side, in pixels, that the viewer allocates (a 16384 x 16384 buffer is 256 MiB).
constexpr int kMaxImageSide = 16384;

// Empty when width x height is an image size the viewer can allocate; otherwise the message that
// tells the user why not.
std::string CheckImageSize(int width, int height);
