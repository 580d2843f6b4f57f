#pragma once
// The window "undistorted": the scene as the ideal pinhole that undistortion keeps sees it
// (viewer/undistorted_picture.h), the picture the command line's --undistorted writes, with the
// border of the camera's image in grey. Open, it is redrawn after every command and key of the
// dialog (Redraw). In it, [ and ] lower and raise the balance by 0.1 within [0, 1]; the picture's
// last line says the balance. The navigation keys reach the dialog from it as from the window
// "image". Its close box closes it until Open. What its balance or its being open shapes elsewhere
// (the lens window's outline, the matrices' K') follows through SetChanged.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <utility>

#include "state/viewer_state.h"
#include "ui/image_window.h"

class QWidget;

// The window's name, which is also its title.
constexpr const char* kUndistortedWindowName = "undistorted";

class UndistortedWindow : public QObject {
  Q_OBJECT

 public:
  // state is the dialog's viewer state, which outlives this object; it is read on every redraw.
  explicit UndistortedWindow(const ViewerState& state);
  ~UndistortedWindow() override;

  bool IsOpen() const { return open_; }
  // Opens the window and draws; the first time at firstPlace.
  void Open(const QPoint& firstPlace);
  void Close();
  // Draws the picture of the state and shows it, when the window is open.
  void Redraw();
  // The balance (0 to 1) and fov scale of the view; SetBalance clamps to [0, 1] and redraws.
  double Balance() const { return balance_; }
  double FovScale() const { return fovScale_; }
  void SetBalance(double balance);
  // Called after [ or ] changed the balance and after the close box closed the window.
  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }
  // The undistorted picture as drawn (without the line of the balance), empty when it could not
  // be drawn; what was shown in the window has the balance line beneath.
  const cv::Mat& Picture() const { return picture_; }
  const cv::Mat& Shown() const { return shown_; }
  // Why the last redraw showed no picture (empty after a picture was drawn).
  const std::string& Message() const { return message_; }
  QWidget* Window() const { return window_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch();

  const ViewerState& state_;
  PictureWindow pictureWindow_{kUndistortedWindowName};
  double balance_ = 0.0;
  double fovScale_ = 1.0;
  cv::Mat picture_;
  cv::Mat shown_;
  std::string message_;
  bool open_ = false;
  bool placed_ = false;
  QPointer<QWidget> window_;
  std::function<void()> changed_;
};
