/*
 * Draws the scene overview into a picture it keeps and turns mouse events on the window into moves
 * of the observer. Opening, dragging and the wheel lead to Redraw, which does nothing while open_
 * is false. The window exists only after a picture was shown, so Redraw then calls Watch, which
 * puts this object's event filter on the window and its viewport. The close box only clears open_:
 * window_ and the filters stay for the next Open.
 */
#include "ui/overview_window.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <opencv2/highgui.hpp>

#include "ui/image_window.h"

OverviewWindow::OverviewWindow(const ViewerState& state) : state_(state) {}

OverviewWindow::~OverviewWindow() { Close(); }

void OverviewWindow::Open(const QPoint& firstPlace) {
  open_ = true;
  Redraw();
  // After Redraw, since there is no window to move before a picture was shown.
  if (!placed_ && window_ != nullptr) {
    placed_ = true;
    cv::moveWindow(kOverviewWindowName, firstPlace.x(), firstPlace.y());
  }
}

void OverviewWindow::Close() {
  open_ = false;
  dragging_ = false;
  // The filters go before the window is destroyed, so that its last events do not come back
  // through eventFilter.
  if (window_ != nullptr) {
    window_->removeEventFilter(this);
    if (viewport_ != nullptr) viewport_->removeEventFilter(this);
    window_ = nullptr;
    viewport_ = nullptr;
    cv::destroyWindow(kOverviewWindowName);
  }
}

void OverviewWindow::Redraw() {
  if (!open_) return;
  picture_.create(kOverviewHeight, kOverviewWidth, CV_8UC3);
  outlines_.clear();
  if (outlineSource_) outlineSource_(outlines_);
  DrawOverview(state_, observer_, picture_, scratch_, outlines_.empty() ? nullptr : &outlines_);
  pictureWindow_.Show(picture_);
  if (window_ == nullptr) Watch();
}

void OverviewWindow::Watch() {
  window_ = pictureWindow_.Window();
  if (window_ == nullptr) return;
  window_->installEventFilter(this);
  if (auto* view = window_->findChild<QGraphicsView*>()) {
    viewport_ = view->viewport();
    viewport_->installEventFilter(this);
  }
}

bool OverviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    // The close box ends the overview until it is opened again (OpenCV only hides the window).
    open_ = false;
    dragging_ = false;
    return false;
  }
  if (watched != viewport_ || !open_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging_ = true;
      lastMouse_ = mouse->pos();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragging_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      // Measured from the last move, not from the press: a press at x = 100 with moves to 110 and
      // 125 turns the observer by 10, then by 15.
      const QPoint delta = mouse->pos() - lastMouse_;
      lastMouse_ = mouse->pos();
      observer_ = OrbitObserver(observer_, delta.x(), delta.y());
      Redraw();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      dragging_ = false;
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      observer_ = kStartObserver;
      Redraw();
      return true;
    }
    case QEvent::Wheel: {
      // One notch is 120 eighths of a degree; a notch away from the user comes closer.
      const double steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120.0;
      // Half a notch, 60, gives 0.5 steps; a purely sideways turn gives 0 and is taken without a
      // redraw.
      if (steps != 0.0) {
        observer_ = ZoomObserver(observer_, steps);
        Redraw();
      }
      return true;
    }
    default:
      return false;
  }
}
