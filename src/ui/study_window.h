#pragma once
// The window "Calibration Study": the inputs of a calibration study (study/study.h) of the camera
// in use, "Run", and what the study found: a table of the figures, the coverage picture, the lens
// error map and "Use Estimate".
//
// The study's calibrations run in a child process (study/study_worker.h says why and how), so
// that the dialog, the pictures and the navigation keys stay responsive, and so that "Cancel",
// closing the window and closing the program answer at once whatever OpenCV is doing: the child
// is killed and nothing of it is waited for on this thread (it is reaped when it has died). A
// progress bar counts the trials the child reports. The child's reply is read through the event
// queue, and only while its study is the window's current one. While the window is shown with a
// result, the dialog draws each view's board in the overview.
#include <QByteArray>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "calibration/calibration_file.h"
#include "study/study.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProcess;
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
    std::function<StudyCamera()> camera;                  // the camera in use, with its lens
    std::function<void(const StudyCamera&)> useEstimate;  // as "Apply", with the lens model
    std::function<void()> resultChanged;                  // a result came or went
    std::function<void(const QString&)> warn;             // a one-line message box
  };

  StudyWindow(QWidget* parent, Hooks hooks);
  ~StudyWindow() override;

  // "Run": reads the inputs (a bad one is reported through hooks.warn and nothing starts) and
  // starts the study on the camera in use. A lens model OpenCV cannot calibrate is said in one
  // line (hooks.warn and the summary) and nothing starts. Nothing happens while a study runs.
  void Run();
  // "Cancel": kills the running study's process; the window is ready for the next "Run" at once.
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
  // The warning that the fit did not converge to the truth (hidden when it did).
  QLabel* FitWarning() const { return fitWarning_; }
  // The process id of the running study's process, 0 when none runs.
  qint64 WorkerProcessId() const;
  QLabel* CoveragePicture() const { return coverage_; }
  QLabel* LensPicture() const { return lens_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool ReadInputs(StudyConfig& config, QString& problem) const;
  void ReadWorker();
  void WorkerFinished();
  void WorkerFailedToStart();
  void Finished(StudyOutcome outcome, std::unique_ptr<StudyResult> result,
                const std::string& message);
  void ShowResult();
  // Kills the running study's process, if any, without waiting for it; it deletes itself once it
  // has ended.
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
  QLabel* fitWarning_;
  QLabel* coverage_;
  QLabel* lens_;

  // The running study: its process, its inputs and what it has written so far.
  QProcess* worker_ = nullptr;
  StudyConfig workerConfig_;
  StudyCamera workerCamera_;
  QByteArray workerReply_;
  int workerReadUpTo_ = 0;  // the bytes of workerReply_ already searched for progress lines
  bool running_ = false;
  bool closing_ = false;
  std::unique_ptr<StudyResult> result_;
};
