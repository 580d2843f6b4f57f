/*
 * Keeps an OpenCV window in step with the viewer state, showing either the lens or a map. The
 * public calls change the view, the map or a switch and then go through Redraw, which does nothing
 * while the window is closed, so a map can be set beforehand. Redraw first settles the map and the
 * view against the camera, then compares the result with shown_ and draws only on a difference.
 * mapSerial_ rises whenever map_ is replaced, which is how that comparison notices a new map. Keys
 * and the close box arrive through an event filter on the application and the window.
 */
#include "ui/lens_window.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <opencv2/highgui.hpp>

#include "geometry/lens_projection.h"
#include "lens/lens_field.h"
#include "lens/lens_map.h"
#include "lensfit/undistorted_camera.h"

LensWindow::LensWindow(const ViewerState& state) : state_(state) {}

LensWindow::~LensWindow() { Close(); }

void LensWindow::Open(const QPoint& firstPlace) {
  open_ = true;
  haveShown_ = false;  // a window made anew shows nothing yet
  // A map set while the window was closed is what it opens with.
  view_ = mapKind_ != MapKind::kNone ? LensView::kMap : DefaultLensView(state_.m_camera);
  // Recorded together with view_, so that the Redraw below does not take the opening for a change
  // of model.
  viewModel_ = state_.m_camera.lens.id;
  // Filtering the application catches keys sent to child widgets of the OpenCV window. Qt moves a
  // filter that is already installed, so a second Open does not double it.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  Redraw();
  // The window exists only after a successful draw. If the first one fails, placed_ stays false
  // and a later Open still places the window.
  if (!placed_ && window_ != nullptr) {
    placed_ = true;
    cv::moveWindow(kLensWindowName, firstPlace.x(), firstPlace.y());
  }
}

void LensWindow::Close() {
  open_ = false;
  haveShown_ = false;
  mapKind_ = MapKind::kNone;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  if (window_ != nullptr) {
    // Cleared before the destruction, so that events sent meanwhile no longer match window_ in
    // eventFilter.
    window_ = nullptr;
    cv::destroyWindow(kLensWindowName);
  }
}

cv::Size LensWindow::PictureSize() const {
  return DefaultLensSize(state_.m_imageWidth, state_.m_imageHeight);
}

// Compares doubles exactly: a focal length that differs in its last bit is another lens.
bool SameCameraLens(const CameraModel& a, const CameraModel& b) {
  if (a.fx != b.fx || a.fy != b.fy || a.cx != b.cx || a.cy != b.cy || a.lens.id != b.lens.id) {
    return false;
  }
  double p[kMaxLensParameters];
  double q[kMaxLensParameters];
  const int count = LensParameters(a, p);
  if (LensParameters(b, q) != count) return false;
  for (int i = 0; i < count; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

LensWindow::LensKey LensWindow::KeyOfState() const {
  return {state_.m_camera, state_.m_imageWidth, state_.m_imageHeight};
}

bool LensWindow::SameAsShown(cv::Size size, bool kept, double balance, double fovScale) const {
  if (!haveShown_) return false;
  const LensPictureInput& s = shown_.input;
  const CameraModel& a = state_.m_camera;
  // The state's camera at the time of drawing, not s.camera: for a fit's map the input holds the
  // fit's source instead. Only intrinsics and lens are compared, so walking the camera causes no
  // redraw.
  const CameraModel& b = shown_.camera;
  if (a.lens.id != b.lens.id || a.lens.count != b.lens.count || view_ != s.view) return false;
  for (int k = 0; k < a.lens.count && k < kMaxLensParameters; ++k) {
    if (a.lens.params[k] != b.lens.params[k]) return false;
  }
  if (view_ == LensView::kMap && mapSerial_ != shown_.mapSerial) return false;
  // The balance and scale count only while an outline is shown.
  if (kept != shown_.kept || (kept && (balance != shown_.balance || fovScale != shown_.fovScale))) {
    return false;
  }
  // Masked as Redraw masks it for the input. Otherwise a switch left on would make the map view
  // look changed at each call.
  const bool dropped = view_ != LensView::kMap && droppedTerms_;
  return size == shown_.size && state_.m_imageWidth == s.width &&
         state_.m_imageHeight == s.height && dropped == s.droppedTerms &&
         state_.m_fileDistortion == s.fileDistortion && a.fx == b.fx && a.fy == b.fy &&
         a.cx == b.cx && a.cy == b.cy && a.k1 == b.k1 && a.k2 == b.k2 && a.p1 == b.p1 &&
         a.p2 == b.p2;
}

bool LensWindow::ComputeComparison() {
  CameraModel other = compareCamera_;
  // The file's camera looks where the camera in use looks: only the lenses differ.
  const CameraModel& camera = state_.m_camera;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) other.R[i][j] = camera.R[i][j];
  }
  other.center = camera.center;
  CameraComparison comparison;
  // Set before the attempt, so that a camera that cannot be compared is not tried again on every
  // redraw, only once its lens or the image size changes. The old comparison and map are replaced
  // only on success.
  comparedKey_ = KeyOfState();
  if (!CompareCameras(camera, other, state_.m_imageWidth, state_.m_imageHeight, compareWidth_,
                      compareHeight_, compareRotation_, kMaxFitGridStep, comparison)) {
    return false;
  }
  comparison_ = comparison;
  map_ = ComparisonMapOf(comparison_, compareRotation_, compareName_);
  ++mapSerial_;
  return true;
}

