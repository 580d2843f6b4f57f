// "Load Camera..." and "Save Camera..." with camera files of the field: a file of several cameras
// offers their list (id, model, size) and the camera picked is loaded with its own lens model; a
// camera read as another model ("Load Camera As...") has that model; "Save Camera" writes a model
// other than brown4 in a format that holds it, and the file reads back to the same lens.
#include <QInputDialog>
#include <QString>

#include "calibration/calibration_file.h"
#include "support/test_support.h"
#include "ui_test_support.h"

namespace {

const char kCameras[] =
    "# Camera list with one line of data per camera:\n"
    "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
    "# Number of cameras: 2\n"
    "1 PINHOLE 640 480 500 500 320.5 240.5\n"
    "2 OPENCV_FISHEYE 1280 1024 350 351 640.5 512.5 -0.013 -0.006 0.004 -0.001\n";

class CameraFilesDialogTest : public DialogTest {};

TEST_F(CameraFilesDialogTest, AFileOfSeveralCamerasOffersTheirListAndLoadsTheOnePicked) {
  qvtest::WriteFile("cameras.txt", kCameras);
  Open();
  QStringList offered;
  QString id;
  {
    ModalAnswerer answerer([&offered](QWidget* box) {
      if (auto* input = qobject_cast<QInputDialog*>(box)) {
        offered = input->comboBoxItems();
        input->setTextValue(offered.value(1));
      }
    });
    ASSERT_TRUE(dlg_->ChooseFileCamera(QStringLiteral("cameras.txt"), id));
  }
  EXPECT_EQ(offered, QStringList({QStringLiteral("1 (PINHOLE, 640x480)"),
                                  QStringLiteral("2 (OPENCV_FISHEYE, 1280x1024)")}));
  EXPECT_EQ(id, QStringLiteral("2"));
  {
    ModalAnswerer answerer;
    dlg_->LoadCamera(QStringLiteral("cameras.txt"), id);
    EXPECT_TRUE(answerer.Boxes().empty());
  }
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kFisheye);
  EXPECT_EQ(State().m_camera.lens.params[3], -0.001);
  EXPECT_EQ(State().m_camera.cx, 640.0);
  EXPECT_EQ(State().m_camera.fy, 351.0);
  EXPECT_EQ(State().m_imageWidth, 1280);

  // Saved as OpenCV YAML, the fisheye reads back as itself.
  {
    ModalAnswerer answerer;
    dlg_->SaveCamera(QStringLiteral("fisheye.yml"));
    EXPECT_TRUE(answerer.Boxes().empty());
  }
  CameraIntrinsics back;
  std::string message;
  ASSERT_TRUE(ReadCalibrationFile("fisheye.yml", back, message)) << message;
  EXPECT_EQ(back.model, LensModelId::kFisheye);
  EXPECT_EQ(back.modelParams[0], -0.013);
  EXPECT_EQ(back.cx, 640.0);
}

TEST_F(CameraFilesDialogTest, ACameraReadAsAnotherModelAndAModelAFormatCannotHold) {
  qvtest::WriteFile("cameras.txt", kCameras);
  Open();
  {
    ModalAnswerer answerer;
    dlg_->LoadCamera(QStringLiteral("cameras.txt"), QStringLiteral("2"), QStringLiteral("brown4"));
    EXPECT_TRUE(answerer.Boxes().empty());
  }
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kBrown4);
  EXPECT_EQ(State().m_camera.k1, -0.013);
  EXPECT_EQ(State().m_camera.p2, -0.001);

  // fov: COLMAP's cameras.txt holds it, OpenCV YAML does not.
  {
    ModalAnswerer answerer;
    dlg_->LoadCamera(QStringLiteral("cameras.txt"), QStringLiteral("1"), QStringLiteral("fov"));
  }
  EXPECT_EQ(State().m_camera.lens.id, LensModelId::kFov);
  {
    ModalAnswerer answerer;
    dlg_->SaveCamera(QStringLiteral("fov.yml"));
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].text,
              QStringLiteral("The camera could not be saved to 'fov.yml': OpenCV YAML cannot hold "
                             "the lens model fov; COLMAP cameras.txt and Kalibr camchain can."));
  }
  {
    ModalAnswerer answerer;
    dlg_->SaveCamera(QStringLiteral("fov.txt"));
    EXPECT_TRUE(answerer.Boxes().empty());
  }
  CameraIntrinsics back;
  std::string message;
  ASSERT_TRUE(ReadCalibrationFile("fov.txt", back, message)) << message;
  EXPECT_EQ(back.model, LensModelId::kFov);
  EXPECT_EQ(back.width, 640);
}

}  // namespace
