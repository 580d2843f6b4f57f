// The window "undistorted" of the dialog, in the real OpenCV windows of the offscreen platform:
// closed at start-up; F6 (and its menu entry "Undistorted View", ticked while open) opens it with
// exactly the picture the command line's --undistorted writes for the same camera and balance; [
// and ] step the balance by 0.1 and stop at 0 and 1; it follows Apply; the navigation keys walk
// the camera from it; F6 closes it, and so does its close box. While it is open, the window
// "Camera Matrices" ends with its K' (FormatUndistortedText of UndistortedCamera's view) and
// follows [ and ]; closed, the matrices' text is FormatMatricesText's, character for character.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "calibration/camera_matrices.h"
#include "lensfit/undistorted_camera.h"
#include "support/cli_support.h"
#include "support/image_support.h"
#include "ui/control_ids.h"
#include "ui/matrices_window.h"
#include "ui/undistorted_window.h"
#include "ui_test_support.h"

namespace {

// A barrel lens, so that the undistorted view differs from the picture "image".
constexpr const char* kSettings =
    "0\n0.5\n0.5\n0.5\n0\n-10\n300\n300\n320\n240\n-0.3\n0.08\n0.001\n0\n640\n480\n";

class UndistortedWindowTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  bool MenuEntryChecked() const {
    QMenu menu;
    dlg_->FillContextMenu(menu);
    for (QAction* action : menu.actions()) {
      if (action->text().startsWith(QStringLiteral("Undis&torted View"))) {
        return action->isChecked();
      }
    }
    ADD_FAILURE() << "no menu entry Undistorted View";
    return false;
  }
  void KeyInWindow(Qt::Key key) {
    QWidget* window = dlg_->Undistorted().Window();
    ASSERT_NE(window, nullptr);
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(target, key);
  }
  // What the command line writes for settings file, balance and the camera walked by keys.
  cv::Mat CommandLinePicture(const std::string& settings, const std::string& balance) {
    const qvtest::CliRun run =
        qvtest::RunArgs({"--settings", settings, "--balance", balance, "--undistorted", "cli.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    return cv::imread("cli.png", cv::IMREAD_UNCHANGED);
  }
};

TEST_F(UndistortedWindowTest, ShowsWhatTheCommandLineDrawsAndFollowsBalanceAndCamera) {
  dir_.Write("settings.cfg", kSettings);
  Open();
  EXPECT_FALSE(dlg_->UndistortedOpen());
  EXPECT_FALSE(MenuEntryChecked());
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("undistorted")), nullptr);

  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F6);
  ASSERT_TRUE(dlg_->UndistortedOpen());
  EXPECT_TRUE(MenuEntryChecked());
  ASSERT_NE(VisibleWindowTitled(QStringLiteral("undistorted")), nullptr);
  EXPECT_EQ(dlg_->Undistorted().Balance(), 0.0);
  EXPECT_TRUE(
      qvtest::SameImage(dlg_->Undistorted().Picture(), CommandLinePicture("settings.cfg", "0")));
  // The picture differs from the distorted one: the view really is another camera.
  EXPECT_FALSE(qvtest::SameImage(dlg_->Undistorted().Picture(), shown_.last));

  // [ stops at 0; ] steps by tenths and stops at 1; each step redraws with that balance.
  KeyInWindow(Qt::Key_BracketLeft);
  EXPECT_EQ(dlg_->Undistorted().Balance(), 0.0);
  struct Step {
    Qt::Key key;
    int times;
    double balance;
    const char* text;
  };
  const Step steps[] = {{Qt::Key_BracketRight, 3, 0.3, "0.3"},
                        {Qt::Key_BracketRight, 12, 1.0, "1"},
                        {Qt::Key_BracketLeft, 2, 0.8, "0.8"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    for (int i = 0; i < step.times; ++i) KeyInWindow(step.key);
    EXPECT_EQ(dlg_->Undistorted().Balance(), step.balance);
    EXPECT_TRUE(qvtest::SameImage(dlg_->Undistorted().Picture(),
                                  CommandLinePicture("settings.cfg", step.text)));
  }
  // The shown picture carries the balance line beneath the picture.
  EXPECT_EQ(dlg_->Undistorted().Shown().cols, dlg_->Undistorted().Picture().cols);
  EXPECT_GT(dlg_->Undistorted().Shown().rows, dlg_->Undistorted().Picture().rows);

  // A navigation key in the window walks the camera, and the window follows.
  const double y = State().m_camY;
  KeyInWindow(Qt::Key_Up);
  EXPECT_GT(State().m_camY, y);
  dlg_->OnSaveSettings();
  EXPECT_TRUE(
      qvtest::SameImage(dlg_->Undistorted().Picture(), CommandLinePicture("settings.cfg", "0.8")));

  // Apply with another lens: the window follows.
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.1"));
  ClickButton(ButtonOf(kIdcApply));
  dlg_->OnSaveSettings();
  EXPECT_TRUE(
      qvtest::SameImage(dlg_->Undistorted().Picture(), CommandLinePicture("settings.cfg", "0.8")));

  // F6 closes it; the close box too.
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F6);
  EXPECT_FALSE(dlg_->UndistortedOpen());
  EXPECT_FALSE(MenuEntryChecked());
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("undistorted")), nullptr);
  dlg_->ToggleUndistorted();
  ASSERT_TRUE(dlg_->UndistortedOpen());
  dlg_->Undistorted().Window()->close();
  EXPECT_FALSE(dlg_->UndistortedOpen());
  EXPECT_FALSE(MenuEntryChecked());
}

