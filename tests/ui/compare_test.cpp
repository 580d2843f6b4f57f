// "Compare with Camera..." and its two companions in the dialog's context menu. A camera file the
// program wrote of the camera in use (OpenCV YAML and COLMAP's cameras.txt, a brown4 and a
// fisheye lens) compares as the same camera: the window "lens", opened for it, shows the
// comparison map with rms 0. A file of several cameras compares with the one chosen. "Compare
// After Rotation Fit" recomputes the comparison shown at once with the turn taken out; "Stop
// Comparing" is enabled only while the window compares and returns it to the lens. A file that
// cannot be read is one message box captioned "Quorvista", and the lens window stays as it was.
// Tolerance 1e-8 px for "the same camera" (the figures then say 0): a pixel's ray is found by
// iteration, which leaves about 1e-10 px; the files hold every value to 17 digits.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <string>

#include "lens/lens_picture.h"
#include "settings/settings_file.h"
#include "support/image_support.h"
#include "ui/lens_window.h"
#include "ui_test_support.h"

namespace {

// A barrel lens (brown4), 640 x 480.
constexpr const char* kSettings =
    "0\n0.5\n0.5\n0.5\n0\n-10\n300\n300\n320\n240\n-0.3\n0.08\n0.001\n0\n640\n480\n";

class CompareTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  QAction* MenuEntry(QMenu& menu, const QString& text) const {
    dlg_->FillContextMenu(menu);
    for (QAction* action : menu.actions()) {
      if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
  }
  bool StopEnabled() const {
    QMenu menu;
    QAction* stop = MenuEntry(menu, QStringLiteral("Sto&p Comparing"));
    return stop != nullptr && stop->isEnabled();
  }
  void ExpectTheSameCamera() {
    ASSERT_TRUE(dlg_->LensOpen());
    ASSERT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kComparison);
    EXPECT_EQ(dlg_->Lens().View(), LensView::kMap);
    EXPECT_LE(dlg_->Lens().Comparison().rms, 1e-8);
    EXPECT_LE(dlg_->Lens().Comparison().max, 1e-8);
    EXPECT_EQ(dlg_->Lens().Comparison().misses, 0);
    EXPECT_TRUE(dlg_->Lens().Comparison().sameSize);
    ASSERT_FALSE(dlg_->Lens().ShownMap().figures.empty());
    EXPECT_EQ(dlg_->Lens().ShownMap().figures[0].rfind("rms 0 px", 0), 0u)
        << dlg_->Lens().ShownMap().figures[0];
  }
};

TEST_F(CompareTest, AFileOfTheCameraInUseIsTheSameCamera) {
  struct Case {
    const char* name;
    bool fisheye;
    const char* file;
  };
  const Case cases[] = {{"brown4, OpenCV YAML", false, "me.yml"},
                        {"brown4, COLMAP", false, "cameras.txt"},
                        {"fisheye, OpenCV YAML", true, "me.yml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fisheye) {
      ViewerState fisheye;
      const double lens[4] = {0.05, -0.01, 0.002, -0.0005};
      ApplyLensModel(fisheye, LensModelId::kFisheye, 4, lens);
      ASSERT_TRUE(SaveSettings(fisheye));
    } else {
      dir_.Write("settings.cfg", kSettings);
    }
    Open();
    EXPECT_FALSE(StopEnabled());
    dlg_->SaveCamera(QString::fromUtf8(c.file));
    ASSERT_FALSE(dlg_->LensOpen());
    {
      ModalAnswerer answerer;
      dlg_->CompareWithCamera(QString::fromUtf8(c.file));
      EXPECT_TRUE(answerer.Boxes().empty());
    }
    ExpectTheSameCamera();
    EXPECT_TRUE(StopEnabled());
  }
}

