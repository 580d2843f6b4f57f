/*
 * Runs a calibration study in a child process and shows the outcome as a table, a text summary and
 * two pictures. Run checks the boxes and the camera's lens, starts this same program as a worker
 * and writes the request to its standard input. The worker's output gathers in workerReply_, where
 * progress lines move the bar, and when the process ends the whole reply is parsed and passes
 * through Finished to ShowResult. A non-null worker_ marks the process whose signals still count,
 * so StopWorker clears it before anything else. result_ is replaced only by a study that succeeds,
 * and the hooks supply the camera and carry warnings, the estimate and result changes to the
 * owner.
 */
#include "ui/study_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <opencv2/core.hpp>

#include "study/study_pictures.h"
#include "study/study_worker.h"

namespace {

// How long the window's end waits for a killed study process to be reaped.
constexpr int kReapMilliseconds = 2000;

// The table's columns.
constexpr const char* kColumns[] = {"truth",        "estimate",     "error",       "std OpenCV",
                                    "std correct",  "error / std",  "trials mean", "trials std",
                                    "pred. OpenCV", "pred. correct"};
// Also the length of the row array in ShowResult, whose values and standard deviation column
// indices follow the order of kColumns. A column added or moved here has to be added or moved
// there too.
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Six significant digits. NaN and infinity become "-", as when an error of 0.5 is divided by a
// standard deviation of 0.
QString Number(double v) {
  return std::isfinite(v) ? QString::number(v, 'g', 6) : QStringLiteral("-");
}

// Spaces around the number are accepted, other trailing text is not. A failed conversion leaves 0
// in value, so callers have to go by the return value.
bool ParseInt(const QString& text, int& value) {
  bool ok = false;
  value = text.trimmed().toInt(&ok);
  return ok;
}

// std::from_chars ignores the locale, so the decimal separator is a point on every system. The
// whole text must be consumed: "0,5" stops at the comma, with 0 already stored in value, and is
// refused by the end pointer test.
bool ParseDouble(const QString& text, double& value) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty() || s[0] == '+') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Expects 8-bit, three-channel pixels in BGR order, the layout that Format_BGR888 names.
QPixmap PixmapOf(const cv::Mat& bgr) {
  // This QImage only borrows the Mat's memory. The row step is passed because rows may be padded
  // beyond three bytes per pixel.
  const QImage image(bgr.data, bgr.cols, bgr.rows, static_cast<int>(bgr.step),
                     QImage::Format_BGR888);
  // The deep copy cuts the tie to the Mat's buffer, which ShowResult draws over for its second
  // picture.
  return QPixmap::fromImage(image.copy());
}

}  // namespace

