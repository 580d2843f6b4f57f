#pragma once
// The window "Fit Lens Model" (the Lens Model window's "Fit Lens Model..." and key F in the window
// "lens"): the camera in use in another lens model's terms (lensfit/lens_fit.h).
//
// It holds the target model (every model, opencv with each of its term counts), the region (the
// whole image, or the pixels whose ray is at most N degrees off the axis), "Fit", a label with the
// figures (rms and largest error in pixels, the shares within 0.1 px and 1 px, the grid pixels
// taking part and the misses) and "Use Fit".
//
// "Fit" reads the region (an angle that is not a number above 0 and at most 180 is refused in one
// line in the label, and nothing starts) and runs FitLensModel on the camera in use on a thread of
// its own, so that the dialog and the keys stay responsive: "Fit" is disabled and the label says
// "fitting..." meanwhile, and the result comes back through the event queue. A fit the solver
// refuses shows its one-line message and changes nothing. A result whose camera is no longer the
// camera in use (its intrinsics, lens or image size changed during the fit) is discarded, and the
// label says so. A fit that succeeds goes to the fitted hook (the dialog shows its error map in
// the window "lens") and enables "Use Fit", which hands the fitted camera to the use hook (the
// dialog applies it as the Lens Model window's "Apply" applies a lens) while the camera in use is
// still the one the fit started from (or already the fitted one); otherwise the label says so.
// Closing the window or the program waits for a fit that is running (the solver's iterations are
// bounded).
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "geometry/camera_model.h"
#include "lensfit/lens_fit.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

constexpr const char* kFitWindowTitle = "Fit Lens Model";

// The camera a fit starts from: the camera in use and its image size.
struct FitSource {
  CameraModel camera;
  int width = 0;
  int height = 0;
};

class FitLensWindow : public QWidget {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<FitSource()> camera;  // the camera in use
    // A fit that succeeded on the camera in use.
    std::function<void(const CameraModel& source, const LensFit& fit, const FitRequest& request)>
        fitted;
    // "Use Fit": the fitted camera.
    std::function<void(const CameraModel& fitted)> use;
  };

  FitLensWindow(QWidget* parent, Hooks hooks);
  ~FitLensWindow() override;

  // "Fit": starts a fit (nothing while one runs).
  void Fit();
  // "Use Fit": hands the last fit's camera to the use hook.
  void UseFit();
  bool Fitting() const { return fitting_; }
  // The last fit that succeeded, when HasFit().
  bool HasFit() const { return hasFit_; }
  const LensFit& LastFit() const { return fit_; }

  // The target model: its row in ModelBox() (model and count).
  bool SelectModel(LensModelId id, int count);
  QComboBox* ModelBox() const { return model_; }
  QRadioButton* WholeImageButton() const { return whole_; }
  QRadioButton* AngleButton() const { return limited_; }
  QLineEdit* AngleBox() const { return angle_; }
  QPushButton* FitButton() const { return fitButton_; }
  QPushButton* UseButton() const { return useButton_; }
  QLabel* Figures() const { return figures_; }

 private:
  // What the thread leaves for the window.
  struct Outcome {
    bool ok = false;
    LensFit fit;
    std::string message;
  };
  // The request of the controls; false with a message for a region that cannot be read.
  bool ReadRequest(FitRequest& request, QString& problem) const;
  void Finished(long serial, const Outcome& outcome);
  void Join();

  Hooks hooks_;
  QComboBox* model_;
  QRadioButton* whole_;
  QRadioButton* limited_;
  QButtonGroup* region_;
  QLineEdit* angle_;
  QPushButton* fitButton_;
  QPushButton* useButton_;
  QLabel* figures_;

  std::thread worker_;
  long serial_ = 0;  // counts the fits started, so that only the last one's answer is taken
  bool fitting_ = false;
  FitSource source_;  // the camera the running or last fit started from
  FitRequest request_;
  bool hasFit_ = false;
  LensFit fit_;
  FitSource fitSource_;  // the camera fit_ was made from
};
