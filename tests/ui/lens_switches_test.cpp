// The context menu's drawing switches "Curved Edges" and "Pinhole Ghost": both are unticked at
// start-up; triggering one ticks it and shows at once exactly the picture the library draws for
// the dialog's state with that switch (Refresh on a copy of the state), which differs from the
// picture before under a distorted lens; triggering it again brings the earlier picture back to the
// byte; and neither switch reaches the settings file.
#include <QAction>
#include <QMenu>

#include "support/image_support.h"
#include "support/test_support.h"
#include "ui/control_ids.h"
#include "ui_test_support.h"

namespace {

class LensSwitchesTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  // The menu entry whose text starts with label, in a menu that lives as long as the test's
  // object (nullptr when there is none).
  QAction* Entry(const QString& label) {
    menu_ = std::make_unique<QMenu>();
    dlg_->FillContextMenu(*menu_);
    for (QAction* action : menu_->actions()) {
      if (action->text().startsWith(label)) return action;
    }
    ADD_FAILURE() << "no menu entry " << label.toStdString();
    return nullptr;
  }

  // The picture the library draws for the dialog's state with the given switches.
  cv::Mat Expected(bool curved, bool ghost) const {
    ViewerState copy = State();
    copy.m_curvedEdges = curved;
    copy.m_pinholeGhost = ghost;
    EXPECT_TRUE(Refresh(copy, nullptr, nullptr));
    return copy.m_image.clone();
  }

  // The box under a barrel lens.
  void OpenWithBarrel() {
    Open();
    ClickButton(ButtonOf(kIdcBox));
    TypeInto(EditBox(kIdcK1), QStringLiteral("-0.05"));
    ClickButton(ButtonOf(kIdcApply));
    ASSERT_EQ(State().m_k1, -0.05);
  }

  std::unique_ptr<QMenu> menu_;
};

struct Switch {
  const char* label;
  bool ViewerState::*member;
};

TEST_F(LensSwitchesTest, EachSwitchShowsTheLibrarysPictureAndComesBack) {
  const Switch switches[] = {{"C&urved Edges", &ViewerState::m_curvedEdges},
                             {"Pinhole &Ghost", &ViewerState::m_pinholeGhost}};
  OpenWithBarrel();
  for (const Switch& s : switches) {
    QAction* entry = Entry(QString::fromUtf8(s.label));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked()) << s.label << " at start-up";
    EXPECT_FALSE(State().*s.member);
    const cv::Mat before = shown_.last.clone();
    const int count = shown_.count;

    entry->trigger();
    EXPECT_TRUE(State().*s.member) << s.label;
    EXPECT_EQ(shown_.count, count + 1) << s.label << ": the dialog redraws at once";
    const bool curved = State().m_curvedEdges;
    const bool ghost = State().m_pinholeGhost;
    EXPECT_TRUE(qvtest::SameImage(shown_.last, Expected(curved, ghost))) << s.label;
    EXPECT_FALSE(qvtest::SameImage(shown_.last, before)) << s.label << " changes the picture";
    EXPECT_TRUE(Entry(QString::fromUtf8(s.label))->isChecked()) << s.label;

    Entry(QString::fromUtf8(s.label))->trigger();
    EXPECT_FALSE(State().*s.member) << s.label;
    EXPECT_TRUE(qvtest::SameImage(shown_.last, before)) << s.label;
  }
}

TEST_F(LensSwitchesTest, BothTogetherAndNotInTheSettingsFile) {
  OpenWithBarrel();
  ClickButton(ButtonOf(kIdcSaveSettings));
  const std::string off = qvtest::ReadFile(dir_.path() + "/settings.cfg");
  ASSERT_FALSE(off.empty());
  Entry(QStringLiteral("C&urved Edges"))->trigger();
  Entry(QStringLiteral("Pinhole &Ghost"))->trigger();
  EXPECT_TRUE(qvtest::SameImage(shown_.last, Expected(true, true)));
  ClickButton(ButtonOf(kIdcSaveSettings));
  EXPECT_EQ(qvtest::ReadFile(dir_.path() + "/settings.cfg"), off);
  // A new dialog reads that file and starts with both switches off.
  Open();
  EXPECT_FALSE(State().m_curvedEdges);
  EXPECT_FALSE(State().m_pinholeGhost);
  EXPECT_EQ(State().m_k1, -0.05);
}

}  // namespace
