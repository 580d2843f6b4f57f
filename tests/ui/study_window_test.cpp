// The window "Calibration Study", offscreen.
//
// F5 (and its menu entry) opens and closes it. "Run" studies the camera in use on a thread of its
// own: while it works the dialog keeps walking the camera with the keys, and when it is done the
// table holds the same figures as RunStudy on the same inputs (the study is deterministic), the
// two pictures are drawn, and the overview shows exactly DrawOverview with the study's board
// outlines (and without them once the window is closed). "Use Estimate" puts the estimate into
// the boxes and the camera as "Apply" would. "Cancel", closing the window and Escape stop a long
// study within a second, even inside one calibration that would run for a minute, and its process
// is gone (no core left busy). A fit that did not converge to the truth is said above the table. A
// bad input is reported in one message box without starting anything, and so is a lens model
// OpenCV cannot calibrate. A fisheye's study shows its model's rows, "n/a" for the standard
// deviations cv::fisheye::calibrate does not give, and "Use Estimate" applies it with its model.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iostream>
#include <opencv2/core.hpp>

#include "render/overview.h"
#include "settings/settings_file.h"
#include "study/study.h"
#include "study/study_pictures.h"
#include "support/image_support.h"
#include "ui/control_ids.h"
#include "ui/overview_window.h"
#include "ui/study_window.h"
#include "ui_test_support.h"

namespace {

class StudyWindowTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  // Small inputs, so that a study takes a moment.
  void SmallStudy(int trials) {
    StudyWindow& w = dlg_->Study();
    TypeInto(w.ViewsBox(), QStringLiteral("5"));
    TypeInto(w.BoardBox(), QStringLiteral("5x4"));
    TypeInto(w.NoiseBox(), QStringLiteral("0.3"));
    TypeInto(w.SeedBox(), QStringLiteral("3"));
    TypeInto(w.TrialsBox(), QString::number(trials));
  }
  StudyConfig SmallConfig(int trials) const {
    StudyConfig config;
    config.views = 5;
    config.boardWidth = 5;
    config.boardHeight = 4;
    config.noise = 0.3;
    config.seed = 3;
    config.trials = trials;
    return config;
  }
  bool WaitDone(int ms = 60000) {
    return QTest::qWaitFor([this] { return !dlg_->Study().Running(); }, ms);
  }
};

