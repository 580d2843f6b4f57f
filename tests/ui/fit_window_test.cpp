// The window "Fit Lens Model": opened by the Lens Model window's "Fit Lens Model..." and by key F
// in the window "lens"; "Fit" runs on a thread of its own ("Fit" disabled, "fitting..." in the
// label meanwhile) and its answer comes through the event queue. A brown4 lens fitted as opencv
// with five terms leaves k3 at 0, and "Use Fit" makes the camera in use that opencv lens with the
// fit's values, bit for bit, as the Lens Model window's Apply would; a fisheye fitted as itself
// gives its own parameters back; a fit that succeeds shows its error map in the window "lens",
// opened for it. A region angle that is not a number in (0, 180], a fit the solver refuses (no
// grid pixel in the region), a fit whose camera changed while it ran and "Use Fit" after the
// camera changed each say so in one line in the label, and nothing changes. The dialog may be
// destroyed while a fit runs.
// Tolerance 1e-9 for fitted values, as the fit's own tests: an exact fit stops at the solver's
// rounding.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>

#include "geometry/lens_projection.h"
#include "settings/settings_file.h"
#include "ui/control_ids.h"
#include "ui/fit_window.h"
#include "ui/lens_model_window.h"
#include "ui/lens_window.h"
#include "ui_test_support.h"

namespace {

// A barrel lens (brown4), 640 x 480.
constexpr const char* kSettings =
    "0\n0.5\n0.5\n0.5\n0\n-10\n300\n300\n320\n240\n-0.3\n0.08\n0.001\n0\n640\n480\n";

class FitWindowTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  FitLensWindow& Fit() const { return dlg_->FitLens(); }
  // Starts the fit and waits for its answer (a minute at most, on a loaded machine).
  void RunFit() {
    ClickButton(Fit().FitButton());
    EXPECT_TRUE(Fit().Fitting());
    EXPECT_FALSE(Fit().FitButton()->isEnabled());
    EXPECT_FALSE(Fit().UseButton()->isEnabled());
    EXPECT_EQ(Fit().Figures()->text(), QStringLiteral("fitting..."));
    QTRY_VERIFY_WITH_TIMEOUT(!Fit().Fitting(), 60000);
    EXPECT_TRUE(Fit().FitButton()->isEnabled());
  }
};

TEST_F(FitWindowTest, ABrownLensAsOpenCvFiveTermsAndUseFit) {
  dir_.Write("settings.cfg", kSettings);
  Open();
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("Fit Lens Model")), nullptr);
  dlg_->OpenLensModel();
  ClickButton(dlg_->LensModels().FitButton());
  ASSERT_NE(VisibleWindowTitled(QStringLiteral("Fit Lens Model")), nullptr);
  EXPECT_FALSE(Fit().UseButton()->isEnabled());
  ASSERT_TRUE(Fit().SelectModel(LensModelId::kOpenCV, 5));
  EXPECT_EQ(Fit().ModelBox()->currentText(), QStringLiteral("opencv (5 terms)"));
  ASSERT_FALSE(dlg_->LensOpen());
  const CameraModel source = State().m_camera;

  RunFit();
  ASSERT_TRUE(Fit().HasFit()) << Fit().Figures()->text().toStdString();
  const CameraModel fitted = Fit().LastFit().camera;
  ASSERT_EQ(fitted.lens.id, LensModelId::kOpenCV);
  ASSERT_EQ(fitted.lens.count, 5);
  EXPECT_NEAR(fitted.lens.params[4], 0.0, 1e-9);
  EXPECT_NEAR(fitted.lens.params[0], -0.3, 1e-9);
  EXPECT_NEAR(fitted.lens.params[1], 0.08, 1e-9);
  EXPECT_NEAR(fitted.fx, 300.0, 1e-9);
  EXPECT_TRUE(Fit().Figures()->text().startsWith(QStringLiteral("rms 0 px, largest 0 px")))
      << Fit().Figures()->text().toStdString();
  EXPECT_TRUE(Fit().UseButton()->isEnabled());
  // The camera in use is still the source; the lens window opened with the fit's map.
  EXPECT_TRUE(SameCameraLens(State().m_camera, source));
  ASSERT_TRUE(dlg_->LensOpen());
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kFit);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kMap);

  // Use Fit: the camera in use is the fitted one, bit for bit, the boxes show it; the map stays.
  ClickButton(Fit().UseButton());
  const CameraModel& now = State().m_camera;
  EXPECT_EQ(now.lens.id, LensModelId::kOpenCV);
  EXPECT_TRUE(SameCameraLens(now, fitted));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(now.lens.params[i], fitted.lens.params[i]) << i;
  EXPECT_EQ(State().m_fx, fitted.fx);
  EXPECT_EQ(State().m_cy, fitted.cy);
  EXPECT_EQ(State().m_k1, fitted.lens.params[0]);
  EXPECT_NEAR(EditBox(kIdcK1)->text().toDouble(), State().m_k1, 1e-9);
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kFit);
  // The Lens Model window follows the camera: opencv with five values.
  EXPECT_EQ(dlg_->LensModels().SelectedModel(), LensModelId::kOpenCV);
  EXPECT_EQ(dlg_->LensModels().ShownCount(), 5);
}

