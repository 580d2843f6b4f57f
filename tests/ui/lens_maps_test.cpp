// The lens window's map view and the outline of what undistortion keeps, in the real OpenCV
// windows of the offscreen platform. A fit's error map is exactly what DrawLens draws from the
// map FitMapOf makes (the command line's --lens after --fit-lens), stays while the camera walks
// and goes when the lens changes; a comparison with the camera in use itself has rms 0, and a
// comparison follows the lens in use (the map then is CompareCameras' of the new lens, computed
// here on its own); key A leaves the map view. With the window "undistorted" open the lens views
// are DrawLens with UndistortedCamera's outline: they differ from the closed case only in the heat
// area (the magenta line) and the legend (its words), [ and ] in the undistorted window redraw
// them, and the map view carries no outline.
#include <QTest>
#include <opencv2/core.hpp>
#include <string>

#include "lens/lens_map.h"
#include "lens/lens_picture.h"
#include "lensfit/camera_compare.h"
#include "lensfit/lens_fit.h"
#include "lensfit/undistorted_camera.h"
#include "support/image_support.h"
#include "ui/control_ids.h"
#include "ui/lens_window.h"
#include "ui/undistorted_window.h"
#include "ui_test_support.h"

namespace {

// A barrel lens (brown4), 640 x 480.
constexpr const char* kSettings =
    "0\n0.5\n0.5\n0.5\n0\n-10\n300\n300\n320\n240\n-0.3\n0.08\n0.001\n0\n640\n480\n";

class LensMapsTest : public DialogTest {
 protected:
  void SetUp() override {
    dir_.Write("settings.cfg", kSettings);
    Open();
    dlg_->ToggleLens();
    ASSERT_TRUE(dlg_->LensOpen());
  }
  void TearDown() override { dlg_.reset(); }

  cv::Size Size() const { return DefaultLensSize(State().m_imageWidth, State().m_imageHeight); }
  // The window's picture of the camera in use in view, without a map or an outline.
  cv::Mat LensPicture(LensView view) const {
    LensPictureInput input = LensInputOf(State(), false);
    input.view = view;
    input.keyHint = true;
    cv::Mat picture;
    EXPECT_TRUE(DrawLens(input, Size(), picture));
    return picture;
  }
  // The same with the outline of the undistorted picture at balance.
  cv::Mat KeptPicture(LensView view, double balance) const {
    LensPictureInput input = LensInputOf(State(), false);
    input.view = view;
    input.keyHint = true;
    UndistortedView kept;
    std::string message;
    EXPECT_TRUE(UndistortedCamera(State().m_camera, State().m_imageWidth, State().m_imageHeight,
                                  balance, 1.0, kept, message))
        << message;
    input.keptOutline =
        KeptOutline(State().m_camera, kept, State().m_imageWidth, State().m_imageHeight);
    input.keptText = KeptText(kept);
    cv::Mat picture;
    EXPECT_TRUE(DrawLens(input, Size(), picture));
    return picture;
  }
  // A map drawn as the command line draws it, on camera.
  cv::Mat MapPicture(const CameraModel& camera, const LensMap& map) const {
    LensPictureInput input = LensInputOf(State(), false);
    input.view = LensView::kMap;
    input.keyHint = true;
    input.camera = camera;
    input.map = map;
    cv::Mat picture;
    EXPECT_TRUE(DrawLens(input, Size(), picture));
    return picture;
  }
  void KeyIn(QWidget* window, Qt::Key key) {
    ASSERT_NE(window, nullptr);
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(target, key);
  }
};

TEST_F(LensMapsTest, AFitMapIsDrawnAsDrawLensDrawsItAndGoesWithTheLens) {
  const CameraModel source = State().m_camera;
  FitRequest request;
  request.model = LensModelId::kOpenCV;
  request.count = 5;
  request.limitAngle = true;
  request.maxAngleDeg = 40.0;
  LensFit fit;
  std::string message;
  ASSERT_TRUE(FitLensModel(source, 640, 480, request, fit, message)) << message;
  LensMap map;
  ASSERT_TRUE(FitMapOf(source, fit, request, 640, 480, map));

  ASSERT_TRUE(dlg_->Lens().ShowFitMap(source, fit, request));
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kFit);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kMap);
  const cv::Mat expected = MapPicture(source, map);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), expected));
  EXPECT_FALSE(qvtest::SameImage(expected, LensPicture(LensView::kShift)));

  // Walking keeps the map and draws nothing.
  const long draws = dlg_->Lens().Draws();
  KeyIn(dlg_->Lens().Window(), Qt::Key_Up);
  KeyIn(dlg_->Lens().Window(), Qt::Key_Left);
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kFit);
  EXPECT_EQ(dlg_->Lens().Draws(), draws);

  // Another lens: the map goes, the window shows the model's default view.
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.2"));
  ClickButton(ButtonOf(kIdcApply));
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kNone);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kShift);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), LensPicture(LensView::kShift)));

  // Key A in the map view goes back to the lens and drops the map.
  ASSERT_TRUE(dlg_->Lens().ShowFitMap(State().m_camera, fit, request));
  EXPECT_EQ(dlg_->Lens().View(), LensView::kMap);
  KeyIn(dlg_->Lens().Window(), Qt::Key_A);
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kNone);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kShift);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), LensPicture(LensView::kShift)));
}