TEST_F(StudyWindowTest, RunShowsTheFiguresPicturesAndBoards) {
  Open();
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F5);
  ASSERT_TRUE(dlg_->StudyShown());
  StudyWindow& w = dlg_->Study();
  EXPECT_NE(VisibleWindowTitled(QStringLiteral("Calibration Study")), nullptr);
  EXPECT_FALSE(w.UseEstimateButton()->isEnabled());
  dlg_->ToggleOverview();
  SmallStudy(3);

  ClickButton(w.RunButton());
  EXPECT_TRUE(w.Running());
  EXPECT_FALSE(w.RunButton()->isEnabled());
  EXPECT_TRUE(w.CancelButton()->isEnabled());
  ASSERT_TRUE(WaitDone());
  ASSERT_NE(w.Result(), nullptr) << w.Summary()->text().toStdString();
  EXPECT_EQ(w.Progress()->value(), 3);
  EXPECT_TRUE(w.UseEstimateButton()->isEnabled());

  // The same study run here: the window shows its figures.
  StudyResult expected;
  std::string message;
  ASSERT_EQ(RunStudy(SmallConfig(3), CurrentIntrinsics(State()), expected, message),
            StudyOutcome::kDone);
  EXPECT_EQ(w.Result()->calibration.estimate.fx, expected.calibration.estimate.fx);
  EXPECT_EQ(w.Table()->item(0, 1)->text(),
            QString::number(expected.calibration.estimate.fx, 'g', 6));
  EXPECT_EQ(w.Table()->item(4, 7)->text(), QString::number(expected.trials[4].std, 'g', 6));
  EXPECT_TRUE(w.Summary()->text().contains(QStringLiteral("RMS")));
  EXPECT_FALSE(w.CoveragePicture()->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_FALSE(w.LensPicture()->pixmap(Qt::ReturnByValue).isNull());

  // The overview draws the boards while the window is open, and not after.
  const std::vector<OverviewOutline> outlines = StudyOutlines(expected, State().m_camera);
  cv::Mat withBoards(kOverviewHeight, kOverviewWidth, CV_8UC3);
  OverviewScratch scratch;
  DrawOverview(State(), dlg_->Overview().CurrentObserver(), withBoards, scratch, &outlines);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), withBoards));
  cv::Mat without(kOverviewHeight, kOverviewWidth, CV_8UC3);
  DrawOverview(State(), dlg_->Overview().CurrentObserver(), without);
  EXPECT_FALSE(qvtest::SameImage(withBoards, without));

  // A key walks the camera; the boards follow it.
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_Up);
  const std::vector<OverviewOutline> moved = StudyOutlines(expected, State().m_camera);
  DrawOverview(State(), dlg_->Overview().CurrentObserver(), withBoards, scratch, &moved);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), withBoards));

  // "Use Estimate": the boxes and the camera take the estimate, as after "Apply".
  ClickButton(w.UseEstimateButton());
  EXPECT_EQ(State().m_fx, expected.calibration.estimate.fx);
  EXPECT_EQ(State().m_k1, expected.calibration.estimate.k1);
  EXPECT_EQ(State().m_camera.fx, expected.calibration.estimate.fx);
  EXPECT_EQ(State().m_camera.p2, expected.calibration.estimate.p2);

  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F5);
  EXPECT_FALSE(dlg_->StudyShown());
  DrawOverview(State(), dlg_->Overview().CurrentObserver(), without);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), without));
}

TEST_F(StudyWindowTest, KeysWalkWhileItRunsAndCancelStops) {
  Open();
  dlg_->ToggleStudy();
  StudyWindow& w = dlg_->Study();
  // A long study: many trials of the full board.
  TypeInto(w.TrialsBox(), QStringLiteral("2000"));
  ClickButton(w.RunButton());
  ASSERT_TRUE(w.Running());
  const double y = State().m_camY;
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_Up);
  EXPECT_EQ(State().m_camY, y + 0.05);
  QTest::keyClick(w.ViewsBox(), Qt::Key_Down);  // in the study window too
  EXPECT_EQ(State().m_camY, y + 0.05 - 0.05);
  ClickButton(w.CancelButton());
  ASSERT_TRUE(WaitDone(30000));
  EXPECT_EQ(w.Result(), nullptr);
  EXPECT_TRUE(w.Summary()->text().contains(QStringLiteral("cancelled")));
  EXPECT_LT(w.Progress()->value(), 2000);
  EXPECT_TRUE(w.RunButton()->isEnabled());
}

// Whether the process pid has ended and been reaped.
bool ProcessGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

TEST_F(StudyWindowTest, CancelCloseAndEscapeAnswerWithinASecond) {
  // 50 views of a 30 x 30 board: one calibration of about a minute and a half, with no trial
  // finished before it ends.
  enum Stop { kCancel, kClose, kEscape };
  const struct {
    const char* name;
    Stop stop;
  } cases[] = {{"cancel", kCancel}, {"close", kClose}, {"escape", kEscape}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    dlg_->ToggleStudy();
    StudyWindow& w = dlg_->Study();
    TypeInto(w.ViewsBox(), QStringLiteral("50"));
    TypeInto(w.BoardBox(), QStringLiteral("30x30"));
    ClickButton(w.RunButton());
    ASSERT_TRUE(w.Running());
    const qint64 pid = w.WorkerProcessId();
    ASSERT_GT(pid, 0);
    // Well into the calibration: still running after 1.5 s.
    QTest::qWait(1500);
    ASSERT_TRUE(w.Running());
    ASSERT_FALSE(ProcessGone(pid));

    const auto start = std::chrono::steady_clock::now();
    switch (c.stop) {
      case kCancel:
        ClickButton(w.CancelButton());
        break;
      case kClose:
        w.close();
        break;
      case kEscape:
        QTest::keyClick(EditBox(kIdcCamX), Qt::Key_Escape);  // the dialog's: ends the program
        break;
    }
    // The key after it is served at once too.
    if (c.stop != kEscape) QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F3);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << c.name << " answered in " << seconds << " s\n";
    EXPECT_LT(seconds, 1.0);
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(w.WorkerProcessId(), 0);
    EXPECT_EQ(w.Result(), nullptr);
    EXPECT_TRUE(w.RunButton()->isEnabled());
    if (c.stop == kEscape) {
      EXPECT_FALSE(dlg_->isVisible());
    } else {
      EXPECT_TRUE(w.Summary()->text().contains(QStringLiteral("cancelled")));
      EXPECT_TRUE(dlg_->MatricesShown());
    }
    // The process is killed, not left to finish: it is gone within a few seconds.
    EXPECT_TRUE(QTest::qWaitFor([pid] { return ProcessGone(pid); }, 5000));
  }
}

