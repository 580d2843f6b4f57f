// The application shell around the dialog: the window icon with its 16 x 16 and 32 x 32 images,
// the context menu that ends with a separator and the About entry (right-click on the dialog),
// the About box it opens (closing it changes nothing), and the note that F1 shows.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include "ui/control_ids.h"
#include "ui_test_support.h"

namespace {

class ShellTest : public DialogTest {};

TEST_F(ShellTest, WindowIconHasBothSizes) {
  Open();
  const QList<QSize> sizes = dlg_->windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  const QImage big = dlg_->windowIcon().pixmap(32, 32).toImage();
  EXPECT_EQ(big.size(), QSize(32, 32));
  EXPECT_FALSE(big.hasAlphaChannel());
}

TEST_F(ShellTest, ContextMenuEndsWithTheAboutEntry) {
  Open();
  QMenu menu;
  dlg_->FillContextMenu(menu);
  const QList<QAction*> actions = menu.actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.last()->text(), QStringLiteral("&About Quorvista..."));

  const ViewerState before = State();
  ModalAnswerer answerer;
  actions.last()->trigger();
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_EQ(answerer.Boxes()[0].className, QStringLiteral("CAboutDlg"));
  EXPECT_EQ(answerer.Boxes()[0].title, QStringLiteral("About Quorvista"));
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(State().m_camX, before.m_camX);
  EXPECT_EQ(shown_.count, 1);
}

TEST_F(ShellTest, RightClickOnTheDialogOpensTheMenu) {
  Open();
  ModalAnswerer answerer;
  const QPoint inside(5, dlg_->height() - 5);
  QContextMenuEvent event(QContextMenuEvent::Mouse, inside, dlg_->mapToGlobal(inside));
  QApplication::sendEvent(dlg_.get(), &event);
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_EQ(answerer.Boxes()[0].className, QStringLiteral("QMenu"));
  EXPECT_TRUE(answerer.Boxes()[0].text.endsWith(QStringLiteral("|-|&About Quorvista...")))
      << answerer.Boxes()[0].text.toStdString();
}

TEST_F(ShellTest, F1ShowsTheNavigationKeys) {
  Open();
  ModalAnswerer answerer;
  QTest::keyClick(EditBox(kIdcFx), Qt::Key_F1);
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  const QString note = answerer.Boxes()[0].text;
  EXPECT_EQ(answerer.Boxes()[0].title, QStringLiteral("Quorvista"));
  for (const char* key : {"Up", "Down", "Left", "Right", "Page Up", "Page Down", "Shift", "Ctrl"}) {
    EXPECT_TRUE(note.contains(QString::fromLatin1(key))) << key;
  }
  EXPECT_EQ(shown_.count, 1);
}

}  // namespace
