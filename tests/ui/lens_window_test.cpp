// The window "lens" of the dialog, in the real OpenCV windows of the offscreen platform: closed at
// start-up and nothing of it drawn; F4 (and its menu entry "Lens Distortion", ticked while open)
// opens it with exactly what DrawLens draws for the camera in use at the default size; it follows
// "Apply" and "Load Camera" but draws nothing new for a key that only walks the camera, which it
// passes on to the dialog like the other windows; key D shows the dropped terms of a file with a
// k3 and does nothing without one, and the window (only the window) names that key; "Apply" with
// typed values forgets the file's terms; the close box unticks the entry and keeps it closed; the
// F1 note names F4.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <opencv2/core.hpp>

#include "lens/lens_picture.h"
#include "settings/settings_file.h"
#include "support/image_support.h"
#include "ui/control_ids.h"
#include "ui/lens_window.h"
#include "ui_test_support.h"
#include "viewer/viewer.h"

namespace {

class LensWindowTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  cv::Mat Expected(bool dropped) const {
    return Expected(dropped, DefaultLensView(State().m_camera));
  }
  cv::Mat Expected(bool dropped, LensView view) const {
    cv::Mat picture;
    LensPictureInput input = LensInputOf(State(), dropped);
    input.view = view;
    input.keyHint = true;
    EXPECT_TRUE(
        DrawLens(input, DefaultLensSize(State().m_imageWidth, State().m_imageHeight), picture));
    return picture;
  }
  bool MenuEntryChecked() const {
    QMenu menu;
    dlg_->FillContextMenu(menu);
    for (QAction* action : menu.actions()) {
      if (action->text().startsWith(QStringLiteral("Le&ns Distortion"))) return action->isChecked();
    }
    ADD_FAILURE() << "no menu entry Lens Distortion";
    return false;
  }
  void KeyInLens(int key) {
    QWidget* window = dlg_->Lens().Window();
    ASSERT_NE(window, nullptr);
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
  }
};

void WriteCalibration(const std::string& path, std::vector<double> dist) {
  cv::FileStorage fs(path, cv::FileStorage::WRITE);
  fs << "image_width" << 640 << "image_height" << 480 << "camera_matrix"
     << cv::Mat(cv::Matx33d(420, 0, 320, 0, 420, 240, 0, 0, 1)) << "distortion_coefficients"
     << cv::Mat(dist).t();
}

TEST_F(LensWindowTest, OpensFollowsTheLensAndClosesForGood) {
  Open();
  EXPECT_FALSE(dlg_->LensOpen());
  EXPECT_FALSE(MenuEntryChecked());
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("lens")), nullptr) << "closed at start-up";
  QTest::keyClick(EditBox(kIdcK1), Qt::Key_Up);  // a key while closed computes nothing
  EXPECT_EQ(dlg_->Lens().Draws(), 0);

  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F4);
  ASSERT_TRUE(dlg_->LensOpen());
  EXPECT_TRUE(MenuEntryChecked());
  ASSERT_NE(VisibleWindowTitled(QStringLiteral("lens")), nullptr);
  EXPECT_EQ(dlg_->Lens().Picture().size(), cv::Size(640, 480));
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false)));
  EXPECT_EQ(dlg_->Lens().Draws(), 1);

  // A navigation key in the lens window walks the camera; the lens is the same and not redrawn.
  const int pictures = shown_.count;
  const double y = State().m_camY;
  KeyInLens(Qt::Key_Up);
  EXPECT_GT(State().m_camY, y);
  EXPECT_EQ(shown_.count, pictures + 1);
  EXPECT_EQ(dlg_->Lens().Draws(), 1);
  // D without dropped terms does nothing.
  KeyInLens(Qt::Key_D);
  EXPECT_FALSE(dlg_->Lens().DroppedTermsShown());
  EXPECT_EQ(dlg_->Lens().Draws(), 1);

  // Apply with a folding lens: the picture follows.
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.25"));
  ClickButton(ButtonOf(kIdcApply));
  EXPECT_EQ(State().m_camera.k1, -0.25);
  EXPECT_EQ(dlg_->Lens().Draws(), 2);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false)));

  // The close box unticks the entry; keys and Apply do not bring it back or draw.
  dlg_->Lens().Window()->close();
  EXPECT_FALSE(dlg_->LensOpen());
  EXPECT_FALSE(MenuEntryChecked());
  TypeInto(EditBox(kIdcK1), QStringLiteral("0.1"));
  ClickButton(ButtonOf(kIdcApply));
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_Down);
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("lens")), nullptr);
  EXPECT_EQ(dlg_->Lens().Draws(), 2);
  // F4 brings it back with the camera in use; F4 again closes it.
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F4);
  ASSERT_NE(VisibleWindowTitled(QStringLiteral("lens")), nullptr);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false)));
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F4);
  EXPECT_FALSE(dlg_->LensOpen());
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("lens")), nullptr);
}