void LensWindow::FollowMap() {
  const CameraModel& camera = state_.m_camera;
  const int width = state_.m_imageWidth;
  const int height = state_.m_imageHeight;
  if (mapKind_ == MapKind::kFit && !SameLens(fitSourceKey_, camera, width, height) &&
      !SameLens(fitCameraKey_, camera, width, height)) {
    // DropMap and not StopMap, because this runs inside Redraw and StopMap would call it again.
    DropMap();
  } else if (mapKind_ == MapKind::kComparison && !SameLens(comparedKey_, camera, width, height)) {
    ComputeComparison();  // a camera that cannot be compared keeps the last map
  }
}

void LensWindow::Redraw() {
  if (!open_) return;
  // A file without dropped terms resets the switch, so a later file that has them starts with the
  // lens itself.
  if (!HasDroppedTerms(state_.m_fileDistortion)) droppedTerms_ = false;
  // Must come before the view is used below, since dropping a map changes view_.
  FollowMap();
  if (state_.m_camera.lens.id != viewModel_) {
    viewModel_ = state_.m_camera.lens.id;
    if (view_ != LensView::kMap) view_ = DefaultLensView(state_.m_camera);
  }
  double balance = 0.0;
  double fovScale = 1.0;
  // The source is asked only outside the map view; without an answer of true, no outline is drawn.
  const bool kept = view_ != LensView::kMap && keptSource_ && keptSource_(balance, fovScale);
  const cv::Size size = PictureSize();
  if (SameAsShown(size, kept, balance, fovScale) && window_ != nullptr) return;
  const bool mapped = view_ == LensView::kMap;
  LensPictureInput input = LensInputOf(state_, droppedTerms_ && !mapped);
  input.view = view_;
  input.keyHint = true;  // this window has the keys D and A
  if (mapped) {
    input.map = map_;
    // A fit's map is drawn on the camera the fit started from, as the command line draws it.
    if (mapKind_ == MapKind::kFit) input.camera = fitSource_;
  }
  if (kept) {
    UndistortedView view;
    std::string message;
    // If this fails, the picture is drawn without the outline. kept is still recorded in shown_,
    // so the same state is not drawn over and over.
    if (UndistortedCamera(state_.m_camera, state_.m_imageWidth, state_.m_imageHeight, balance,
                          fovScale, view, message)) {
      input.keptOutline =
          KeptOutline(state_.m_camera, view, state_.m_imageWidth, state_.m_imageHeight);
      input.keptText = KeptText(view);
    }
  }
  // A camera the picture cannot be drawn for keeps the last picture.
  if (!DrawLens(input, size, picture_, field_)) {
    // shown_ is not updated after a failed draw, so the next Redraw in this state tries again.
    if (picture_.empty()) return;
  } else {
    ++draws_;
    // input is moved from here and must not be used afterwards.
    shown_ = {std::move(input), size, state_.m_camera, mapSerial_, kept, balance, fovScale};
    haveShown_ = true;
  }
  pictureWindow_.Show(picture_);
  if (window_ == nullptr) {
    window_ = pictureWindow_.Window();
    if (window_ != nullptr) window_->installEventFilter(this);
  }
}

