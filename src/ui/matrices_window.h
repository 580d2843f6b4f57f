#pragma once
// The window "Camera Matrices": the matrices of the camera in use (calibration/camera_matrices.h)
// as monospaced, read-only text that can be selected and copied, kept up to date by the dialog
// after every command and key while it is shown. When the lens folds back inside the image, the
// lines that say so (the end of the text) are red. While the window "undistorted" is open, the
// text ends with the undistorted camera matrix K' (FormatUndistortedText), not red.
#include <QWidget>

#include "calibration/camera_matrices.h"
#include "lensfit/undistorted_camera.h"

class QPlainTextEdit;

constexpr const char* kMatricesWindowTitle = "Camera Matrices";

class MatricesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MatricesWindow(QWidget* parent);

  // Shows the matrices and, when given, the undistorted view's K' (the text is replaced only when
  // it changes).
  void ShowMatrices(const CameraMatrices& matrices, const UndistortedView* undistorted = nullptr);

  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
  QString shown_;
};
