// The windows beside the picture and the calibration files of the dialog.
//
// The scene overview: F2 (and its menu entry) opens the window "overview", which shows exactly
// what DrawOverview draws for the dialog's state from the start view; a navigation key pressed in
// it walks the camera, and both pictures follow, while a key that moves nothing changes nothing;
// its close box closes it for good (the menu entry is unticked and a key does not bring it back);
// the mouse turns (drag), zooms (wheel) and resets (double-click) the observer as OrbitObserver
// and ZoomObserver say. The window "Camera Matrices" (F3) shows FormatMatricesText of the camera
// in use and follows every key; a lens that folds inside the image turns its last lines red.
// Calibration files: a good one reaches the boxes, the camera and the picture and leaves the pose;
// one with k3 is loaded with a note; a refused one changes nothing; a saved camera reads back bit
// for bit with cv::FileStorage. These run in the real OpenCV windows of the offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>
#include <opencv2/core.hpp>

#include "calibration/camera_matrices.h"
#include "render/overview.h"
#include "support/image_support.h"
#include "support/state_support.h"
#include "ui/control_ids.h"
#include "ui/image_window.h"
#include "ui/matrices_window.h"
#include "ui/overview_window.h"
#include "ui_test_support.h"

namespace {

class CompanionsTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  // What the overview must show for the dialog's state and this observer.
  cv::Mat ExpectedOverview(const Observer& observer) const {
    cv::Mat image(kOverviewHeight, kOverviewWidth, CV_8UC3);
    DrawOverview(State(), observer, image);
    return image;
  }
  // The checked state of the context menu's entry whose text starts with label.
  bool MenuEntryChecked(const QString& label) const {
    QMenu menu;
    dlg_->FillContextMenu(menu);
    for (QAction* action : menu.actions()) {
      if (action->text().startsWith(label)) return action->isChecked();
    }
    ADD_FAILURE() << "no menu entry " << label.toStdString();
    return false;
  }
  QWidget* OverviewViewport() const {
    QWidget* window = dlg_->Overview().Window();
    if (window == nullptr) return nullptr;
    auto* view = window->findChild<QGraphicsView*>();
    return view != nullptr ? view->viewport() : nullptr;
  }
};

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST_F(CompanionsTest, OverviewOpensFollowsTheCameraAndClosesForGood) {
  Open();
  EXPECT_FALSE(dlg_->OverviewOpen());
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("overview")), nullptr) << "closed at start-up";
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F2);
  ASSERT_TRUE(dlg_->OverviewOpen());
  EXPECT_TRUE(MenuEntryChecked(QStringLiteral("Scene &Overview")));
  QWidget* window = VisibleWindowTitled(QStringLiteral("overview"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), ExpectedOverview(kStartObserver)));

  // A key in the overview walks the camera: both pictures follow.
  const cv::Mat before = dlg_->Overview().Picture().clone();
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QTest::keyClick(target, Qt::Key_Up);
  EXPECT_EQ(State().m_camY, -0.95);
  EXPECT_EQ(shown_.count, 2);
  EXPECT_FALSE(qvtest::SameImage(dlg_->Overview().Picture(), before));
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), ExpectedOverview(kStartObserver)));
  // A key that moves nothing (Alt+Left is no navigation key) changes nothing.
  const cv::Mat after = dlg_->Overview().Picture().clone();
  QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), after));

  // The close box: the entry is unticked and the keys no longer bring the window back.
  window->close();
  EXPECT_FALSE(dlg_->OverviewOpen());
  EXPECT_FALSE(MenuEntryChecked(QStringLiteral("Scene &Overview")));
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_Down);
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("overview")), nullptr);
  // F2 brings it back with the current camera; F2 again closes it.
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F2);
  ASSERT_NE(VisibleWindowTitled(QStringLiteral("overview")), nullptr);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), ExpectedOverview(kStartObserver)));
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F2);
  EXPECT_FALSE(dlg_->OverviewOpen());
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("overview")), nullptr);
}

