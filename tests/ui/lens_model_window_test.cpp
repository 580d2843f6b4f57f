// The window "Lens Model" of the context menu's "Lens Model...": every model on one line with its
// summary, a box per parameter named after it (opencv's count picked from 4, 5, 8, 12, 14), the
// boxes starting from the camera in use. A refused value (not a number, out of its model's range)
// is one message box captioned "Quorvista" with the message below, and the camera, the picture and
// the other boxes stay as they were; a sound lens reaches the camera and the picture exactly as
// ApplyLensModel puts it there (the command line's --lens-model), the double sphere's negative xi
// included. The main dialog's k1, k2, p1, p2 serve brown4 and opencv and are disabled under the
// other models with a tooltip naming the model, also after a start from a settings file that
// "Save Settings" wrote; "Save Camera" refuses a model that no camera file format holds (ds) in
// one line and writes nothing; the navigation keys walk the camera in the window and leave what is
// typed in it.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "geometry/lens_model.h"
#include "support/image_support.h"
#include "ui/control_ids.h"
#include "ui/lens_model_window.h"
#include "ui_test_support.h"

namespace {

constexpr int kLensBoxIds[] = {kIdcK1, kIdcK2, kIdcP1, kIdcP2};

class LensModelWindowTest : public DialogTest {
 protected:
  void TearDown() override { dlg_.reset(); }

  LensModelWindow& Window() const { return dlg_->LensModels(); }

  // Opens the window through its menu entry.
  void OpenThroughMenu() {
    QMenu menu;
    dlg_->FillContextMenu(menu);
    for (QAction* action : menu.actions()) {
      if (action->text() == QStringLiteral("L&ens Model...")) {
        action->trigger();
        ASSERT_TRUE(Window().isVisible());
        return;
      }
    }
    FAIL() << "no menu entry Lens Model...";
  }

  // Chooses the model, sets the count of its values (when it offers a choice) and types the texts.
  void Enter(LensModelId id, const std::vector<const char*>& texts) {
    LensModelWindow& w = Window();
    w.SelectModel(id);
    const int count = static_cast<int>(texts.size());
    if (w.CountBox()->isVisibleTo(&w)) {
      const int index = w.CountBox()->findData(count);
      ASSERT_GE(index, 0) << count;
      w.CountBox()->setCurrentIndex(index);
    }
    ASSERT_EQ(w.ShownCount(), count);
    for (int i = 0; i < count; ++i) TypeInto(w.ValueBox(i), QString::fromUtf8(texts[i]));
  }

  // Presses "Apply" and returns the message boxes it showed.
  std::vector<AnsweredBox> PressApply() {
    ModalAnswerer answerer;
    ClickButton(Window().ApplyButton());
    return answerer.Boxes();
  }

