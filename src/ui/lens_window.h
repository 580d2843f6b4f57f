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
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <opencv2/core.hpp>

#include "lens/lens_picture.h"
#include "state/viewer_state.h"
#include "ui/image_window.h"

class QWidget;

// The window's name, which is also its title.
constexpr const char* kLensWindowName = "lens";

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
  // Key A: the other view; D shows the dropped terms in the shift view only.
  void ToggleView();
  LensView View() const { return view_; }

  // The picture's size for the state's image.
  cv::Size PictureSize() const;
  const cv::Mat& Picture() const { return picture_; }
  // How many pictures have been drawn, for tests.
  long Draws() const { return draws_; }
  // The OpenCV window while open (nullptr otherwise).
  QWidget* Window() const { return window_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The input that the picture on show was drawn from.
  struct Shown {
    LensPictureInput input;
    cv::Size size;
  };
  // Whether the picture on show was drawn from the state's lens as it is now, at size: compared in
  // place, so that a key that only walks the camera copies nothing.
  bool SameAsShown(cv::Size size) const;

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
};