bool LensWindow::ShowFitMap(const CameraModel& source, const LensFit& fit,
                            const FitRequest& request) {
  // Built in a local first, so that a failure leaves the map on show and its kind untouched.
  LensMap map;
  if (!FitMapOf(source, fit, request, state_.m_imageWidth, state_.m_imageHeight, map)) {
    return false;
  }
  map_ = std::move(map);
  ++mapSerial_;
  mapKind_ = MapKind::kFit;
  fitSource_ = source;
  // Both keys must be in place before Redraw, as FollowMap checks them there. In an open window, a
  // camera that matches neither key drops the new map at once.
  fitSourceKey_ = {source, state_.m_imageWidth, state_.m_imageHeight};
  fitCameraKey_ = {fit.camera, state_.m_imageWidth, state_.m_imageHeight};
  view_ = LensView::kMap;
  Redraw();
  return true;
}

void LensWindow::ShowComparison(const CameraModel& fileCamera, int fileWidth, int fileHeight,
                                const std::string& name, bool withRotation) {
  // The file's camera and settings are kept because ComputeComparison runs again from them
  // whenever the lens in use changes.
  compareCamera_ = fileCamera;
  compareWidth_ = fileWidth;
  compareHeight_ = fileHeight;
  compareName_ = name;
  compareRotation_ = withRotation;
  mapKind_ = MapKind::kComparison;
  view_ = LensView::kMap;
  if (!ComputeComparison()) {
    // Nothing to compare at this size: an empty map until the camera in use can be compared.
    map_ = LensMap();
    ++mapSerial_;
  }
  Redraw();
}

void LensWindow::SetComparisonRotation(bool withRotation) {
  if (withRotation == compareRotation_) return;
  compareRotation_ = withRotation;
  if (mapKind_ != MapKind::kComparison) return;
  ComputeComparison();
  Redraw();
}

// Leaves the redraw to the caller, so that FollowMap can use it in the middle of one. Setting
// viewModel_ with the view keeps Redraw from choosing the view a second time.
void LensWindow::DropMap() {
  mapKind_ = MapKind::kNone;
  map_ = LensMap();
  ++mapSerial_;
  if (view_ == LensView::kMap) view_ = DefaultLensView(state_.m_camera);
  viewModel_ = state_.m_camera.lens.id;
}

void LensWindow::StopMap() {
  if (mapKind_ == MapKind::kNone && view_ != LensView::kMap) return;
  DropMap();
  Redraw();
}

void LensWindow::ToggleDroppedTerms() {
  if (!HasDroppedTerms(state_.m_fileDistortion)) return;
  // From the angle or map view, the first press always shows the dropped terms, whatever the
  // switch was; the next press shows the lens, still as a shift.
  if (view_ != LensView::kShift) {
    mapKind_ = MapKind::kNone;  // the map gives way to the lens
    view_ = LensView::kShift;   // the dropped terms are a shift
    droppedTerms_ = true;
  } else {
    droppedTerms_ = !droppedTerms_;
  }
  Redraw();
}

bool LensWindow::DroppedTermsShown() const {
  return droppedTerms_ && view_ == LensView::kShift && HasDroppedTerms(state_.m_fileDistortion);
}

void LensWindow::ToggleView() {
  if (view_ == LensView::kMap) {
    StopMap();
    return;
  }
  // droppedTerms_ is left alone, so a switch that was on is still on when the shift view returns.
  view_ = view_ == LensView::kShift ? LensView::kAngle : LensView::kShift;
  Redraw();
}

bool LensWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    // The close box ends the window until it is opened again (OpenCV only hides it).
    open_ = false;
    // One close can pass here twice, through the application's filter and the window's own, so
    // these steps must bear repeating. Returning false lets the window's own close handling go on.
    haveShown_ = false;
    mapKind_ = MapKind::kNone;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    return false;
  }
  if (event->type() != QEvent::KeyPress || !open_ || window_ == nullptr) return false;
  // The application's filter sees the keys of all windows; only widgets inside this one count. The
  // type test makes the cast valid.
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Combinations such as Ctrl+A pass through untouched.
  if (key->modifiers() != Qt::NoModifier) return false;
  if (key->key() == Qt::Key_D) {
    ToggleDroppedTerms();
    return true;
  }
  if (key->key() == Qt::Key_A) {
    ToggleView();
    return true;
  }
  // Without a handler, F is not consumed and goes on to the widget.
  if (key->key() == Qt::Key_F && onFitKey_) {
    onFitKey_();
    return true;
  }
  return false;
}