TEST_F(StudyWindowTest, AProcessKilledFromOutsideIsOneMessage) {
  Open();
  dlg_->ToggleStudy();
  StudyWindow& w = dlg_->Study();
  TypeInto(w.ViewsBox(), QStringLiteral("50"));
  TypeInto(w.BoardBox(), QStringLiteral("30x30"));
  ClickButton(w.RunButton());
  const qint64 pid = w.WorkerProcessId();
  ASSERT_GT(pid, 0);
  QTest::qWait(300);
  ModalAnswerer answerer;
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(WaitDone(10000));
  EXPECT_EQ(w.Result(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&answerer] { return !answerer.Boxes().empty(); }, 5000));
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_TRUE(answerer.Boxes()[0].text.contains(QStringLiteral("ended without a result")))
      << answerer.Boxes()[0].text.toStdString();
  EXPECT_TRUE(w.RunButton()->isEnabled());
}

TEST_F(StudyWindowTest, AFitThatMissedTheTruthIsSaid) {
  Open();
  dlg_->ToggleStudy();
  StudyWindow& w = dlg_->Study();
  SmallStudy(1);
  ClickButton(w.RunButton());
  ASSERT_TRUE(WaitDone());
  ASSERT_NE(w.Result(), nullptr);
  EXPECT_TRUE(w.FitWarning()->isHidden());

  // The start-up camera with a strong lens, no noise: RMS 2.2 px.
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.6"));
  TypeInto(EditBox(kIdcK2), QStringLiteral("0.3"));
  TypeInto(EditBox(kIdcP1), QStringLiteral("0.01"));
  TypeInto(EditBox(kIdcP2), QStringLiteral("0.02"));
  dlg_->OnApply();
  TypeInto(w.ViewsBox(), QStringLiteral("20"));
  TypeInto(w.BoardBox(), QStringLiteral("9x6"));
  TypeInto(w.NoiseBox(), QStringLiteral("0"));
  ClickButton(w.RunButton());
  ASSERT_TRUE(WaitDone());
  ASSERT_NE(w.Result(), nullptr) << w.Summary()->text().toStdString();
  EXPECT_FALSE(w.Result()->fitFailure.empty());
  EXPECT_FALSE(w.FitWarning()->isHidden());
  const QString warning = w.FitWarning()->text();
  EXPECT_TRUE(warning.startsWith(QStringLiteral("The calibration did not converge to the truth")))
      << warning.toStdString();
  EXPECT_TRUE(warning.contains(QStringLiteral("mean nothing")));
}