  // The picture of a state that starts as the dialog's did and gets the lens as the command
  // line's --lens-model gives it.
  cv::Mat ExpectedPicture(LensModelId id, const std::vector<double>& params) const {
    ViewerState state;
    ConfigureViewer(state);
    ApplyLensModel(state, id, static_cast<int>(params.size()), params.data());
    EXPECT_TRUE(::Refresh(state, ImageSink(), nullptr));
    return state.m_image.clone();
  }
};

TEST_F(LensModelWindowTest, ListsEveryModelAndNamesEachBox) {
  Open();
  EXPECT_EQ(VisibleWindowTitled(QStringLiteral("Lens Model")), nullptr) << "closed at start-up";
  OpenThroughMenu();
  LensModelWindow& w = Window();
  EXPECT_NE(VisibleWindowTitled(QStringLiteral("Lens Model")), nullptr);
  ASSERT_EQ(w.ModelList()->count(), kLensModelCount);
  for (int row = 0; row < kLensModelCount; ++row) {
    const LensModelInfo& info = LensModelInfoOf(static_cast<LensModelId>(row));
    const QString line = w.ModelList()->item(row)->text();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8(info.name))) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromUtf8(info.summary))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
  }
  // The camera's brown4 is chosen, with the main dialog's k1 .. p2 in its four boxes.
  EXPECT_EQ(w.ModelList()->currentRow(), 0);
  EXPECT_EQ(w.ShownCount(), 4);
  EXPECT_FALSE(w.CountBox()->isVisibleTo(&w));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.ValueLabel(i)->text(),
              QString::fromUtf8(LensModelInfoOf(LensModelId::kBrown4).parameterNames[i]));
    EXPECT_EQ(w.ValueBox(i)->text(), EditBox(kLensBoxIds[i])->text());
  }

  // Each model shows as many named boxes as it takes; a click on its line chooses it.
  struct Shape {
    LensModelId id;
    int count;
    const char* names;
  };
  const Shape shapes[] = {
      {LensModelId::kFisheye, 4, "k1 k2 k3 k4"},
      {LensModelId::kOmni, 5, "xi k1 k2 p1 p2"},
      {LensModelId::kDoubleSphere, 2, "xi alpha"},
      {LensModelId::kEucm, 2, "alpha beta"},
      {LensModelId::kFov, 1, "w"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(LensModelInfoOf(shape.id).name);
    QListWidgetItem* item = w.ModelList()->item(static_cast<int>(shape.id));
    QTest::mouseClick(w.ModelList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      w.ModelList()->visualItemRect(item).center());
    EXPECT_EQ(w.SelectedModel(), shape.id);
    EXPECT_EQ(w.ShownCount(), shape.count);
    EXPECT_FALSE(w.CountBox()->isVisibleTo(&w));
    QStringList names;
    for (int i = 0; i < kMaxLensParameters; ++i) {
      EXPECT_EQ(w.ValueBox(i)->isVisibleTo(&w), i < shape.count) << i;
      if (i < shape.count) names << w.ValueLabel(i)->text();
    }
    EXPECT_EQ(names.join(QLatin1Char(' ')), QString::fromUtf8(shape.names));
  }
  // opencv offers its five counts; 14 shows every term, in OpenCV's order.
  w.SelectModel(LensModelId::kOpenCV);
  ASSERT_TRUE(w.CountBox()->isVisibleTo(&w));
  QStringList counts;
  for (int i = 0; i < w.CountBox()->count(); ++i) counts << w.CountBox()->itemText(i);
  EXPECT_EQ(counts.join(QLatin1Char(' ')), QStringLiteral("4 5 8 12 14"));
  EXPECT_EQ(w.ShownCount(), 4);
  w.CountBox()->setCurrentIndex(4);
  EXPECT_EQ(w.ShownCount(), 14);
  QStringList names;
  for (int i = 0; i < 14; ++i) {
    EXPECT_TRUE(w.ValueBox(i)->isVisibleTo(&w)) << i;
    names << w.ValueLabel(i)->text();
  }
  EXPECT_EQ(names.join(QLatin1Char(' ')),
            QStringLiteral("k1 k2 p1 p2 k3 k4 k5 k6 s1 s2 s3 s4 tx ty"));
  EXPECT_EQ(shown_.count, 1) << "choosing shows nothing new";
}