TEST_F(UndistortedWindowTest, TheMatricesShowKPrimeWhileItIsOpen) {
  dir_.Write("settings.cfg", kSettings);
  Open();
  dlg_->ToggleMatrices();
  ASSERT_TRUE(dlg_->MatricesShown());
  const auto matrices = [this] {
    return FormatMatricesText(
        ComputeCameraMatrices(State().m_camera, State().m_imageWidth, State().m_imageHeight));
  };
  const auto withKPrime = [this, &matrices](double balance) {
    UndistortedView view;
    std::string message;
    EXPECT_TRUE(UndistortedCamera(State().m_camera, State().m_imageWidth, State().m_imageHeight,
                                  balance, 1.0, view, message))
        << message;
    return matrices() + FormatUndistortedText(view.K, balance, 1.0);
  };
  const auto shown = [this] { return dlg_->Matrices().Text()->toPlainText().toStdString(); };
  const std::string closed = shown();
  EXPECT_EQ(closed, matrices());
  EXPECT_EQ(closed.find("K'"), std::string::npos);

  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F6);
  ASSERT_TRUE(dlg_->UndistortedOpen());
  EXPECT_EQ(shown(), withKPrime(0.0));
  EXPECT_NE(shown().find("K' (undistorted view, balance 0, fov scale 1)"), std::string::npos);
  KeyInWindow(Qt::Key_BracketRight);
  KeyInWindow(Qt::Key_BracketRight);
  EXPECT_EQ(shown(), withKPrime(0.2));
  // A key that walks the camera: R, C, t and P follow, K' stays.
  KeyInWindow(Qt::Key_Up);
  EXPECT_EQ(shown(), withKPrime(0.2));
  EXPECT_NE(shown(), closed);
  // Another lens: K' follows.
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.1"));
  ClickButton(ButtonOf(kIdcApply));
  EXPECT_EQ(shown(), withKPrime(0.2));

  // Closed (F6, then its close box after opening it again): the matrices alone.
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F6);
  EXPECT_EQ(shown(), matrices());
  dlg_->ToggleUndistorted();
  EXPECT_EQ(shown(), withKPrime(0.2));
  dlg_->Undistorted().Window()->close();
  EXPECT_EQ(shown(), matrices());
}

}  // namespace