TEST_F(CompanionsTest, TheMouseTurnsZoomsAndResetsTheObserver) {
  Open();
  dlg_->ToggleOverview();
  QWidget* viewport = OverviewViewport();
  ASSERT_NE(viewport, nullptr);
  const int pictures = shown_.count;

  // A drag in two moves, as the mouse reports it.
  SendMouse(viewport, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseMove, {130, 90}, Qt::NoButton, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseButtonRelease, {150, 120}, Qt::LeftButton, Qt::NoButton);
  Observer expected = OrbitObserver(OrbitObserver(kStartObserver, 30, -10), 20, 30);
  EXPECT_EQ(dlg_->Overview().CurrentObserver().azimuth, expected.azimuth);
  EXPECT_EQ(dlg_->Overview().CurrentObserver().elevation, expected.elevation);
  // A move without the button held turns nothing.
  SendMouse(viewport, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(dlg_->Overview().CurrentObserver().azimuth, expected.azimuth);

  // Two notches towards the scene, one back.
  for (int delta : {120, 120, -120}) {
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPoint(50, 50)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    expected = ZoomObserver(expected, delta / 120.0);
  }
  EXPECT_EQ(dlg_->Overview().CurrentObserver().distance, expected.distance);
  EXPECT_NE(expected.distance, kStartObserver.distance);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), ExpectedOverview(expected)));

  SendMouse(viewport, QEvent::MouseButtonDblClick, {60, 60}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(dlg_->Overview().CurrentObserver().azimuth, kStartObserver.azimuth);
  EXPECT_EQ(dlg_->Overview().CurrentObserver().distance, kStartObserver.distance);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Overview().Picture(), ExpectedOverview(kStartObserver)));
  EXPECT_EQ(shown_.count, pictures) << "the observer does not redraw the main picture";
}

TEST_F(CompanionsTest, MatricesFollowEveryKeyAndShowTheFoldInRed) {
  Open();
  EXPECT_FALSE(dlg_->MatricesShown());
  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F3);
  ASSERT_TRUE(dlg_->MatricesShown());
  EXPECT_TRUE(MenuEntryChecked(QStringLiteral("Camera &Matrices")));
  auto expectedText = [this] {
    return FormatMatricesText(
        ComputeCameraMatrices(State().m_camera, State().m_imageWidth, State().m_imageHeight));
  };
  QPlainTextEdit* text = dlg_->Matrices().Text();
  EXPECT_EQ(text->toPlainText().toStdString(), expectedText());
  EXPECT_TRUE(text->isReadOnly());

  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_Left);
  EXPECT_EQ(State().m_pan, 1.0);
  EXPECT_EQ(text->toPlainText().toStdString(), expectedText());
  // A key pressed in the window itself walks the camera too.
  QTest::keyClick(text, Qt::Key_PageUp);
  EXPECT_EQ(State().m_camZ, 1.55);
  EXPECT_EQ(text->toPlainText().toStdString(), expectedText());

  // k1 = -0.1 folds the default lens inside the image: the last lines say so, in red.
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.1"));
  ClickButton(ButtonOf(kIdcApply));
  const QString shown = text->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("the lens folds back at r = 1.82574")))
      << shown.toStdString();
  QTextBlock last = text->document()->lastBlock();
  if (last.text().isEmpty()) last = last.previous();
  ASSERT_TRUE(last.isValid());
  QTextBlock foldLine = last;
  while (foldLine.isValid() && !foldLine.text().startsWith(QStringLiteral("the lens folds back"))) {
    foldLine = foldLine.previous();
  }
  ASSERT_TRUE(foldLine.isValid()) << shown.toStdString();
  const QColor colour = foldLine.begin().fragment().charFormat().foreground().color();
  EXPECT_GT(colour.red(), 150);
  EXPECT_LT(colour.green(), 60);
  // Each line of the statement, up to the last, is red.
  for (QTextBlock b = foldLine; b.isValid(); b = b.next()) {
    if (b.text().isEmpty()) continue;
    EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), colour)
        << b.text().toStdString();
  }
  EXPECT_NE(foldLine.previous().begin().fragment().charFormat().foreground().color(), colour);
  const QTextBlock first = text->document()->firstBlock();
  EXPECT_NE(first.begin().fragment().charFormat().foreground().color(), colour);

  QTest::keyClick(EditBox(kIdcCamX), Qt::Key_F3);
  EXPECT_FALSE(dlg_->MatricesShown());
  EXPECT_FALSE(MenuEntryChecked(QStringLiteral("Camera &Matrices")));
}

// A calibration file written by cv::FileStorage itself.
void WriteOpenCvCalibration(const std::string& path, cv::Matx33d K, std::vector<double> dist,
                            int width, int height) {
  cv::FileStorage fs(path, cv::FileStorage::WRITE);
  fs << "image_width" << width << "image_height" << height << "camera_matrix" << cv::Mat(K)
     << "distortion_coefficients" << cv::Mat(dist).t();
}