TEST_F(LensModelWindowTest, RefusedValuesSayWhyInOneLineAndChangeNothing) {
  Open();
  OpenThroughMenu();
  struct Case {
    const char* name;
    LensModelId id;
    std::vector<const char*> texts;
    const char* message;
    int blamedBox;
  };
  // clang-format off
  const Case cases[] = {
      {"letters", LensModelId::kFisheye, {"0.1", "abc", "0", "0"},
       "The lens model fisheye's k2 is not a number", 1},
      {"a number and more", LensModelId::kFisheye, {"0.1x", "0", "0", "0"},
       "The lens model fisheye's k1 is not a number", 0},
      {"empty", LensModelId::kFisheye, {"0", "0", "", "0"},
       "The lens model fisheye's k3 is not a number", 2},
      {"two numbers", LensModelId::kFov, {"0.5 0.5"},
       "The lens model fov's w is not a number", 0},
      {"not finite", LensModelId::kOpenCV, {"0", "0", "0", "0", "nan"},
       "The lens model opencv's k3 is not a finite number", 4},
      {"unified xi below 0", LensModelId::kOmni, {"-0.5", "0", "0", "0", "0"},
       "The lens model omni's xi must be at least 0", 0},
      {"double sphere xi below -1", LensModelId::kDoubleSphere, {"-1.5", "0.5"},
       "The lens model ds's xi must be in [-1, 1]", 0},
      {"double sphere alpha above 1", LensModelId::kDoubleSphere, {"0.5", "1.5"},
       "The lens model ds's alpha must be in [0, 1]", 1},
      {"eucm alpha below 0", LensModelId::kEucm, {"-0.1", "1"},
       "The lens model eucm's alpha must be in [0, 1]", 0},
      {"eucm beta 0", LensModelId::kEucm, {"0.5", "0"},
       "The lens model eucm's beta must be greater than 0", 1},
      {"fov w of pi", LensModelId::kFov, {"3.2"},
       "The lens model fov's w must be in [0, pi) radians", 0},
  };
  // clang-format on
  const cv::Mat picture = shown_.last.clone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.id, c.texts);
    const std::vector<AnsweredBox> boxes = PressApply();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Quorvista"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message));
    // Nothing changed: the camera's lens, its four terms, the picture; the typed text stays, and
    // the box to blame holds the focus.
    EXPECT_EQ(State().m_camera.lens.id, LensModelId::kBrown4);
    EXPECT_EQ(State().m_lens.id, LensModelId::kBrown4);
    EXPECT_EQ(State().m_camera.k1, 0.0);
    EXPECT_EQ(shown_.count, 1);
    EXPECT_TRUE(qvtest::SameImage(shown_.last, picture));
    for (int i = 0; i < static_cast<int>(c.texts.size()); ++i) {
      EXPECT_EQ(Window().ValueBox(i)->text(), QString::fromUtf8(c.texts[i])) << i;
    }
    QLineEdit* blamed = Window().ValueBox(c.blamedBox);
    EXPECT_EQ(Window().focusWidget(), blamed);
    EXPECT_EQ(blamed->selectedText(), blamed->text());
    for (int id : kLensBoxIds) EXPECT_TRUE(EditBox(id)->isEnabled());
  }
}

TEST_F(LensModelWindowTest, AppliedModelReachesTheCameraAndThePicture) {
  Open();
  OpenThroughMenu();
  struct Case {
    const char* name;
    LensModelId id;
    std::vector<const char*> texts;
    std::vector<double> params;
  };
  const Case cases[] = {
      {"fisheye",
       LensModelId::kFisheye,
       {"0.1", "-0.02", "0.003", "-0.0004"},
       {0.1, -0.02, 0.003, -0.0004}},
      {"double sphere with a negative xi",
       LensModelId::kDoubleSphere,
       {"-0.2", " 0.6 "},
       {-0.2, 0.6}},
      {"opencv with 8 values",
       LensModelId::kOpenCV,
       {"-0.1", "0.01", "0.001", "-0.002", "0.003", "0.02", "0", "-0.01"},
       {-0.1, 0.01, 0.001, -0.002, 0.003, 0.02, 0.0, -0.01}},
      {"fov", LensModelId::kFov, {"1.2"}, {1.2}},
  };
  int pictures = shown_.count;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.id, c.texts);
    EXPECT_TRUE(PressApply().empty());
    const int count = static_cast<int>(c.params.size());
    const LensModel& lens = State().m_camera.lens;
    EXPECT_EQ(lens.id, c.id);
    ASSERT_EQ(lens.count, count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(lens.params[i], c.params[i]) << i;
    EXPECT_EQ(State().m_lens.id, c.id);
    EXPECT_EQ(shown_.count, ++pictures);
    EXPECT_TRUE(qvtest::SameImage(shown_.last, ExpectedPicture(c.id, c.params)));
    // The window shows what it applied.
    EXPECT_EQ(Window().SelectedModel(), c.id);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(Window().ValueBox(i)->text().trimmed(), QString::fromUtf8(c.texts[i]).trimmed());
    }
  }
  // opencv's first four terms went to the main dialog's boxes, which serve them.
  EXPECT_EQ(EditBox(kIdcK1)->text(), QStringLiteral("-0.1"));
  EXPECT_EQ(EditBox(kIdcP2)->text(), QStringLiteral("-0.002"));

  // Applying the values shown again changes nothing: the same lens, bit for bit.
  Enter(LensModelId::kFisheye, {"0.1", "-0.02", "0.003", "-0.0004"});
  EXPECT_TRUE(PressApply().empty());
  const LensModel before = State().m_camera.lens;
  EXPECT_TRUE(PressApply().empty());
  for (int i = 0; i < before.count; ++i) {
    EXPECT_EQ(State().m_camera.lens.params[i], before.params[i]);
  }

  // Enter in a box applies too.
  Enter(LensModelId::kFov, {"0.9"});
  QTest::keyClick(Window().ValueBox(0), Qt::Key_Return);
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kFov);
  EXPECT_EQ(State().m_camera.lens.params[0], 0.9);
}

