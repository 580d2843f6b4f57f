// Where the program opens its windows: apart from each other. The choice among places is checked
// on rectangles (a free place first, in the caller's order; a place off the screen passed over;
// with no free place, the one covering least of the open windows), and the dialog's own windows
// on the offscreen platform: "Camera Matrices" (F3) and "Calibration Study" (F5), which both
// opened below the dialog on top of each other, open apart, whichever comes first.
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "ui/control_ids.h"
#include "ui/matrices_window.h"
#include "ui/study_window.h"
#include "ui/window_placement.h"
#include "ui_test_support.h"

namespace {

TEST(ChoosePlace, TheFirstFreePlaceOnTheScreenElseTheLeastCovering) {
  const QRect screen(0, 0, 1000, 800);
  const QSize size(300, 200);
  const std::vector<QRect> open = {QRect(0, 0, 400, 300), QRect(424, 0, 300, 300)};
  struct Case {
    const char* name;
    std::vector<QPoint> places;
    QPoint chosen;
  };
  const Case cases[] = {
      {"the first free one", {{0, 324}, {424, 324}}, {0, 324}},
      {"a covering one passed over", {{100, 100}, {424, 324}}, {424, 324}},
      {"one off the screen passed over", {{800, 0}, {0, 324}}, {0, 324}},
      {"none free: the least covering", {{100, 100}, {300, 200}, {0, 250}}, {0, 250}},
      {"none on the screen: the least covering", {{-100, 0}, {900, 700}, {-50, -50}}, {900, 700}},
      {"nothing to choose from", {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChoosePlace(screen, size, c.places, open), c.chosen);
  }
}

TEST(ChoosePlace, PlacesBesideAWindowAndInTheCorners) {
  const QRect frame(10, 20, 100, 50);
  EXPECT_EQ(PlacesBeside(frame, 5, false), (std::vector<QPoint>{{115, 20}, {10, 75}}));
  EXPECT_EQ(PlacesBeside(frame, 5, true), (std::vector<QPoint>{{10, 75}, {115, 20}}));
  const std::vector<QPoint> corners = ScreenCorners(QRect(0, 0, 1000, 800), QSize(300, 200), 10);
  EXPECT_EQ(corners, (std::vector<QPoint>{{690, 10}, {690, 590}, {10, 590}, {10, 10}}));
}

class PlacementTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }
};

long long Area(const QRect& r) { return r.isEmpty() ? 0 : 1LL * r.width() * r.height(); }

// The offscreen platform's screen (800 x 600) holds the dialog but not both windows beside it: they
// must still not open on top of each other, the second where it covers least of the others.
TEST_F(PlacementTest, MatricesAndStudyDoNotOpenOnTopOfEachOther) {
  for (const bool matricesFirst : {true, false}) {
    SCOPED_TRACE(matricesFirst ? "F3, then F5" : "F5, then F3");
    Open();
    for (const Qt::Key key : matricesFirst ? std::vector<Qt::Key>{Qt::Key_F3, Qt::Key_F5}
                                           : std::vector<Qt::Key>{Qt::Key_F5, Qt::Key_F3}) {
      QTest::keyClick(EditBox(kIdcCamX), key);
    }
    ASSERT_TRUE(dlg_->MatricesShown());
    ASSERT_TRUE(dlg_->StudyShown());
    const QRect matrices = dlg_->Matrices().frameGeometry();
    const QRect study = dlg_->Study().frameGeometry();
    EXPECT_NE(matrices.topLeft(), study.topLeft());
    // At one place the smaller would lie wholly under the larger.
    EXPECT_LT(Area(matrices.intersected(study)), std::min(Area(matrices), Area(study)) / 2)
        << matrices.x() << "," << matrices.y() << " and " << study.x() << "," << study.y();
  }
}

}  // namespace