TEST_F(FitWindowTest, AFisheyeAsItselfGivesItsParametersBack) {
  ViewerState fisheye;
  const double truth[4] = {0.05, -0.01, 0.002, -0.0005};
  ApplyLensModel(fisheye, LensModelId::kFisheye, 4, truth);
  ASSERT_TRUE(SaveSettings(fisheye));
  Open();
  ASSERT_EQ(State().m_camera.lens.id, LensModelId::kFisheye);
  dlg_->ToggleLens();
  ASSERT_TRUE(dlg_->LensOpen());
  // Key F in the lens window opens the fit window.
  QWidget* lens = dlg_->Lens().Window();
  ASSERT_NE(lens, nullptr);
  QTest::keyClick(lens->focusWidget() != nullptr ? lens->focusWidget() : lens, Qt::Key_F);
  ASSERT_NE(VisibleWindowTitled(QStringLiteral("Fit Lens Model")), nullptr);
  ASSERT_TRUE(Fit().SelectModel(LensModelId::kFisheye, 4));
  EXPECT_EQ(Fit().ModelBox()->currentText(), QStringLiteral("fisheye"));

  RunFit();
  ASSERT_TRUE(Fit().HasFit()) << Fit().Figures()->text().toStdString();
  const CameraModel& fitted = Fit().LastFit().camera;
  ASSERT_EQ(fitted.lens.id, LensModelId::kFisheye);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fitted.lens.params[i], truth[i], 1e-9) << i;
  EXPECT_NEAR(fitted.fx, State().m_camera.fx, 1e-9);
  EXPECT_NEAR(fitted.cy, State().m_camera.cy, 1e-9);
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kFit);
}

TEST_F(FitWindowTest, WhatCannotBeFittedIsSaidInTheLabelAndChangesNothing) {
  dir_.Write("settings.cfg", kSettings);
  Open();
  dlg_->OpenFitLens();
  ASSERT_NE(VisibleWindowTitled(QStringLiteral("Fit Lens Model")), nullptr);
  struct Case {
    const char* name;
    const char* angle;
  };
  const Case cases[] = {
      {"not a number", "abc"}, {"zero", "0"},       {"negative", "-5"}, {"above 180", "180.5"},
      {"nan", "nan"},          {"trailing", "30x"}, {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit().AngleButton()->setChecked(true);
    TypeInto(Fit().AngleBox(), QString::fromUtf8(c.angle));
    ClickButton(Fit().FitButton());
    EXPECT_FALSE(Fit().Fitting());
    const QString text = Fit().Figures()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("the region needs degrees above 0 and at most 180")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_FALSE(Fit().UseButton()->isEnabled());
  }
  EXPECT_FALSE(Fit().HasFit());
  EXPECT_FALSE(dlg_->LensOpen());

  // A camera changed while the fit runs: its answer is not taken.
  Fit().WholeImageButton()->setChecked(true);
  Fit().Fit();
  ASSERT_TRUE(Fit().Fitting());
  const double lens[4] = {-0.2, 0.05, 0.0, 0.0};
  dlg_->ApplyLens(LensModelId::kBrown4, 4, lens);
  QTRY_VERIFY_WITH_TIMEOUT(!Fit().Fitting(), 60000);
  EXPECT_TRUE(
      Fit().Figures()->text().startsWith(QStringLiteral("the camera changed during the fit")))
      << Fit().Figures()->text().toStdString();
  EXPECT_FALSE(Fit().HasFit());
  EXPECT_FALSE(Fit().UseButton()->isEnabled());
  EXPECT_FALSE(dlg_->LensOpen());
  EXPECT_EQ(State().m_camera.k1, -0.2);

  // A fit of a camera changed since is not used.
  RunFit();
  ASSERT_TRUE(Fit().HasFit()) << Fit().Figures()->text().toStdString();
  const double other[4] = {-0.1, 0.0, 0.0, 0.0};
  dlg_->ApplyLens(LensModelId::kBrown4, 4, other);
  const CameraModel changed = State().m_camera;
  ClickButton(Fit().UseButton());
  EXPECT_TRUE(SameCameraLens(State().m_camera, changed));
  EXPECT_TRUE(
      Fit().Figures()->text().startsWith(QStringLiteral("the camera changed since the fit")))
      << Fit().Figures()->text().toStdString();
  EXPECT_FALSE(Fit().UseButton()->isEnabled());
}

TEST_F(FitWindowTest, ARefusedFitIsItsMessage) {
  // The principal point far outside the image: no grid pixel lies within 10 degrees of the axis.
  dir_.Write("settings.cfg",
             "0\n0.5\n0.5\n0.5\n0\n-10\n300\n300\n2000\n240\n-0.3\n0.08\n0.001\n0\n640\n480\n");
  Open();
  dlg_->OpenFitLens();
  const CameraModel before = State().m_camera;
  Fit().AngleButton()->setChecked(true);
  TypeInto(Fit().AngleBox(), QStringLiteral("10"));
  RunFit();
  EXPECT_FALSE(Fit().HasFit());
  EXPECT_FALSE(Fit().UseButton()->isEnabled());
  const QString text = Fit().Figures()->text();
  EXPECT_FALSE(text.isEmpty());
  EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << text.toStdString();
  EXPECT_TRUE(text.at(0).isLower()) << text.toStdString();
  EXPECT_TRUE(SameCameraLens(State().m_camera, before));
  EXPECT_FALSE(dlg_->LensOpen());
}

// The program ends while a fit runs: the window waits for its thread, and the answer it posted
// goes with the window (the sanitizer build would see a use after free).
TEST_F(FitWindowTest, TheProgramEndsDuringAFit) {
  dir_.Write("settings.cfg", kSettings);
  Open();
  dlg_->OpenFitLens();
  ASSERT_TRUE(Fit().SelectModel(LensModelId::kOmni, 5));
  Fit().Fit();
  ASSERT_TRUE(Fit().Fitting());
  dlg_.reset();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

}  // namespace