TEST_F(LensMapsTest, AComparisonFollowsTheLensInUse) {
  // With itself: each pixel's ray comes back to the pixel, and the figures say 0. Tolerance
  // 1e-8 px, below which the figures show 0: the ray of a distorted pixel is found by iteration,
  // which leaves about 1e-10 px.
  const CameraModel itself = State().m_camera;
  dlg_->Lens().ShowComparison(itself, 640, 480, "itself", false);
  ASSERT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kComparison);
  EXPECT_EQ(dlg_->Lens().View(), LensView::kMap);
  EXPECT_LE(dlg_->Lens().Comparison().rms, 1e-8);
  EXPECT_LE(dlg_->Lens().Comparison().max, 1e-8);
  EXPECT_EQ(dlg_->Lens().Comparison().misses, 0);
  ASSERT_FALSE(dlg_->Lens().ShownMap().figures.empty());
  EXPECT_EQ(dlg_->Lens().ShownMap().figures[0].rfind("rms 0 px, largest 0 px", 0), 0u)
      << dlg_->Lens().ShownMap().figures[0];

  // Walking changes nothing; another lens is compared again.
  const long draws = dlg_->Lens().Draws();
  KeyIn(dlg_->Lens().Window(), Qt::Key_Up);
  EXPECT_EQ(dlg_->Lens().Draws(), draws);
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.25"));
  ClickButton(ButtonOf(kIdcApply));
  ASSERT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kComparison);
  CameraModel file = itself;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) file.R[i][j] = State().m_camera.R[i][j];
  }
  file.center = State().m_camera.center;
  for (const bool rotation : {false, true}) {
    SCOPED_TRACE(rotation ? "with the rotation fit" : "without");
    dlg_->Lens().SetComparisonRotation(rotation);
    CameraComparison comparison;
    ASSERT_TRUE(CompareCameras(State().m_camera, file, 640, 480, 640, 480, rotation,
                               kMaxFitGridStep, comparison));
    EXPECT_GT(comparison.rms, 0.1);
    EXPECT_EQ(dlg_->Lens().Comparison().rms, comparison.rms);
    EXPECT_TRUE(qvtest::SameImage(
        dlg_->Lens().Picture(),
        MapPicture(State().m_camera, ComparisonMapOf(comparison, rotation, "itself"))));
  }

  dlg_->Lens().StopMap();
  EXPECT_EQ(dlg_->Lens().Map(), LensWindow::MapKind::kNone);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), LensPicture(LensView::kShift)));
}

TEST_F(LensMapsTest, TheUndistortedViewOutlinesWhatItKeeps) {
  const cv::Mat closed = dlg_->Lens().Picture().clone();
  ASSERT_TRUE(qvtest::SameImage(closed, LensPicture(LensView::kShift)));
  dlg_->ToggleUndistorted();
  ASSERT_TRUE(dlg_->UndistortedOpen());
  const cv::Mat open = dlg_->Lens().Picture().clone();
  EXPECT_TRUE(qvtest::SameImage(open, KeptPicture(LensView::kShift, 0.0)));

  // Only the heat area and the legend below it differ; the line is magenta, in the heat area.
  const cv::Rect heat = LensHeatArea(open.size(), 640, 480);
  int changed = 0, stray = 0, magenta = 0;
  for (int y = 0; y < open.rows; ++y) {
    for (int x = 0; x < open.cols; ++x) {
      const cv::Vec3b a = open.at<cv::Vec3b>(y, x);
      const bool inHeat = heat.contains(cv::Point(x, y));
      if (a != closed.at<cv::Vec3b>(y, x)) {
        ++changed;
        const bool inLegend = y >= heat.y + heat.height && x < heat.x + heat.width;
        if (!inHeat && !inLegend) ++stray;
      }
      if (inHeat && a == cv::Vec3b(255, 90, 255)) ++magenta;
    }
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(stray, 0);
  EXPECT_GT(magenta, 100);
  // A key that walks the camera draws nothing new: the outline depends on the lens alone.
  const long draws = dlg_->Lens().Draws();
  KeyIn(dlg_->Lens().Window(), Qt::Key_Up);
  EXPECT_EQ(dlg_->Lens().Draws(), draws);

  // ] in the undistorted window redraws the lens with the new balance; the field angle too.
  KeyIn(dlg_->Undistorted().Window(), Qt::Key_BracketRight);
  ASSERT_EQ(dlg_->Undistorted().Balance(), 0.1);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), KeptPicture(LensView::kShift, 0.1)));
  KeyIn(dlg_->Lens().Window(), Qt::Key_A);
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), KeptPicture(LensView::kAngle, 0.1)));
  KeyIn(dlg_->Lens().Window(), Qt::Key_A);

  // The map view has no outline.
  dlg_->Lens().ShowComparison(State().m_camera, 640, 480, "", false);
  CameraComparison comparison;
  ASSERT_TRUE(CompareCameras(State().m_camera, State().m_camera, 640, 480, 640, 480, false,
                             kMaxFitGridStep, comparison));
  EXPECT_TRUE(
      qvtest::SameImage(dlg_->Lens().Picture(),
                        MapPicture(State().m_camera, ComparisonMapOf(comparison, false, ""))));
  dlg_->Lens().StopMap();

  // Closed again (its close box): the lens picture is the one without the outline, bit for bit.
  dlg_->Undistorted().Window()->close();
  ASSERT_FALSE(dlg_->UndistortedOpen());
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), closed));
  dlg_->ToggleUndistorted();
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), KeptPicture(LensView::kShift, 0.1)));
  dlg_->ToggleUndistorted();
  EXPECT_TRUE(qvtest::SameImage(dlg_->Lens().Picture(), closed));
}

}  // namespace