TEST_F(LensModelWindowTest, ARefusedFocalLengthStopsTheLensAsApplyDoes) {
  Open();
  OpenThroughMenu();
  TypeInto(EditBox(kIdcFx), QStringLiteral("0"));
  Enter(LensModelId::kFisheye, {"0.1", "0", "0", "0"});
  const std::vector<AnsweredBox> boxes = PressApply();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("The focal lengths fx and fy")));
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kBrown4);
  EXPECT_NE(State().m_camera.fx, 0.0);
  EXPECT_EQ(shown_.count, 1);
}

TEST_F(LensModelWindowTest, TheFourLensBoxesServeBrown4AndOpenCVOnly) {
  Open();
  OpenThroughMenu();
  auto expectBoxes = [this](bool enabled, const char* model) {
    for (int id : kLensBoxIds) {
      QLineEdit* box = EditBox(id);
      EXPECT_EQ(box->isEnabled(), enabled) << id;
      if (enabled) {
        EXPECT_TRUE(box->toolTip().isEmpty()) << box->toolTip().toStdString();
      } else {
        EXPECT_TRUE(box->toolTip().contains(QStringLiteral("lens model %1").arg(model)))
            << box->toolTip().toStdString();
      }
    }
  };
  expectBoxes(true, "brown4");
  Enter(LensModelId::kFisheye, {"0.1", "0", "0", "0"});
  EXPECT_TRUE(PressApply().empty());
  expectBoxes(false, "fisheye");
  Enter(LensModelId::kOmni, {"1", "0", "0", "0", "0"});
  EXPECT_TRUE(PressApply().empty());
  expectBoxes(false, "omni");
  Enter(LensModelId::kOpenCV, {"0.05", "0", "0", "0", "0.01"});
  EXPECT_TRUE(PressApply().empty());
  expectBoxes(true, "opencv");
  // Under opencv the main "Apply" takes k1 as the first term, the others staying.
  TypeInto(EditBox(kIdcK1), QStringLiteral("-0.05"));
  ClickButton(ButtonOf(kIdcApply));
  EXPECT_EQ(State().m_camera.lens.params[0], -0.05);
  EXPECT_EQ(State().m_camera.lens.params[4], 0.01);
  // The window follows a lens changed elsewhere.
  EXPECT_EQ(Window().ValueBox(0)->text(), QStringLiteral("-0.05"));

  Enter(LensModelId::kEucm, {"0.6", "1.1"});
  EXPECT_TRUE(PressApply().empty());
  expectBoxes(false, "eucm");
  // "Load Camera" brings the four-term lens back, and the boxes with it.
  cv::FileStorage fs("camera.yml", cv::FileStorage::WRITE);
  fs << "image_width" << 640 << "image_height" << 480 << "camera_matrix"
     << cv::Mat(cv::Matx33d(420, 0, 320, 0, 420, 240, 0, 0, 1)) << "distortion_coefficients"
     << cv::Mat(cv::Matx14d(-0.2, 0.05, 0, 0));
  fs.release();
  dlg_->LoadCamera(QStringLiteral("camera.yml"));
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kBrown4);
  expectBoxes(true, "brown4");
  EXPECT_EQ(Window().SelectedModel(), LensModelId::kBrown4);
  EXPECT_EQ(Window().ValueBox(0)->text(), QStringLiteral("-0.2"));
}