TEST_F(LensWindowTest, KeyDShowsTheTermsACalibrationFileLost) {
  WriteCalibration("k3.yml", {-0.28, 0.07, 0.001, -0.0005, 0.02});
  Open();
  dlg_->ToggleLens();
  ASSERT_TRUE(dlg_->LensOpen());
  {
    ModalAnswerer answerer;  // the note on k3
    dlg_->LoadCamera(QStringLiteral("k3.yml"), QString(), QStringLiteral("brown4"));
  }
  ASSERT_EQ(State().m_fileDistortion.size(), 5u);
  EXPECT_EQ(State().m_fileDistortion[4], 0.02);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false)));
  // The window names its key D; the same picture without the hint (a file's) differs.
  cv::Mat withoutHint;
  ASSERT_TRUE(DrawLens(LensInputOf(State(), false),
                       DefaultLensSize(State().m_imageWidth, State().m_imageHeight), withoutHint));
  EXPECT_FALSE(qvtest::SameImage(dlg_->Lens().Picture(), withoutHint));
  KeyInLens(Qt::Key_D);
  EXPECT_TRUE(dlg_->Lens().DroppedTermsShown());
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(true)));
  EXPECT_FALSE(qvtest::SameImage(Expected(true), Expected(false)));
  KeyInLens(Qt::Key_D);
  EXPECT_FALSE(dlg_->Lens().DroppedTermsShown());
  KeyInLens(Qt::Key_D);
  ASSERT_TRUE(dlg_->Lens().DroppedTermsShown());

  // Apply without a change keeps the file's terms; a typed change forgets them.
  ClickButton(ButtonOf(kIdcApply));
  EXPECT_EQ(State().m_fileDistortion.size(), 5u);
  EXPECT_TRUE(dlg_->Lens().DroppedTermsShown());
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.2"));
  ClickButton(ButtonOf(kIdcApply));
  EXPECT_TRUE(State().m_fileDistortion.empty());
  EXPECT_FALSE(dlg_->Lens().DroppedTermsShown());
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false)));
}

TEST_F(LensWindowTest, KeyASwitchesBetweenTheShiftAndTheFieldAngle) {
  Open();
  dlg_->ToggleLens();
  ASSERT_TRUE(dlg_->LensOpen());
  // brown4: the shift first, as it always was; A shows the field angle and A again the shift.
  EXPECT_EQ(dlg_->Lens().View(), LensView::kShift);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false, LensView::kShift)));
  KeyInLens(Qt::Key_A);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kAngle);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false, LensView::kAngle)));
  EXPECT_FALSE(qvtest::SameImage(Expected(false, LensView::kAngle), Expected(false)));
  KeyInLens(Qt::Key_A);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kShift);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false, LensView::kShift)));

  // Another model (from the settings file) opens in the field angle; A shows its shift from the
  // pinhole.
  dlg_.reset();
  ViewerState fisheyeState;
  const double fisheye[4] = {0.0, 0.0, 0.0, 0.0};
  ApplyLensModel(fisheyeState, LensModelId::kFisheye, 4, fisheye);
  ASSERT_TRUE(SaveSettings(fisheyeState));
  Open();
  ASSERT_EQ(State().m_camera.lens.id, LensModelId::kFisheye);
  dlg_->ToggleLens();
  ASSERT_TRUE(dlg_->LensOpen());
  EXPECT_EQ(dlg_->Lens().View(), LensView::kAngle);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false, LensView::kAngle)));
  const long draws = dlg_->Lens().Draws();
  KeyInLens(Qt::Key_A);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kShift);
  EXPECT_EQ(dlg_->Lens().Draws(), draws + 1);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), Expected(false, LensView::kShift)));
}

TEST_F(LensWindowTest, TheKeyNoteNamesF4) {
  Open();
  ModalAnswerer answerer;
  dlg_->ShowKeyHelp();
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_TRUE(answerer.Boxes()[0].text.contains(QStringLiteral("F4\topen or close the lens")))
      << answerer.Boxes()[0].text.toStdString();
}

}  // namespace
