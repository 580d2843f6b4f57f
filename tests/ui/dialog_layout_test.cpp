// The main dialog and the About box are laid out from their templates: every control at its
// dialog-unit rectangle converted to pixels as Windows converts them, with its caption and id,
// the tab stops in template order, "Set" as the default button, the focus in the X box at start,
// a fixed size without minimize or maximize box. The expected rows are written out here rather
// than read back from the template table, so that a mistyped table entry fails.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/about_dlg.h"
#include "ui/control_ids.h"
#include "ui/dialog_template.h"
#include "ui_test_support.h"

namespace {

struct Row {
  int id;
  const char* caption;  // "" for an edit box
  int x, y, cx, cy;
};

// The controls of the main dialog that have an id, with their rectangles in dialog units.
const Row kMainRows[] = {
    {1002, "parallel line", 20, 20, 51, 10},
    {1000, "rectangle", 20, 33, 46, 10},
    {1001, "box", 20, 46, 28, 10},
    {1021, "ladder", 20, 59, 36, 10},
    {1003, "", 97, 20, 30, 14},
    {1015, "", 143, 20, 30, 14},
    {1016, "", 190, 20, 30, 14},
    {1004, "", 125, 40, 40, 14},
    {1005, "", 125, 55, 40, 14},
    {1006, "Set", 171, 40, 50, 28},
    {1007, "", 33, 94, 40, 14},
    {1008, "", 33, 109, 40, 14},
    {1009, "", 33, 124, 40, 14},
    {1010, "", 33, 140, 40, 14},
    {1011, "", 103, 94, 40, 14},
    {1012, "", 103, 109, 40, 14},
    {1013, "", 103, 124, 40, 14},
    {1014, "", 103, 140, 40, 14},
    {1019, "", 181, 94, 40, 14},
    {1020, "", 181, 109, 40, 14},
    {1018, "Apply", 171, 139, 50, 14},
    {1017, "Save Settings", 127, 174, 50, 14},
    {1, "OK", 181, 174, 50, 14},
    {1022, "Show Pixel Coordinate", 17, 178, 87, 10},
    {1023, "Show World Coordinate", 17, 164, 91, 10},
};

// The controls without an id (group boxes and labels), in template order.
const Row kStaticRows[] = {
    {-1, "Object Type", 7, 7, 66, 69}, {-1, "Camera Position", 79, 7, 152, 68},
    {-1, "X", 89, 23, 8, 8},           {-1, "Y", 134, 23, 8, 8},
    {-1, "Z", 182, 23, 8, 8},          {-1, "pan (deg)", 89, 43, 32, 8},
    {-1, "tilt (deg)", 89, 58, 28, 8}, {-1, "Camera Parameters", 7, 79, 224, 81},
    {-1, "fx", 20, 98, 8, 8},          {-1, "fy", 20, 112, 8, 8},
    {-1, "cx", 20, 127, 8, 8},         {-1, "cy", 20, 142, 8, 8},
    {-1, "k1", 89, 98, 8, 8},          {-1, "k2", 89, 112, 8, 8},
    {-1, "p1", 89, 127, 9, 8},         {-1, "p2", 89, 142, 9, 8},
    {-1, "ImgW", 157, 98, 20, 8},      {-1, "ImgH", 157, 111, 18, 8},
};

QString CaptionOf(const QWidget* widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return QString();
}

QRect Pixels(const QWidget& dialog, const Row& row) {
  return DialogUnitsToPixels(BaseUnitsOf(dialog.font()), row.x, row.y, row.cx, row.cy);
}

class LayoutTest : public DialogTest {};

TEST(DialogUnitsTest, MulDivRoundsHalvesAwayFromZero) {
  const struct {
    int number, numerator, denominator, expected;
  } cases[] = {{7, 7, 4, 12}, {2, 3, 4, 2}, {-2, 3, 4, -2}, {5, 1, 2, 3},
               {4, 1, 3, 1},  {5, 1, 3, 2}, {1, 1, 0, -1},  {195, 14, 8, 341}};
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

TEST(DialogUnitsTest, BaseUnitsComeFromTheAlphabetAndTheFontHeight) {
  const QFont font = DialogFont(8);
  EXPECT_EQ(font.pointSize(), 8);
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const DialogBaseUnits units = BaseUnitsOf(font);
  EXPECT_EQ(units.x, (alphabet / 26 + 1) / 2);
  EXPECT_EQ(units.y, metrics.height());
  EXPECT_GT(units.x, 0);
  EXPECT_GT(units.y, 0);
  // A horizontal unit is a quarter of the average width, a vertical one an eighth of the height.
  EXPECT_EQ(DialogUnitsToPixels(units, 4, 8, 40, 16),
            QRect(units.x, units.y, 10 * units.x, 2 * units.y));
}

TEST_F(LayoutTest, MainDialogControlsSitAtTheirTemplateRectangles) {
  Open();
  for (const Row& row : kMainRows) {
    SCOPED_TRACE(row.id);
    QWidget* control = dlg_->Control(row.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), dlg_.get());
    EXPECT_EQ(control->property(kControlIdProperty).toInt(), row.id);
    EXPECT_EQ(control->objectName(), QStringLiteral("idc_%1").arg(row.id));
    EXPECT_EQ(control->geometry(), Pixels(*dlg_, row));
    EXPECT_EQ(CaptionOf(control), QString::fromUtf8(row.caption));
  }
  // The controls without an id, in template order among all children.
  std::vector<QWidget*> statics;
  for (QWidget* child : dlg_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->property(kControlIdProperty).toInt() == kNoControlId) statics.push_back(child);
  }
  ASSERT_EQ(statics.size(), std::size(kStaticRows));
  for (std::size_t i = 0; i < statics.size(); ++i) {
    SCOPED_TRACE(kStaticRows[i].caption);
    EXPECT_EQ(CaptionOf(statics[i]), QString::fromUtf8(kStaticRows[i].caption));
    EXPECT_EQ(statics[i]->geometry(), Pixels(*dlg_, kStaticRows[i]));
    EXPECT_EQ(statics[i]->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(MainDialogTemplate().controlCount,
            static_cast<int>(std::size(kMainRows) + std::size(kStaticRows)));
}

TEST_F(LayoutTest, MainDialogWindowIsFixedWithCaptionAndCloseBoxOnly) {
  Open();
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quorvista"));
  const QSize size = DialogSizeToPixels(BaseUnitsOf(dlg_->font()), 238, 195);
  EXPECT_EQ(dlg_->size(), size);
  EXPECT_EQ(dlg_->minimumSize(), size);
  EXPECT_EQ(dlg_->maximumSize(), size);
  const Qt::WindowFlags flags = dlg_->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(dlg_->parentWidget(), nullptr);
  EXPECT_FALSE(dlg_->isModal());
  EXPECT_EQ(dlg_->font().pointSize(), 8);
  EXPECT_EQ(dlg_->font().family(), DialogFont(8).family());
}

TEST_F(LayoutTest, TabStopsFollowTemplateOrderAndStartInTheXBox) {
  Open();
  EXPECT_EQ(dlg_->focusWidget(), dlg_->Control(kIdcCamX));
  const std::vector<int> expected = {1003, 1015, 1016, 1004, 1005, 1006, 1007, 1008,
                                     1009, 1010, 1011, 1012, 1013, 1014, 1019, 1020,
                                     1018, 1017, 1,    1022, 1023, 1003};
  std::vector<int> order = {kIdcCamX};
  QWidget* widget = dlg_->Control(kIdcCamX);
  while (order.size() < expected.size()) {
    widget = widget->nextInFocusChain();
    if (widget == dlg_.get() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
    order.push_back(widget->property(kControlIdProperty).toInt());
  }
  EXPECT_EQ(order, expected);
  // The radio buttons are no tab stops but take the focus when clicked.
  for (int id : {1002, 1000, 1001, 1021}) {
    EXPECT_EQ(dlg_->Control(id)->focusPolicy(), Qt::ClickFocus) << id;
  }
}

TEST_F(LayoutTest, SetIsTheOnlyDefaultButton) {
  Open();
  for (QPushButton* button : dlg_->findChildren<QPushButton*>()) {
    EXPECT_EQ(button->isDefault(), button == dlg_->Control(kIdcSet))
        << button->text().toStdString();
  }
}

TEST(AboutBoxLayoutTest, AboutBoxFollowsItsTemplate) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Quorvista"));
  const DialogBaseUnits units = BaseUnitsOf(about.font());
  EXPECT_EQ(about.size(), DialogSizeToPixels(units, 170, 71));
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);

  const QList<QLabel*> labels = about.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_FALSE(labels[0]->pixmap(Qt::ReturnByValue).isNull());  // the icon
  EXPECT_EQ(labels[0]->geometry(), DialogUnitsToPixels(units, 14, 14, 21, 20));
  EXPECT_EQ(labels[1]->text(), QStringLiteral("Quorvista, Version 1.0"));
  EXPECT_EQ(labels[1]->geometry(), DialogUnitsToPixels(units, 42, 14, 114, 8));
  auto* ok = qobject_cast<QPushButton*>(about.Control(kIdOk));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->geometry(), DialogUnitsToPixels(units, 113, 50, 50, 14));
}

}  // namespace