TEST_F(LensModelWindowTest, SaveCameraNamesTheFormatsThatHoldTheModelAndSaveSettingsKeepsIt) {
  Open();
  OpenThroughMenu();
  Enter(LensModelId::kDoubleSphere, {"-0.25", "0.55"});
  EXPECT_TRUE(PressApply().empty());
  {
    ModalAnswerer answerer;
    dlg_->SaveCamera(QStringLiteral("camera.yml"));
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].title, QStringLiteral("Quorvista"));
    EXPECT_EQ(answerer.Boxes()[0].text,
              QStringLiteral("The camera could not be saved to 'camera.yml': OpenCV YAML cannot "
                             "hold the lens model ds; Kalibr camchain can."));
  }
  EXPECT_FALSE(QFile::exists(QStringLiteral("camera.yml")));
  {
    ModalAnswerer answerer;
    dlg_->SaveCamera(QStringLiteral("camchain.yaml"), CameraFormat::kKalibr);
    EXPECT_TRUE(answerer.Boxes().empty());
  }
  EXPECT_TRUE(QFile::exists(QStringLiteral("camchain.yaml")));

  ClickButton(ButtonOf(kIdcSaveSettings));
  ASSERT_TRUE(QFile::exists(QStringLiteral("settings.cfg")));
  const cv::Mat picture = shown_.last.clone();
  // A new start from that file: the same lens, the same picture, the boxes disabled, and the
  // window starts with the lens.
  Open();
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kDoubleSphere);
  EXPECT_EQ(State().m_camera.lens.params[0], -0.25);
  EXPECT_EQ(State().m_camera.lens.params[1], 0.55);
  EXPECT_TRUE(qvtest::SameImage(shown_.last, picture));
  for (int id : kLensBoxIds) EXPECT_FALSE(EditBox(id)->isEnabled());
  dlg_->OpenLensModel();
  EXPECT_EQ(Window().SelectedModel(), LensModelId::kDoubleSphere);
  EXPECT_EQ(Window().ValueBox(0)->text(), QStringLiteral("-0.25"));
  EXPECT_EQ(Window().ValueBox(1)->text(), QStringLiteral("0.55"));
}

TEST_F(LensModelWindowTest, NavigationKeysWalkTheCameraAndKeepWhatIsTyped) {
  Open();
  OpenThroughMenu();
  Enter(LensModelId::kFisheye, {"0.3", "0", "0", "0"});
  const ViewerState before = State();
  const int pictures = shown_.count;
  QTest::keyClick(Window().ValueBox(0), Qt::Key_Up);
  QTest::keyClick(Window().ModelList(), Qt::Key_Up);
  EXPECT_EQ(shown_.count, pictures + 2);
  EXPECT_TRUE(State().m_camX != before.m_camX || State().m_camY != before.m_camY ||
              State().m_camZ != before.m_camZ);
  EXPECT_EQ(Window().SelectedModel(), LensModelId::kFisheye) << "the keys walk, not choose";
  EXPECT_EQ(Window().ValueBox(0)->text(), QStringLiteral("0.3"));
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kBrown4);
  // What is typed for a model stays while another is chosen.
  Window().SelectModel(LensModelId::kFov);
  Window().SelectModel(LensModelId::kFisheye);
  EXPECT_EQ(Window().ValueBox(0)->text(), QStringLiteral("0.3"));
  // Closed and opened again, it starts afresh from the camera.
  Window().close();
  dlg_->OpenLensModel();
  EXPECT_EQ(Window().SelectedModel(), LensModelId::kBrown4);
}

}  // namespace