TEST_F(CompareTest, TheMenuTurnsTheRotationFitAndStops) {
  dir_.Write("settings.cfg", kSettings);
  // Two cameras: the first another lens, the second the camera in use (COLMAP's centre is
  // cx + 0.5).
  dir_.Write("cameras.txt",
             "1 OPENCV 640 480 300 300 320.5 240.5 -0.2 0.05 0 0\n"
             "2 OPENCV 640 480 300 300 320.5 240.5 -0.3 0.08 0.001 0\n");
  Open();
  dlg_->CompareWithCamera(QStringLiteral("cameras.txt"), QStringLiteral("2"));
  ExpectTheSameCamera();
  dlg_->CompareWithCamera(QStringLiteral("cameras.txt"), QStringLiteral("1"));
  ASSERT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kComparison);
  const double plain = dlg_->Lens().Comparison().rms;
  EXPECT_GT(plain, 1.0);
  EXPECT_EQ(dlg_->Lens().Comparison().rotationDeg, 0.0);

  // The rotation fit: recomputed at once, the turn named in the figures; off again, as before.
  {
    QMenu menu;
    QAction* rotation = MenuEntry(menu, QStringLiteral("Compare After &Rotation Fit"));
    ASSERT_NE(rotation, nullptr);
    ASSERT_TRUE(rotation->isCheckable());
    EXPECT_FALSE(rotation->isChecked());
    rotation->trigger();
  }
  EXPECT_TRUE(dlg_->Lens().ComparisonRotation());
  EXPECT_LT(dlg_->Lens().Comparison().rms, plain);  // the turn explains part of it
  bool named = false;
  for (const std::string& line : dlg_->Lens().ShownMap().figures) {
    named = named || line.find("a turn of") != std::string::npos;
  }
  EXPECT_TRUE(named);
  {
    QMenu menu;
    QAction* rotation = MenuEntry(menu, QStringLiteral("Compare After &Rotation Fit"));
    ASSERT_NE(rotation, nullptr);
    EXPECT_TRUE(rotation->isChecked());
    rotation->trigger();
  }
  EXPECT_FALSE(dlg_->Lens().ComparisonRotation());
  EXPECT_EQ(dlg_->Lens().Comparison().rms, plain);

  // Stop Comparing: the lens again.
  {
    QMenu menu;
    QAction* stop = MenuEntry(menu, QStringLiteral("Sto&p Comparing"));
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isEnabled());
    stop->trigger();
  }
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kNone);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kShift);
  EXPECT_FALSE(StopEnabled());
  LensPictureInput input = LensInputOf(State(), false);
  input.keyHint = true;
  cv::Mat lens;
  ASSERT_TRUE(DrawLens(input, DefaultLensSize(640, 480), lens));
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), lens));
}

TEST_F(CompareTest, AFileThatCannotBeReadChangesNothing) {
  dir_.Write("settings.cfg", kSettings);
  dir_.Write("bad.yml", "%YAML:1.0\ncamera_matrix: [1, 2\n");
  Open();
  // Closed: it stays closed.
  {
    ModalAnswerer answerer;
    dlg_->CompareWithCamera(QStringLiteral("bad.yml"));
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].title, QStringLiteral("Quorvista"));
    EXPECT_TRUE(
        answerer.Boxes()[0].text.startsWith(QStringLiteral("The calibration file 'bad.yml'")))
        << answerer.Boxes()[0].text.toStdString();
    EXPECT_FALSE(answerer.Boxes()[0].text.contains(QLatin1Char('\n')));
  }
  EXPECT_FALSE(dlg_->LensOpen());
  // Open on the lens, and comparing: each stays as it was, picture and all.
  dlg_->ToggleLens();
  for (const bool comparing : {false, true}) {
    SCOPED_TRACE(comparing ? "comparing" : "the lens");
    if (comparing) dlg_->Lens().ShowComparison(State().m_camera, 640, 480, "me", false);
    const LensWindow::MapKind map = dlg_->Lens().Map();
    const long draws = dlg_->Lens().Draws();
    const cv::Mat before = dlg_->Lens().Picture().clone();
    for (const char* file : {"bad.yml", "missing.yml"}) {
      ModalAnswerer answerer;
      dlg_->CompareWithCamera(QString::fromUtf8(file));
      EXPECT_EQ(answerer.Boxes().size(), 1u) << file;
    }
    EXPECT_EQ(dlg_->Lens().Map(), map);
    EXPECT_EQ(dlg_->Lens().Draws(), draws);
    EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), before));
  }
}

}  // namespace
