#include "ui/lens_window.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <opencv2/highgui.hpp>

#include "lens/lens_field.h"

LensWindow::LensWindow(const ViewerState& state) : state_(state) {}

LensWindow::~LensWindow() { Close(); }

void LensWindow::Open(const QPoint& firstPlace) {
  open_ = true;
  haveShown_ = false;  // a window made anew shows nothing yet
  view_ = DefaultLensView(state_.m_camera);
  viewModel_ = state_.m_camera.lens.id;
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  Redraw();
  if (!placed_ && window_ != nullptr) {
    placed_ = true;
    cv::moveWindow(kLensWindowName, firstPlace.x(), firstPlace.y());
  }
}

void LensWindow::Close() {
  open_ = false;
  haveShown_ = false;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  if (window_ != nullptr) {
    window_ = nullptr;
    cv::destroyWindow(kLensWindowName);
  }
}

cv::Size LensWindow::PictureSize() const {
  return DefaultLensSize(state_.m_imageWidth, state_.m_imageHeight);
}

bool LensWindow::SameAsShown(cv::Size size) const {
  if (!haveShown_) return false;
  const LensPictureInput& s = shown_.input;
  const CameraModel& a = state_.m_camera;
  const CameraModel& b = s.camera;
  if (a.lens.id != b.lens.id || a.lens.count != b.lens.count || view_ != s.view) return false;
  for (int k = 0; k < a.lens.count && k < kMaxLensParameters; ++k) {
    if (a.lens.params[k] != b.lens.params[k]) return false;
  }
  return size == shown_.size && state_.m_imageWidth == s.width &&
         state_.m_imageHeight == s.height && droppedTerms_ == s.droppedTerms &&
         state_.m_fileDistortion == s.fileDistortion && a.fx == b.fx && a.fy == b.fy &&
         a.cx == b.cx && a.cy == b.cy && a.k1 == b.k1 && a.k2 == b.k2 && a.p1 == b.p1 &&
         a.p2 == b.p2;
}

void LensWindow::Redraw() {
  if (!open_) return;
  if (!HasDroppedTerms(state_.m_fileDistortion)) droppedTerms_ = false;
  if (state_.m_camera.lens.id != viewModel_) {
    viewModel_ = state_.m_camera.lens.id;
    view_ = DefaultLensView(state_.m_camera);
  }
  const cv::Size size = PictureSize();
  if (SameAsShown(size) && window_ != nullptr) return;
  LensPictureInput input = LensInputOf(state_, droppedTerms_);
  input.view = view_;
  input.keyHint = true;  // this window has the keys D and A
  // A camera the picture cannot be drawn for keeps the last picture.
  if (!DrawLens(input, size, picture_, field_)) {
    if (picture_.empty()) return;
  } else {
    ++draws_;
    shown_ = {input, size};
    haveShown_ = true;
  }
  pictureWindow_.Show(picture_);
  if (window_ == nullptr) {
    window_ = pictureWindow_.Window();
    if (window_ != nullptr) window_->installEventFilter(this);
  }
}

void LensWindow::ToggleDroppedTerms() {
  if (!HasDroppedTerms(state_.m_fileDistortion)) return;
  if (view_ != LensView::kShift) {
    view_ = LensView::kShift;  // the dropped terms are a shift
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
  view_ = view_ == LensView::kShift ? LensView::kAngle : LensView::kShift;
  Redraw();
}

bool LensWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    // The close box ends the window until it is opened again (OpenCV only hides it).
    open_ = false;
    haveShown_ = false;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    return false;
  }
  if (event->type() != QEvent::KeyPress || !open_ || window_ == nullptr) return false;
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() != Qt::NoModifier) return false;
  if (key->key() == Qt::Key_D) {
    ToggleDroppedTerms();
    return true;
  }
  if (key->key() == Qt::Key_A) {
    ToggleView();
    return true;
  }
  return false;
}
