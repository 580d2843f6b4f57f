#pragma once
// The window "Calibration Study": the inputs of a calibration study (study/study.h) of the camera
// in use, "Run", and what the study found: a table of the figures, the coverage picture, the lens
// error map and "Use Estimate".
//
// The study runs on a thread of its own (which runs the trials on all cores), so that the dialog,
// the pictures and the navigation keys stay responsive; a progress bar counts the trials and
// "Cancel" stops the study between trials. Results arrive through the window's event queue and
// are shown only while the window exists: closing it cancels the study and waits for its thread.
// While the window is shown with a result, the dialog draws each view's board in the overview.
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "calibration/calibration_file.h"
#include "study/study.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

constexpr const char* kStudyWindowTitle = "Calibration Study";

// The size of the two pictures.
constexpr int kStudyPictureWidth = 320;
constexpr int kStudyPictureHeight = 240;

class StudyWindow : public QWidget {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<CameraIntrinsics()> camera;                  // the camera in use
    std::function<void(const CameraIntrinsics&)> useEstimate;  // as "Apply"
    std::function<void()> resultChanged;                       // a result came or went
    std::function<void(const QString&)> warn;                  // a one-line message box
  };

  StudyWindow(QWidget* parent, Hooks hooks);
  ~StudyWindow() override;

  // "Run": reads the inputs (a bad one is reported through hooks.warn and nothing starts) and
  // starts the study on the camera in use. Nothing happens while a study runs.
  void Run();
  // "Cancel": asks the running study to stop after the trials under way.
  void Cancel();
  // "Use Estimate": hands the last result's estimate to hooks.useEstimate.
  void UseEstimate();

  bool Running() const { return running_; }
  // The last completed study, or nullptr.
  const StudyResult* Result() const { return result_.get(); }
  // The study whose boards the overview draws: the last one while the window is shown (not
  // while it is closing), otherwise nullptr.
  const StudyResult* ShownResult() const {
    return isVisible() && !closing_ ? result_.get() : nullptr;
  }

  QLineEdit* ViewsBox() const { return views_; }
  QLineEdit* NoiseBox() const { return noise_; }
  QLineEdit* BoardBox() const { return board_; }
  QLineEdit* SquareBox() const { return square_; }
  QLineEdit* SeedBox() const { return seed_; }
  QLineEdit* TrialsBox() const { return trials_; }
  QCheckBox* CentreOnlyBox() const { return centreOnly_; }
  QPushButton* RunButton() const { return run_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* UseEstimateButton() const { return use_; }
  QProgressBar* Progress() const { return progress_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Summary() const { return summary_; }
  QLabel* CoveragePicture() const { return coverage_; }
  QLabel* LensPicture() const { return lens_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool ReadInputs(StudyConfig& config, QString& problem) const;
  void Finished(StudyOutcome outcome, std::shared_ptr<StudyResult> result,
                const std::string& message);
  void ShowResult();
  void StopWorker();
  void SetRunning(bool running);

  Hooks hooks_;
  QLineEdit* views_;
  QLineEdit* noise_;
  QLineEdit* board_;
  QLineEdit* square_;
  QLineEdit* seed_;
  QLineEdit* trials_;
  QCheckBox* centreOnly_;
  QPushButton* run_;
  QPushButton* cancel_;
  QPushButton* use_;
  QProgressBar* progress_;
  QTableWidget* table_;
  QLabel* summary_;
  QLabel* coverage_;
  QLabel* lens_;

  std::thread worker_;
  std::atomic<bool> cancelRequested_{false};
  bool running_ = false;
  bool closing_ = false;
  std::unique_ptr<StudyResult> result_;
};
