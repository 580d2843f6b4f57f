#pragma once
// The window "overview": the scene overview (render/overview.h) in an OpenCV picture window of
// the program's own event loop, beside the window "image".
//
// Nothing of it is computed while it is closed. Open, it is redrawn after every command and key
// of the dialog (Redraw) and whenever the observer moves: a drag with the left mouse button turns
// the observer around the scene, the wheel brings it closer or takes it back, a double click
// returns to the start view. These mouse events are taken before OpenCV's own view sees them, so
// the wheel moves the observer instead of zooming the picture. The navigation keys reach the
// dialog from this window as from the window "image". Its close box closes it for good: a key
// does not bring it back, only Open does.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "render/overview.h"
#include "state/viewer_state.h"
#include "ui/image_window.h"

class QWidget;

// The window's name, which is also its title.
constexpr const char* kOverviewWindowName = "overview";

class OverviewWindow : public QObject {
  Q_OBJECT

 public:
  // state is the dialog's viewer state, which outlives this object; it is read on every redraw.
  explicit OverviewWindow(const ViewerState& state);
  ~OverviewWindow() override;

  bool IsOpen() const { return open_; }
  // Opens the window (at the start view the first time, at the last view afterwards) and draws.
  // The first time it opens, the window is placed with its frame's top-left corner at firstPlace
  // (a window manager may still place it its own way).
  void Open(const QPoint& firstPlace);
  // Closes and destroys the window.
  void Close();
  // Draws the overview of the state and shows it, when the window is open.
  void Redraw();
  // Where the outlines drawn in the world come from (the boards of a calibration study): asked on
  // every redraw of the open window, to fill the list it is given (left empty, none is drawn).
  using OutlineSource = std::function<void(std::vector<OverviewOutline>& outlines)>;
  void SetOutlineSource(OutlineSource source) { outlineSource_ = std::move(source); }

  const Observer& CurrentObserver() const { return observer_; }
  const cv::Mat& Picture() const { return picture_; }
  // The OpenCV window while open (nullptr otherwise).
  QWidget* Window() const { return window_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Finds the window OpenCV made and takes its mouse and close events.
  void Watch();

  const ViewerState& state_;
  PictureWindow pictureWindow_{kOverviewWindowName};
  Observer observer_ = kStartObserver;
  cv::Mat picture_;
  OverviewScratch scratch_;
  OutlineSource outlineSource_;
  std::vector<OverviewOutline> outlines_;
  bool open_ = false;
  bool placed_ = false;
  QPointer<QWidget> window_;
  QPointer<QWidget> viewport_;
  bool dragging_ = false;
  QPoint lastMouse_;
};

// The size of the overview in the window.
constexpr int kOverviewWidth = 640;
constexpr int kOverviewHeight = 480;
