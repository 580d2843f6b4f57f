#pragma once
// The main dialog: every input of the viewer in a control, the commands "Set", "Apply",
// "Save Settings" and OK, the object radio buttons, the two label switches, and the keyboard
// navigation of the camera. It owns the viewer state by value; the picture is shown through an
// ImageSink (the window "image" in the program, a recorder in tests).
//
// Every command has one shape: data exchange from the controls into the members (a box that
// cannot be read is reported and the command goes on with the members as they are), the
// command's own step on the camera, then Refresh. The start-up runs when the dialog is first
// shown: the settings file, the controls, the camera, the objects and the first picture.
#include <QDialog>
#include <QIcon>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "study/study.h"
#include "ui/image_window.h"
#include "viewer/navigation.h"
#include "viewer/viewer.h"

class QMenu;
class FitLensWindow;
class LensModelWindow;
class LensWindow;
class MatricesWindow;
class NavigationKeyFilter;
class OverviewWindow;
class StudyWindow;
class UndistortedWindow;

class CQuorvistaDlg : public QDialog {
  Q_OBJECT

 public:
  // The program uses the window "image" (the constructor without arguments); tests pass a sink
  // of their own.
  explicit CQuorvistaDlg(ImageSink show);
  CQuorvistaDlg();
  ~CQuorvistaDlg() override;

  const ViewerState& State() const { return m_state; }

  // The control of the given id (nullptr when there is none).
  QWidget* Control(int id) const;

  // One pass of the data exchange: to the controls (false) or from the controls (true). A failed
  // pass from the controls shows its message, puts the focus on the box with its text selected,
  // and returns false.
  bool UpdateData(bool saveAndValidate = true);

  // Commands.
  void OnSet();
  void OnApply();
  void OnObjectType();
  void OnShowPixelCoord();
  void OnShowWorldCoord();
  void OnSaveSettings();
  // One press of a navigation key, wherever it was pressed; modifier is Shift or Ctrl held.
  void OnKeyDown(NavKey key, bool modifier);

  // OK: closes the image windows, then ends the dialog if the data exchange succeeds.
  void accept() override;
  // Cancel (Escape, the close box, the window manager's close): closes the image windows and
  // ends the dialog without data exchange.
  void reject() override;

  // The entries of the dialog's context menu, the About entry last after a separator.
  void FillContextMenu(QMenu& menu);
  void ShowAboutBox();
  // The note on the navigation keys (F1).
  void ShowKeyHelp();

  // The window "overview" (F2, "Scene Overview"): opened or closed.
  void ToggleOverview();
  bool OverviewOpen() const;
  const OverviewWindow& Overview() const { return *m_overview; }
  // The window "Camera Matrices" (F3): shown or closed.
  void ToggleMatrices();
  bool MatricesShown() const;
  const MatricesWindow& Matrices() const { return *m_matrices; }
  // The drawing switches "Curved Edges" and "Pinhole Ghost" of the context menu: each turns its
  // member over and redraws. Off at start-up, not stored in the settings file.
  void ToggleCurvedEdges();
  void TogglePinholeGhost();
  // The window "lens" (F4, "Lens Distortion"): opened or closed.
  void ToggleLens();
  bool LensOpen() const;
  const LensWindow& Lens() const { return *m_lens; }
  LensWindow& Lens() { return *m_lens; }
  // The window "Calibration Study" (F5): shown or closed. While it is shown with a result, the
  // overview draws the study's boards.
  void ToggleStudy();
  bool StudyShown() const;
  StudyWindow& Study() const { return *m_study; }

  // The window "undistorted" (F6, "Undistorted View"): opened or closed.
  void ToggleUndistorted();
  bool UndistortedOpen() const;
  UndistortedWindow& Undistorted() const { return *m_undistorted; }

  // "Lens Model...": opens the window "Lens Model" (or brings it to the front) with the lens of
  // the camera in use.
  void OpenLensModel();
  LensModelWindow& LensModels() const { return *m_lensModel; }
  // The window's "Apply" of a lens it has checked: as "Apply", the boxes are taken over and a
  // focal length or image size that "Apply" refuses is refused with its message, changing
  // nothing; then the lens model goes into the camera (ApplyLensModel) and every window follows.
  void ApplyLens(LensModelId id, int count, const double* params);

  // "Fit Lens Model..." (the Lens Model window's button, key F in the window "lens"): opens the
  // window "Fit Lens Model" (or brings it to the front). A fit that succeeds is shown as its error
  // map in the window "lens", opened when closed.
  void OpenFitLens();
  FitLensWindow& FitLens() const { return *m_fit; }
  // Its "Use Fit": the fitted camera's fx, fy, cx, cy and lens, applied as ApplyLens applies a
  // lens (the boxes taken over first, what "Apply" refuses refused, every window following).
  void UseFittedCamera(const CameraModel& fitted);

