#pragma once
// The window "lens": the lens picture (lens/lens_picture.h) of the camera in use, in an OpenCV
// picture window of the program's own event loop, beside the window "image".
//
// Nothing of it is computed while it is closed. Open, the dialog offers it every change (Redraw
// after every command and key); it draws again only when what the picture shows has changed: the
// intrinsics, the image size, the calibration file's coefficients or the dropped-terms switch (a
// navigation key, which moves the camera but not its lens, costs a comparison). Key D in the
// window switches between the lens and the dropped terms, when the camera came from a calibration
// file whose higher terms were dropped. Key A switches between the two views of the lens: the
// shift from the pinhole and the field angle (lens/lens_picture.h); the window opens in the
// model's default view (the shift under brown4, the field angle under the others) and returns to
// it when the lens model changes. The navigation keys and F1 to F5 reach the dialog from
// this window as from the window "image". Its close box closes it for good: only Open brings it
// back.
//
// Instead of the lens the window may show a map (LensView::kMap, lens/lens_map.h):
//   - a fit's error map (ShowFitMap), kept while the camera in use has the lens of the fit's
//     source or of the fitted camera (fx fy cx cy, the lens and the image size; walking keys do
//     not matter) and dropped otherwise, the window then returning to the model's default view;
//   - a comparison with a file's camera (ShowComparison), which stays and follows the camera in
//     use: when its lens or the image size changes, the comparison is computed again
//     (CompareCameras at kMaxFitGridStep).
// Key A in the map view goes back to the lens views and drops the map, as StopMap does; closing
// the window drops it too. Key F asks the dialog for the window "Fit Lens Model" (SetFitKey).
// While the window "undistorted" is open (SetKeptSource), the lens views, not the map view,
// outline in magenta what its picture keeps (UndistortedCamera with its balance and fov scale,
// KeptOutline, KeptText).
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <utility>

#include "lens/lens_picture.h"
#include "lensfit/camera_compare.h"
#include "lensfit/lens_fit.h"
#include "state/viewer_state.h"
#include "ui/image_window.h"

class QWidget;

// The window's name, which is also its title.
constexpr const char* kLensWindowName = "lens";

// Whether two cameras have the same fx, fy, cx, cy and lens (model and parameters); the pose does
// not count.
bool SameCameraLens(const CameraModel& a, const CameraModel& b);

class LensWindow : public QObject {
  Q_OBJECT

 public:
  // state is the dialog's viewer state, which outlives this object; it is read on every redraw.
  explicit LensWindow(const ViewerState& state);
  ~LensWindow() override;

  bool IsOpen() const { return open_; }
  // Opens the window in the default view of the camera's model and draws. The first time, the
  // window is placed with its frame's top-left corner at firstPlace (a window manager may still
  // place it its own way).
  void Open(const QPoint& firstPlace);
  // Closes and destroys the window.
  void Close();
  // Draws the picture of the state and shows it, when the window is open and the picture changes.
  void Redraw();

  // Key D: the dropped terms instead of the lens, or back; nothing when there are none.
  void ToggleDroppedTerms();
  bool DroppedTermsShown() const;
  // Key A: the other view; D shows the dropped terms in the shift view only. In the map view, A
  // drops the map and shows the model's default view.
  void ToggleView();
  LensView View() const { return view_; }

  // What the map view shows.
  enum class MapKind { kNone, kFit, kComparison };
  // Shows the error map of fit, fitted from source with request over the image size in use (the
  // window shows it when open, or when it is opened next). A map that cannot be sampled changes
  // nothing and returns false.
  bool ShowFitMap(const CameraModel& source, const LensFit& fit, const FitRequest& request);
  // Shows the comparison of the camera in use with fileCamera (its image fileWidth x fileHeight;
  // its pose is taken from the camera in use), named name in the title; withRotation fits the
  // turn of its frame first.
  void ShowComparison(const CameraModel& fileCamera, int fileWidth, int fileHeight,
                      const std::string& name, bool withRotation);
  // The rotation switch of the comparison shown (computed again at once).
  void SetComparisonRotation(bool withRotation);
  bool ComparisonRotation() const { return compareRotation_; }
  // Drops the map; the window returns to the model's default view.
  void StopMap();
  MapKind Map() const { return mapKind_; }
  // The map last drawn or to be drawn (its figures, for tests and the dialog).
  const LensMap& ShownMap() const { return map_; }
  // The comparison behind the map (valid while Map() is kComparison).
  const CameraComparison& Comparison() const { return comparison_; }

  // The source of the kept outline: true, with the undistorted window's balance and fov scale,
  // while it is open.
  using KeptSource = std::function<bool(double& balance, double& fovScale)>;
  void SetKeptSource(KeptSource source) { keptSource_ = std::move(source); }
  // Key F in the window.
  void SetFitKey(std::function<void()> onFitKey) { onFitKey_ = std::move(onFitKey); }

  // The input the picture on show was drawn from (valid after a draw).
  const LensPictureInput& ShownInput() const { return shown_.input; }

  // The picture's size for the state's image.
  cv::Size PictureSize() const;
  const cv::Mat& Picture() const { return picture_; }
  // How many pictures have been drawn, for tests.
  long Draws() const { return draws_; }
  // The OpenCV window while open (nullptr otherwise).
  QWidget* Window() const { return window_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The input that the picture on show was drawn from, the camera in use then, and the map and
  // the kept outline it showed.
  struct Shown {
    LensPictureInput input;
    cv::Size size;
    CameraModel camera;
    long mapSerial = 0;
    bool kept = false;
    double balance = 0.0;
    double fovScale = 1.0;
  };
  // The camera's intrinsics and lens (not its pose) and an image size.
  struct LensKey {
    CameraModel camera;
    int width = 0;
    int height = 0;
  };
  static bool SameLens(const LensKey& key, const CameraModel& camera, int width, int height) {
    return key.width == width && key.height == height && SameCameraLens(key.camera, camera);
  }
  LensKey KeyOfState() const;
  // Drops a fit map the camera in use no longer matches and computes a comparison again when the
  // lens in use changed; false when the map was dropped.
  void FollowMap();
  // The map forgotten, the view back to the model's default (no redraw).
  void DropMap();
  bool ComputeComparison();
  // Whether the picture on show was drawn from the state's lens as it is now, at size: compared in
  // place, so that a key that only walks the camera copies nothing.
  bool SameAsShown(cv::Size size, bool kept, double balance, double fovScale) const;

  const ViewerState& state_;
  PictureWindow pictureWindow_{kLensWindowName};
  cv::Mat picture_;
  LensField field_;
  bool open_ = false;
  bool placed_ = false;
  bool droppedTerms_ = false;
  LensView view_ = LensView::kShift;
  LensModelId viewModel_ = LensModelId::kBrown4;  // the model view_ was chosen under
  bool haveShown_ = false;
  Shown shown_;
  long draws_ = 0;
  QPointer<QWidget> window_;

  // The map.
  MapKind mapKind_ = MapKind::kNone;
  LensMap map_;
  long mapSerial_ = 0;  // counts the maps made, so that a redraw knows a new one
  CameraModel fitSource_;
  LensKey fitSourceKey_;  // the lenses a fit map is kept for
  LensKey fitCameraKey_;
  CameraModel compareCamera_;
  int compareWidth_ = 0;
  int compareHeight_ = 0;
  std::string compareName_;
  bool compareRotation_ = false;
  LensKey comparedKey_;  // the lens in use the comparison was computed for
  CameraComparison comparison_;

  KeptSource keptSource_;
  std::function<void()> onFitKey_;
};