TEST_F(CompanionsTest, LoadingACameraFillsTheBoxesAndKeepsThePose) {
  WriteOpenCvCalibration("good.yml", {410, 0, 399.5, 0, 415, 300.25, 0, 0, 1},
                         {-0.25, 0.0625, 0.001, -0.002}, 800, 600);
  WriteOpenCvCalibration("k3.yml", {410, 0, 399.5, 0, 415, 300.25, 0, 0, 1},
                         {-0.25, 0.0625, 0.001, -0.002, 0.01}, 800, 600);
  WriteOpenCvCalibration("skew.xml", {410, 2, 399.5, 0, 415, 300.25, 0, 0, 1}, {0, 0, 0, 0}, 800,
                         600);
  Open();
  TypeInto(EditBox(kIdcCamX), QStringLiteral("3"));  // typed: taken over as by "Apply", not set
  ModalAnswerer answerer;
  const CameraModel before = State().m_camera;
  dlg_->LoadCamera(QStringLiteral("good.yml"));
  EXPECT_TRUE(answerer.Boxes().empty());
  EXPECT_EQ(EditBox(kIdcFx)->text(), QStringLiteral("410"));
  EXPECT_EQ(EditBox(kIdcCy)->text(), QStringLiteral("300.25"));
  EXPECT_EQ(EditBox(kIdcK2)->text(), QStringLiteral("0.0625"));
  EXPECT_EQ(EditBox(kIdcImageWidth)->text(), QStringLiteral("800"));
  EXPECT_EQ(EditBox(kIdcCamX)->text(), QStringLiteral("3"));
  EXPECT_EQ(State().m_camX, 3.0);
  EXPECT_EQ(State().m_camera.fx, 410.0);
  EXPECT_EQ(State().m_camera.p2, -0.002);
  EXPECT_EQ(State().m_camera.center.x, before.center.x);
  EXPECT_EQ(State().m_camera.R[2][1], before.R[2][1]);
  EXPECT_EQ(shown_.count, 2);
  EXPECT_EQ(shown_.last.cols, 800);
  EXPECT_EQ(shown_.last.rows, 600);

  // Read as the four-term model, a file with k3 is loaded without it, and the note names it.
  dlg_->LoadCamera(QStringLiteral("k3.yml"), QString(), QStringLiteral("brown4"));
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_TRUE(answerer.Boxes()[0].text.contains(QStringLiteral("was loaded without k3")))
      << answerer.Boxes()[0].text.toStdString();
  EXPECT_EQ(answerer.Boxes()[0].title, QStringLiteral("Quorvista"));
  EXPECT_EQ(shown_.count, 3);

  // A refused file changes nothing.
  const std::vector<double> members = qvtest::Stored(State());
  const CameraModel loaded = State().m_camera;
  for (const char* name : {"skew.xml", "missing.yml"}) {
    SCOPED_TRACE(name);
    const std::size_t boxes = answerer.Boxes().size();
    dlg_->LoadCamera(QString::fromLatin1(name));
    ASSERT_EQ(answerer.Boxes().size(), boxes + 1);
    EXPECT_TRUE(answerer.Boxes().back().text.startsWith(
        QStringLiteral("The calibration file '%1' was not loaded").arg(QLatin1String(name))))
        << answerer.Boxes().back().text.toStdString();
    EXPECT_EQ(qvtest::Stored(State()), members);
    EXPECT_EQ(State().m_camera.fx, loaded.fx);
    EXPECT_EQ(State().m_camera.xMax, loaded.xMax);
    EXPECT_EQ(shown_.count, 3);
  }
}

TEST_F(CompanionsTest, SavingACameraReadsBackBitForBit) {
  Open();
  TypeInto(EditBox(kIdcFx), QStringLiteral("300.00000000000006"));
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.1"));
  ClickButton(ButtonOf(kIdcApply));
  ModalAnswerer answerer;
  dlg_->SaveCamera(QStringLiteral("saved.yml"));
  EXPECT_TRUE(answerer.Boxes().empty());
  cv::FileStorage fs("saved.yml", cv::FileStorage::READ);
  ASSERT_TRUE(fs.isOpened());
  cv::Mat K, dist;
  fs["camera_matrix"] >> K;
  fs["distortion_coefficients"] >> dist;
  ASSERT_EQ(K.size(), cv::Size(3, 3));
  ASSERT_EQ(dist.total(), 5u);
  EXPECT_EQ(K.at<double>(0, 0), State().m_camera.fx);
  EXPECT_EQ(K.at<double>(0, 0), 300.00000000000006);
  EXPECT_EQ(dist.at<double>(0), -0.1);
  EXPECT_EQ(dist.at<double>(4), 0.0);
  EXPECT_EQ(static_cast<int>(fs["image_width"]), 640);

  dlg_->SaveCamera(QStringLiteral("no/such/folder/camera.yml"));
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_TRUE(answerer.Boxes()[0].text.startsWith(QStringLiteral("The camera could not be saved")))
      << answerer.Boxes()[0].text.toStdString();
}

}  // namespace