  // "Load Camera...": as "Apply", the boxes are taken over, then the intrinsics, lens model and
  // image size of a camera file go into the boxes and the camera, and the picture is redrawn;
  // the pose stays. id picks a camera of a file of several, model (a lens model's name) reads
  // the file's lens numbers as that model; empty: the file's only camera, its own model. A
  // refused file is reported and changes nothing; what was assumed or left out is reported after
  // loading. The menu entry asks for the file with a file dialog first, and for the camera from
  // a list where the file holds several; "Load Camera As..." also asks for the model.
  void LoadCamera(const QString& path, const QString& id = QString(),
                  const QString& model = QString());
  void OnLoadCamera();
  // The file's camera to load: its id, or empty for a file of one; false when the user cancels
  // or the file is refused (reported).
  bool ChooseFileCamera(const QString& path, QString& id,
                        const QString& title = QStringLiteral("Load Camera"));
  void OnLoadCameraAs();
  // "Save Camera...": the camera in use and the picture's size, in the format of the file's name
  // (.yml, .yaml: OpenCV; .txt: COLMAP) or the one given. A lens model no format written here
  // holds is refused with one line, from the menu before a file is asked for; one the chosen
  // format cannot hold, with the formats that can.
  void SaveCamera(const QString& path);
  void SaveCamera(const QString& path, CameraFormat format);
  void OnSaveCamera();
  // "Compare with Camera...": the window "lens" (opened when closed) shows how far a camera file's
  // camera puts the ray the camera in use gives each pixel, and follows the camera in use. The
  // file is read as "Load Camera" reads it (id picks a camera of a file of several; the menu
  // entry asks for the file and the camera as "Load Camera..." does); a refused file is reported
  // and nothing changes. "Compare After Rotation Fit" (checkable) fits the turn of the file's
  // frame first, for the comparison shown and the next; "Stop Comparing" (enabled while the
  // window compares) returns it to the lens.
  void CompareWithCamera(const QString& path, const QString& id = QString());
  void OnCompareWithCamera();
  void SetCompareRotation(bool on);
  void StopComparing();
  // "Load Model...": an OBJ file or a point list takes the place of the selected object until an
  // object's radio button is clicked. A refused file is reported and the picture keeps what it
  // showed. The menu entry asks for the file with a file dialog first. (model_commands.cpp)
  void LoadModel(const QString& path);
  void OnLoadModel();
  // "Fit Model to Unit Box": the model loaded now and those loaded later are scaled and moved into
  // the unit cube, or shown as their files give them.
  void SetModelFit(bool fit);
  bool ModelFit() const { return m_modelFit; }

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnInitDialog();
  // The label check box clickedId (member clicked) was clicked; otherId and other are the box and
  // the member of the other switch.
  void OnLabelSwitch(int clickedId, int& clicked, int otherId, int& other);
  // What asked for a new picture: a command or start-up, or a navigation key.
  enum class RefreshCause { kCommand, kKey };
  // Redraws and shows the picture. A refused image size is reported (after a key only when it is
  // not the size reported last) and the old picture stays.
  bool Refresh(RefreshCause cause = RefreshCause::kCommand);
  // The windows beside the picture that follow the camera: the overview, the matrices, the
  // lens and the undistorted view.
  void RefreshCompanions();
  // The matrices of the camera in use into the window "Camera Matrices", with the undistorted
  // view's K' while the window "undistorted" is open.
  void ShowMatrices();
  // A calibration's intrinsics and image size become the camera's, as "Apply" makes the boxes'
  // (Load Camera, the study's Use Estimate); the pose stays.
  void UseIntrinsics(const CameraIntrinsics& intrinsics);
  // Whether "Apply" may put the boxes' intrinsics and image size into the camera; when not, says
  // why (a refused size is also remembered as reported).
  bool IntrinsicsUsable();
  // Whether the camera in use can be written as a calibration file; when not, says why.
  bool SaveCameraAllowed();
  // The main dialog's k1, k2, p1, p2 serve brown4 and opencv's first four terms; under another
  // model they are disabled and their tooltips name it.
  void UpdateLensBoxes();
  // The study's estimate, as UseIntrinsics, with its lens model (refused in a message box when
  // its parameters are not the model's).
  void UseStudyEstimate(const StudyCamera& estimate);
  // ApplyLens, with the fx, fy, cx, cy of intrinsics when given.
  void ApplyLensWith(const CameraModel* intrinsics, LensModelId id, int count,
                     const double* params);
  // F1 to F6 in any window of the program; true when taken.
  bool OnCommandKey(int qtKey);
  void Warn(const QString& text);
  // The file readers and writers' messages start in lower case, as the command line prints them
  // after "quorvista: "; a box shows them as sentences.
  static QString Sentence(const std::string& message);
  // The label switches' tooltips say why a model with too many points shows no labels.
  void UpdateModelNotes();

  ViewerState m_state;
  ImageSink m_show;
  PictureWindow m_imageWindow{kImageWindowName};  // the program's own sink
  QIcon m_icon;
  std::map<int, QWidget*> m_controls;
  std::unique_ptr<NavigationKeyFilter> m_keyFilter;
  std::unique_ptr<OverviewWindow> m_overview;
  MatricesWindow* m_matrices = nullptr;  // a window of its own, owned by the dialog
  std::unique_ptr<LensWindow> m_lens;
  std::unique_ptr<UndistortedWindow> m_undistorted;
  bool m_matricesPlaced = false;
  StudyWindow* m_study = nullptr;  // a window of its own, owned by the dialog
  bool m_studyPlaced = false;
  LensModelWindow* m_lensModel = nullptr;  // a window of its own, owned by the dialog
  bool m_lensModelPlaced = false;
  FitLensWindow* m_fit = nullptr;  // a window of its own, owned by the dialog
  bool m_fitPlaced = false;
  bool m_started = false;
  // The program's own window "image" is placed beside the dialog at start-up.
  bool m_placeImageWindow = false;
  // The refused image size reported last, until a picture is shown again.
  std::optional<std::pair<int, int>> m_warnedSize;
  bool m_modelFit = false;
};