// With Qt::Window the widget is a top-level window although it has a parent, which still owns and
// deletes it. The controls are children of this window from the start, so no destructor code
// deletes them.
StudyWindow::StudyWindow(QWidget* parent, Hooks hooks)
    : QWidget(parent, Qt::Window),
      hooks_(std::move(hooks)),
      views_(new QLineEdit(QStringLiteral("20"), this)),
      noise_(new QLineEdit(QStringLiteral("0.5"), this)),
      board_(new QLineEdit(QStringLiteral("9x6"), this)),
      square_(new QLineEdit(QStringLiteral("0.1"), this)),
      seed_(new QLineEdit(QStringLiteral("1"), this)),
      trials_(new QLineEdit(QStringLiteral("1"), this)),
      centreOnly_(new QCheckBox(QStringLiteral("centre only"), this)),
      run_(new QPushButton(QStringLiteral("Run"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      use_(new QPushButton(QStringLiteral("Use Estimate"), this)),
      progress_(new QProgressBar(this)),
      table_(new QTableWidget(kStudyParameters, kColumnCount, this)),
      summary_(new QLabel(this)),
      fitWarning_(new QLabel(this)),
      coverage_(new QLabel(this)),
      lens_(new QLabel(this)) {
  setWindowTitle(QString::fromUtf8(kStudyWindowTitle));

  auto* inputs = new QFormLayout;
  inputs->addRow(QStringLiteral("views"), views_);
  inputs->addRow(QStringLiteral("noise (px)"), noise_);
  inputs->addRow(QStringLiteral("board (inner corners)"), board_);
  inputs->addRow(QStringLiteral("square"), square_);
  inputs->addRow(QStringLiteral("seed"), seed_);
  inputs->addRow(QStringLiteral("trials"), trials_);
  inputs->addRow(centreOnly_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(run_);
  buttons->addWidget(cancel_);
  buttons->addWidget(use_);
  auto* left = new QVBoxLayout;
  left->addLayout(inputs);
  left->addLayout(buttons);
  left->addWidget(progress_);
  left->addStretch(1);

  QStringList headers;
  for (const char* c : kColumns) headers << QString::fromUtf8(c);
  table_->setHorizontalHeaderLabels(headers);
  QStringList rows;
  // Row names for the empty table; ShowResult replaces them with those of the lens model studied.
  for (const char* name : kStudyParameterNames) rows << QString::fromUtf8(name);
  table_->setVerticalHeaderLabels(rows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fitWarning_->setWordWrap(true);
  fitWarning_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fitWarning_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  fitWarning_->hide();
  // Both labels have the size of the pictures ShowResult draws, so the layout does not jump when
  // the first result arrives.
  coverage_->setFixedSize(kStudyPictureWidth, kStudyPictureHeight);
  lens_->setFixedSize(kStudyPictureWidth, kStudyPictureHeight);
  coverage_->setToolTip(QStringLiteral("every view's corners, one colour per view"));
  lens_->setToolTip(QStringLiteral("lens error, pixels: where the estimate puts the true rays"));

  auto* pictures = new QHBoxLayout;
  pictures->addWidget(coverage_);
  pictures->addWidget(lens_);
  auto* right = new QVBoxLayout;
  right->addWidget(fitWarning_);
  right->addWidget(table_, 1);
  right->addWidget(summary_);
  right->addLayout(pictures);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right, 1);

  connect(run_, &QPushButton::clicked, this, &StudyWindow::Run);
  connect(cancel_, &QPushButton::clicked, this, &StudyWindow::Cancel);
  connect(use_, &QPushButton::clicked, this, &StudyWindow::UseEstimate);
  // An empty bar at rest. A range of 0 to 0 would make Qt show a moving busy indicator instead.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  SetRunning(false);
  resize(1100, 620);
}

// StopWorker disconnects the current process first, so its end cannot call into a window being
// destroyed. The loop also finds processes of earlier cancelled runs, since Run makes each a child
// of the window.
StudyWindow::~StudyWindow() {
  StopWorker();
  // Processes killed but not yet reaped: killed, they end within moments; waiting here (as
  // QProcess's destructor would, with a warning) only collects them.
  for (QProcess* process : findChildren<QProcess*>()) process->waitForFinished(kReapMilliseconds);
}

// Use Estimate depends on result_ as well as on the running state, so this has to be called again
// whenever result_ changes.
void StudyWindow::SetRunning(bool running) {
  running_ = running;
  run_->setEnabled(!running);
  cancel_->setEnabled(running);
  use_->setEnabled(!running && result_ != nullptr);
}

// The first box that cannot be read decides the message. problem must come in empty, because its
// emptiness is the return value; on failure config may be partly filled.
bool StudyWindow::ReadInputs(StudyConfig& config, QString& problem) const {
  QString board = board_->text().trimmed();
  // For "9x6" x is 1, so the parts are "9" and "6". A missing x gives -1 and a leading one 0, both
  // refused; "9x6x2" fails because "6x2" is not a number.
  const int x = board.indexOf(QLatin1Char('x'));
  if (!ParseInt(views_->text(), config.views)) {
    problem = QStringLiteral("The number of views must be a whole number.");
  } else if (!ParseDouble(noise_->text(), config.noise)) {
    problem = QStringLiteral("The noise must be a number of pixels.");
  } else if (x <= 0 || !ParseInt(board.left(x), config.boardWidth) ||
             !ParseInt(board.mid(x + 1), config.boardHeight)) {
    problem = QStringLiteral("The board must be given as WxH inner corners, such as 9x6.");
  } else if (!ParseDouble(square_->text(), config.square)) {
    problem = QStringLiteral("The square must be a number.");
  } else {
    bool ok = false;
    // Read as 64-bit unsigned, since ParseInt would refuse the upper part of the seed's range.
    config.seed = seed_->text().trimmed().toULongLong(&ok);
    if (!ok) {
      problem = QStringLiteral("The seed must be a whole number from 0 to 18446744073709551615.");
    } else if (!ParseInt(trials_->text(), config.trials)) {
      problem = QStringLiteral("The number of trials must be a whole number.");
    }
  }
  config.centreOnly = centreOnly_->isChecked();
  if (problem.isEmpty()) {
    // Range checks run only once every box has been read, so they never see a half-filled config.
    const std::string reason = CheckStudyConfig(config);
    if (!reason.empty()) {
      problem = QStringLiteral("The study cannot run: ") + QString::fromStdString(reason) +
                QLatin1Char('.');
    }
  }
  return problem.isEmpty();
}

// The inputs and the lens are checked before any run state changes, so a refusal leaves result_
// and the table as they were.
void StudyWindow::Run() {
  if (running_) return;
  StudyConfig config;
  QString problem;
  if (!ReadInputs(config, problem)) {
    if (hooks_.warn) hooks_.warn(problem);
    return;
  }
  const StudyCamera camera = hooks_.camera ? hooks_.camera() : StudyCamera();
  const std::string unsupported = CheckStudyLens(camera.lens);
  if (!unsupported.empty()) {
    summary_->setText(QString::fromStdString(unsupported));
    if (hooks_.warn) hooks_.warn(QString::fromStdString(unsupported) + QLatin1Char('.'));
    return;
  }
  StopWorker();
  // The reply is interpreted against the config and camera it was computed for, whatever the boxes
  // or the main camera have become by then.
  workerConfig_ = config;
  workerCamera_ = camera;
  // The buffer and its read offset belong together: an old offset would skip the start of the new
  // reply.
  workerReply_.clear();
  workerReadUpTo_ = 0;
  progress_->setRange(0, config.trials);
  progress_->setValue(0);
  summary_->setText(QStringLiteral("running..."));
  fitWarning_->hide();
  SetRunning(true);
  // The child is this program (see study/study_worker.h); its messages on stderr, if any, go to
  // ours.
  worker_ = new QProcess(this);
  // Only stderr is forwarded; stdout stays readable here because it carries the reply.
  worker_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The signals are connected before start(), which may report a failure before it returns.
  // WorkerFailedToStart then runs inside that call and leaves worker_ null.
  connect(worker_, &QProcess::readyReadStandardOutput, this, &StudyWindow::ReadWorker);
  connect(worker_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          &StudyWindow::WorkerFinished);
  // Only a failed start is handled here, because no finished signal follows it. A crash raises
  // both signals and is left to WorkerFinished, so a run is not ended twice.
  connect(worker_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) WorkerFailedToStart();
  });
  worker_->start(QCoreApplication::applicationFilePath(),
                 {QString::fromUtf8(kStudyWorkerArgument)});
  if (worker_ == nullptr) return;  // it could not start, and that has been said
  worker_->write(QByteArray::fromStdString(FormatStudyRequest(config, camera) + "\n"));
  // Takes effect once the pending request has been written, and gives the child its end of input.
  worker_->closeWriteChannel();
}

qint64 StudyWindow::WorkerProcessId() const {
  return worker_ != nullptr ? worker_->processId() : 0;
}

// The process is detached before the buttons change, so no late signal can report on the cancelled
// run. An earlier result stays in the table and can still be used.
void StudyWindow::Cancel() {
  if (!running_) return;
  StopWorker();
  SetRunning(false);
  summary_->setText(QStringLiteral("the study was cancelled"));
}

void StudyWindow::StopWorker() {
  if (worker_ == nullptr) return;
  QProcess* process = worker_;
  worker_ = nullptr;
  // Drops every connection to this window, the lambda for failed starts included; from here on the
  // process can only delete itself.
  disconnect(process, nullptr, this, nullptr);
  // A process that has already ended sends no further finished signal, so its deletion is
  // scheduled directly. It is deferred because this can run inside one of the process's own
  // signals.
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  // Killed, not waited for: the process object goes when the child has ended (or with the
  // window, whose destruction then waits only for a process already killed).
  connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
          &QObject::deleteLater);
  process->kill();
}

// Output arrives in arbitrary pieces, so only complete lines are examined. After "ab\ncd" the
// offset is 3 and "cd" waits; when "e\n" follows, the line "cde" is read and the offset becomes 7.
// The buffer keeps the lines already read, because ReadStudyReply needs the whole reply.
void StudyWindow::ReadWorker() {
  if (worker_ == nullptr) return;
  workerReply_ += worker_->readAllStandardOutput();
  // -1 means this pass held no progress line. Otherwise the last one wins, and the bar moves once
  // per pass.
  int finished = -1;
  int total = 0;
  for (int end = workerReply_.indexOf('\n', workerReadUpTo_); end >= 0;
       end = workerReply_.indexOf('\n', workerReadUpTo_)) {
    const std::string line = workerReply_.mid(workerReadUpTo_, end - workerReadUpTo_).toStdString();
    workerReadUpTo_ = end + 1;
    int f = 0;
    if (ReadProgressLine(line, f, total)) finished = f;
  }
  if (finished >= 0) progress_->setValue(finished);
}

void StudyWindow::WorkerFinished() {
  if (worker_ == nullptr) return;
  // Collects output still unread at the end. This and the exit status must come before StopWorker,
  // which sets worker_ to null.
  ReadWorker();
  const bool normal = worker_->exitStatus() == QProcess::NormalExit && worker_->exitCode() == 0;
  StopWorker();
  auto result = std::make_unique<StudyResult>();
  std::string message;
  StudyOutcome outcome =
      ReadStudyReply(workerConfig_, workerCamera_, workerReply_.toStdString(), *result, message);
  if (!normal) {
    // Killed from outside, crashed, or refused its request: whatever it wrote is not trusted.
    outcome = StudyOutcome::kCalibrationFailed;
    message = "the study's calibration process ended without a result";
  }
  Finished(outcome, std::move(result), message);
}

void StudyWindow::WorkerFailedToStart() {
  if (worker_ == nullptr) return;
  // Copied before StopWorker lets go of the process that holds the text.
  const std::string why = worker_->errorString().toStdString();
  StopWorker();
  Finished(StudyOutcome::kCalibrationFailed, nullptr,
           "the study's calibration process could not start: " + why);
}

// result may be null unless outcome is kDone, since the other outcomes return before touching it.
// They also leave the previous result_ in place, so SetRunning(false) enables Use Estimate again
// if there was one.
void StudyWindow::Finished(StudyOutcome outcome, std::unique_ptr<StudyResult> result,
                           const std::string& message) {
  SetRunning(false);
  if (outcome != StudyOutcome::kDone) {
    summary_->setText(QString::fromStdString(message));
    if (outcome != StudyOutcome::kCancelled && hooks_.warn) {
      hooks_.warn(QStringLiteral("The study failed: ") + QString::fromStdString(message) +
                  QLatin1Char('.'));
    }
    return;
  }
  // Fills the bar even if the last progress line did not reach the final count.
  progress_->setValue(progress_->maximum());
  result_ = std::move(result);
  SetRunning(false);  // again: Use Estimate now has an estimate to give
  ShowResult();
  // Called last, so that a listener finds the new result already stored and displayed.
  if (hooks_.resultChanged) hooks_.resultChanged();
}

// Needs a non-null result_. The rows follow the true camera's lens model, while the estimate's
// values are read with the lens the calibration returned; both are indexed by the same parameter
// number.
void StudyWindow::ShowResult() {
  const StudyResult& r = *result_;
  const LensModel& model = r.truthLens;
  const int n = StudyParameterCount(model);
  const StudyValues truth = StudyParameterValues(r.truth, model);
  const StudyValues estimate =
      StudyParameterValues(r.calibration.estimate, r.calibration.estimateLens);
  table_->setRowCount(n);
  QStringList rows;
  for (int i = 0; i < n; ++i) rows << QString::fromUtf8(StudyParameterName(model, i));
  table_->setVerticalHeaderLabels(rows);
  // The columns of standard deviations, which the calibration may not give.
  const auto isStdColumn = [](int c) { return c == 3 || c == 4 || c == 5 || c == 8 || c == 9; };
  for (int i = 0; i < n; ++i) {
    // With a truth of 800, an estimate of 800.5 and a corrected standard deviation of 0.25, the
    // error is 0.5 and the "error / std" cell shows 2.
    const double error = estimate[i] - truth[i];
    const TrialFigures& t = r.trials[i];
    const double cells[kColumnCount] = {truth[i],
                                        estimate[i],
                                        error,
                                        r.calibration.stdOpenCv[i],
                                        r.calibration.stdCorrected[i],
                                        error / r.calibration.stdCorrected[i],
                                        t.mean,
                                        t.std,
                                        t.meanStdOpenCv,
                                        t.meanStdCorrected};
    // Without standard deviations from the calibration, the columns built on them read "n/a", the
    // ratio included. The mean and spread over the trials are still shown.
    for (int c = 0; c < kColumnCount; ++c) {
      const QString text =
          !r.calibration.stdGiven && isStdColumn(c) ? QStringLiteral("n/a") : Number(cells[c]);
      // The table owns its items and deletes the one this replaces, so repeated results do not
      // pile up.
      table_->setItem(i, c, new QTableWidgetItem(text));
    }
  }
  QString views;
  for (std::size_t i = 0; i < r.calibration.perViewErrors.size(); ++i) {
    views += (i > 0 ? QStringLiteral(", ") : QString()) +
             QString::number(r.calibration.perViewErrors[i], 'f', 3);
  }
  // The lone "%" after the coverage figure is not a place marker, as no digit follows it. A
  // coverage of 0.42 is shown as 42 %.
  QString text = QStringLiteral("RMS %1 px (views: %2)\ncoverage %3 % of a 10 x 10 grid\n")
                     .arg(Number(r.calibration.rms), views, Number(100.0 * r.coverage));
  text += QStringLiteral("lens error: largest %1 px, mean %2 px, at the corners %3 px")
              .arg(Number(r.lens.max), Number(r.lens.mean), Number(r.lens.cornerMax));
  if (r.lens.folds) {
    text += QStringLiteral(
        " (the lens folds inside the image: the corners are the last pixels "
        "with a ray on the way to the principal point)");
  }
  if (model.id != LensModelId::kBrown4) {
    text += QStringLiteral("\nlens model %1, calibrated with %2 (%3)")
                .arg(QString::fromUtf8(LensModelInfoOf(model.id).name),
                     QString::fromUtf8(StudyCalibrationFunction(model)),
                     QString::fromStdString(StudyCalibrationFlags(model)));
  }
  if (r.droppedViews > 0) {
    text += QStringLiteral(
                "\n%1 drawn views dropped: a corner fell outside the image or the "
                "lens's domain")
                .arg(r.droppedViews);
  }
  if (!r.calibrationNote.empty())
    text += QLatin1Char('\n') + QString::fromStdString(r.calibrationNote);
  if (r.calibration.stdGiven) {
    // stdCorrection is the factor that shrinks the figures, so the text gives its inverse: 0.5
    // would be shown as too large by 2.
    text += QStringLiteral(
                "\nOpenCV 4.6's standard deviations are too large by %1 (issue #19803); "
                "\"std correct\" divides them by it.")
                .arg(Number(1.0 / r.stdCorrection));
  } else {
    text += QStringLiteral("\n%1 gives no standard deviations in OpenCV 4.6 (n/a).")
                .arg(QString::fromUtf8(StudyCalibrationFunction(model)));
  }
  summary_->setText(text);
  if (r.fitFailure.empty()) {
    fitWarning_->hide();
  } else {
    QString warning = QString::fromStdString(r.fitFailure);
    // Indexing the first character is valid because this branch has a non-empty message.
    warning[0] = warning[0].toUpper();
    fitWarning_->setText(warning + QLatin1Char('.'));
    fitWarning_->show();
  }
  // One buffer serves both pictures, which works because PixmapOf copies the first before the
  // second is drawn.
  cv::Mat picture(kStudyPictureHeight, kStudyPictureWidth, CV_8UC3);
  DrawCoverage(r, picture);
  coverage_->setPixmap(PixmapOf(picture));
  DrawLensErrorMap(r, picture);
  lens_->setPixmap(PixmapOf(picture));
}

// Hands over the estimated intrinsics together with the estimated lens, not the true one. Without
// a result, during a run or without a hook it does nothing.
void StudyWindow::UseEstimate() {
  if (result_ != nullptr && !running_ && hooks_.useEstimate) {
    hooks_.useEstimate(
        StudyCamera(result_->calibration.estimate, result_->calibration.estimateLens));
  }
}

// A running study ends with the window, but result_ is kept for the next opening. Qt hides the
// window only after this handler, so isVisible() is still true here; closing_ is set before the
// hook so that a listener can already see the window as closing.
void StudyWindow::closeEvent(QCloseEvent* event) {
  Cancel();
  QWidget::closeEvent(event);
  closing_ = true;
  if (hooks_.resultChanged) hooks_.resultChanged();
}

void StudyWindow::showEvent(QShowEvent* event) {
  // Undoes the mark left by closeEvent, as the same window object is shown again after being
  // closed.
  closing_ = false;
  QWidget::showEvent(event);
}