TEST_F(StudyWindowTest, BadInputIsOneMessageAndNothingRuns) {
  Open();
  dlg_->ToggleStudy();
  StudyWindow& w = dlg_->Study();
  struct Case {
    QLineEdit* box;
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {w.ViewsBox(), "0", "the number of views must be 1 to 200"},
      {w.NoiseBox(), "-1", "the noise must be a finite number of pixels >= 0"},
      {w.BoardBox(), "9by6", "WxH"},
      {w.SquareBox(), "0", "the square must be a finite length > 0"},
      {w.TrialsBox(), "10001", "the number of trials must be 1 to 10000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString old = c.box->text();
    TypeInto(c.box, QString::fromUtf8(c.text));
    ModalAnswerer answerer;
    ClickButton(w.RunButton());
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_TRUE(answerer.Boxes()[0].text.contains(QString::fromUtf8(c.says)))
        << answerer.Boxes()[0].text.toStdString();
    EXPECT_FALSE(w.Running());
    TypeInto(c.box, old);
  }
  QMenu menu;
  dlg_->FillContextMenu(menu);
  bool found = false;
  for (QAction* action : menu.actions()) {
    if (action->text().startsWith(QStringLiteral("Calibration &Study"))) {
      found = true;
      EXPECT_TRUE(action->isChecked());
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(StudyWindowTest, ALensModelWithoutOpenCvCalibrationIsOneMessageAndNothingRuns) {
  // The camera of the settings file has the double sphere lens.
  ViewerState saved;
  const double ds[2] = {-0.2, 0.6};
  ApplyLensModel(saved, LensModelId::kDoubleSphere, 2, ds);
  ASSERT_TRUE(
      SaveSettings(saved, QDir(DirPath()).filePath(QStringLiteral("settings.cfg")).toStdString()));
  Open();
  ASSERT_EQ(State().m_camera.lens.id, LensModelId::kDoubleSphere);
  dlg_->ToggleStudy();
  StudyWindow& w = dlg_->Study();
  ModalAnswerer answerer;
  ClickButton(w.RunButton());
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_EQ(answerer.Boxes()[0].text,
            QStringLiteral("OpenCV has no calibration for the lens model ds."));
  EXPECT_EQ(w.Summary()->text(), QStringLiteral("OpenCV has no calibration for the lens model ds"));
  EXPECT_FALSE(w.Running());
  EXPECT_EQ(w.WorkerProcessId(), 0);
  EXPECT_EQ(w.Result(), nullptr);
}

TEST_F(StudyWindowTest, AFisheyeStudyShowsTheModelsRowsAndNoStandardDeviations) {
  ViewerState saved;
  const double k[4] = {-0.02, 0.004, -0.001, 0.0002};
  ApplyLensModel(saved, LensModelId::kFisheye, 4, k);
  ASSERT_TRUE(
      SaveSettings(saved, QDir(DirPath()).filePath(QStringLiteral("settings.cfg")).toStdString()));
  Open();
  dlg_->ToggleStudy();
  StudyWindow& w = dlg_->Study();
  SmallStudy(1);
  ClickButton(w.RunButton());
  ASSERT_TRUE(WaitDone());
  ASSERT_NE(w.Result(), nullptr) << w.Summary()->text().toStdString();
  QTableWidget* table = w.Table();
  ASSERT_EQ(table->rowCount(), 8);
  EXPECT_EQ(table->verticalHeaderItem(7)->text(), QStringLiteral("k4"));
  EXPECT_EQ(table->item(7, 0)->text(), QStringLiteral("0.0002"));
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("n/a"));
  EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("n/a"));
  EXPECT_TRUE(w.Summary()->text().contains(QStringLiteral("cv::fisheye::calibrate")));
  // The same study as RunStudy on the camera in use.
  StudyResult expected;
  std::string message;
  ASSERT_EQ(RunStudy(SmallConfig(1), StudyCamera(CurrentIntrinsics(State()), State().m_camera.lens),
                     expected, message),
            StudyOutcome::kDone)
      << message;
  EXPECT_EQ(w.Result()->calibration.estimateLens.params[0],
            expected.calibration.estimateLens.params[0]);
  // "Use Estimate" gives the camera the estimate with its model.
  ClickButton(w.UseEstimateButton());
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kFisheye);
  EXPECT_EQ(State().m_camera.lens.params[0], expected.calibration.estimateLens.params[0]);
  EXPECT_EQ(State().m_camera.fx, expected.calibration.estimate.fx);
}

}  // namespace
