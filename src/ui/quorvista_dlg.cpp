/*
 * Runs the main dialog: its boxes, commands, keys and companion windows work on one viewer state,
 * m_state. A typical command takes the boxes over with UpdateData(true), changes the state, writes
 * the boxes back if it changed their values itself, and calls Refresh, which draws the picture and
 * then brings the companion windows up to date. Navigation keys change the state without reading
 * the boxes first. The companion windows are made in the constructor and hand their results back
 * through hooks, while settings and the first picture wait until the dialog is first shown.
 * Cameras from files are read into locals and reach the state only after a successful read.
 */
#include "ui/quorvista_dlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <vector>

#include "calibration/calibration_file.h"
#include "calibration/camera_matrices.h"
#include "geometry/lens_projection.h"
#include "lensfit/undistorted_camera.h"
#include "settings/message_text.h"
#include "settings/settings_file.h"
#include "study/study_pictures.h"
#include "ui/about_dlg.h"
#include "ui/control_ids.h"
#include "ui/data_exchange.h"
#include "ui/dialog_template.h"
#include "ui/fit_window.h"
#include "ui/image_window.h"
#include "ui/key_filter.h"
#include "ui/lens_model_window.h"
#include "ui/lens_window.h"
#include "ui/matrices_window.h"
#include "ui/overview_window.h"
#include "ui/study_window.h"
#include "ui/undistorted_window.h"
#include "ui/window_placement.h"

namespace {

// Space between the program's windows where it places them itself.
constexpr int kWindowMargin = 24;

constexpr const char* kAppName = "Quorvista";
constexpr const char* kSaveFailed = "fail to save settings!";
constexpr const char* kBadFocalLength =
    "The focal lengths fx and fy must be finite and non-zero.\n"
    "The camera parameters were not applied; the picture is unchanged.";
constexpr const char* kKeyHelp =
    "Navigation keys (in this dialog and in the window \"image\"):\n\n"
    "Up / Down\twalk forward / back\n"
    "Left / Right\tturn left / right\n"
    "Shift or Ctrl + Left / Right\tstep along the world x axis\n"
    "Shift or Ctrl + Up / Down\ttilt up / down\n"
    "Page Up / Page Down\traise / lower the camera\n\n"
    "They act in this dialog and in the windows \"image\", \"overview\", \"Camera "
    "Matrices\", \"lens\", \"undistorted\", \"Calibration Study\" and \"Lens "
    "Model\".\n\n"
    "F1\tthis note\n"
    "F2\topen or close the scene overview (drag to turn it, wheel to zoom, double-click for "
    "the start view)\n"
    "F3\topen or close the camera's matrices\n"
    "F4\topen or close the lens distortion (A in it: the field angle or the shift; D: the "
    "terms a calibration file lost; F: fit another lens model)\n"
    "F5\topen or close the calibration study\n"
    "F6\topen or close the undistorted view ([ and ] in it: lower or raise the balance)\n"
    "Enter runs \"Set\"; Escape ends the program.";

// Negative values pass; zero, infinities and NaN do not.
bool UsableFocalLength(double f) { return std::isfinite(f) && f != 0.0; }

// The main dialog's boxes of the four-term lens.
constexpr int kLensBoxIds[] = {kIdcK1, kIdcK2, kIdcP1, kIdcP2};
// Runs parallel to kLensBoxIds: UpdateLensBoxes uses one index for both, so the order must stay
// the same.
constexpr const char* kLensBoxNames[] = {"k1", "k2", "p1", "p2"};

}  // namespace

// The other constructor is run with an empty sink, which is not called there because the first
// Refresh waits for showEvent. Only this constructor sets m_placeImageWindow, so a dialog given
// its own sink does not arrange windows on the screen.
CQuorvistaDlg::CQuorvistaDlg() : CQuorvistaDlg(ImageSink()) {
  m_show = [this](const cv::Mat& image) { m_imageWindow.Show(image); };
  m_placeImageWindow = true;
}

CQuorvistaDlg::CQuorvistaDlg(ImageSink show)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_show(std::move(show)),
      m_icon(ApplicationIcon()) {
  m_controls = BuildDialog(*this, MainDialogTemplate());

  // A control that the template lacks, or that is not a button, is passed over without an error.
  auto onClick = [this](int id, void (CQuorvistaDlg::*handler)()) {
    if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) {
      connect(button, &QAbstractButton::clicked, this, handler);
    }
  };
  onClick(kIdcSet, &CQuorvistaDlg::OnSet);
  onClick(kIdcApply, &CQuorvistaDlg::OnApply);
  onClick(kIdcSaveSettings, &CQuorvistaDlg::OnSaveSettings);
  for (int id : kObjectRadioIds) onClick(id, &CQuorvistaDlg::OnObjectType);
  onClick(kIdcShowPixelCoord, &CQuorvistaDlg::OnShowPixelCoord);
  onClick(kIdcShowWorldCoord, &CQuorvistaDlg::OnShowWorldCoord);
  if (auto* ok = qobject_cast<QAbstractButton*>(Control(kIdOk))) {
    connect(ok, &QAbstractButton::clicked, this, &CQuorvistaDlg::accept);
  }

  // The controls show the construction values until start-up has run.
  UpdateData(false);
  if (QWidget* first = Control(kIdcCamX)) first->setFocus();

  m_overview = std::make_unique<OverviewWindow>(m_state);
  m_matrices = new MatricesWindow(this);
  m_lens = std::make_unique<LensWindow>(m_state);
  m_undistorted = std::make_unique<UndistortedWindow>(m_state);
  // While the undistorted view is open, the lens window outlines what it keeps.
  m_lens->SetKeptSource([this](double& balance, double& fovScale) {
    // With the undistorted view closed the two outputs are left untouched, and false says so.
    if (!m_undistorted->IsOpen()) return false;
    balance = m_undistorted->Balance();
    fovScale = m_undistorted->FovScale();
    return true;
  });
  m_undistorted->SetChanged([this] {
    m_lens->Redraw();
    if (m_matrices->isVisible()) ShowMatrices();
  });
  StudyWindow::Hooks hooks;
  hooks.camera = [this] { return StudyCamera(CurrentIntrinsics(m_state), m_state.m_camera.lens); };
  hooks.useEstimate = [this](const StudyCamera& estimate) { UseStudyEstimate(estimate); };
  hooks.resultChanged = [this] { RefreshCompanions(); };
  // m_study is set only further down. That works because the function reads the member when it is
  // called, and the overview calls it only from a redraw while open, which cannot happen before
  // this constructor has ended.
  m_overview->SetOutlineSource([this](std::vector<OverviewOutline>& outlines) {
    if (const StudyResult* study = m_study->ShownResult()) {
      outlines = StudyOutlines(*study, m_state.m_camera);
    }
  });
  hooks.warn = [this](const QString& text) { Warn(text); };
  m_study = new StudyWindow(this, std::move(hooks));
  LensModelWindow::Hooks lensHooks;
  lensHooks.apply = [this](LensModelId id, int count, const double* params) {
    ApplyLens(id, count, params);
  };
  lensHooks.warn = [this](const QString& text) { Warn(text); };
  lensHooks.fit = [this] { OpenFitLens(); };
  m_lensModel = new LensModelWindow(this, std::move(lensHooks));
  FitLensWindow::Hooks fitHooks;
  fitHooks.camera = [this] {
    return FitSource{m_state.m_camera, m_state.m_imageWidth, m_state.m_imageHeight};
  };
  // The map is handed over before the window opens. ToggleLens would close a window that is
  // already open, hence the test.
  fitHooks.fitted = [this](const CameraModel& source, const LensFit& fit,
                           const FitRequest& request) {
    m_lens->ShowFitMap(source, fit, request);
    if (!m_lens->IsOpen()) ToggleLens();
  };
  fitHooks.use = [this](const CameraModel& fitted) { UseFittedCamera(fitted); };
  m_fit = new FitLensWindow(this, std::move(fitHooks));
  m_lens->SetFitKey([this] { OpenFitLens(); });

  // Two ways in for keys: navigation keys go to OnKeyDown with their modifier, others to
  // OnCommandKey, whose result tells whether the key was one of its own.
  m_keyFilter = std::make_unique<NavigationKeyFilter>(
      this, [this](NavKey key, bool modifier) { OnKeyDown(key, modifier); },
      [this](int qtKey) { return OnCommandKey(qtKey); });
}

CQuorvistaDlg::~CQuorvistaDlg() = default;

// Gives nullptr for an id the dialog does not have, so callers test the result before they use it.
QWidget* CQuorvistaDlg::Control(int id) const {
  const auto found = m_controls.find(id);
  return found != m_controls.end() ? found->second : nullptr;
}

// False writes the state to the boxes and cannot fail. True reads the boxes into the state; at a
// box that cannot be read it warns, puts the focus there with the text selected and returns false.
// Many commands ignore that result and go on with the state as the stopped exchange left it.
bool CQuorvistaDlg::UpdateData(bool saveAndValidate) {
  const ControlLookup lookup = [this](int id) { return Control(id); };
  if (!saveAndValidate) {
    ExchangeToControls(m_state, lookup);
    return true;
  }
  ExchangeFailure failure;
  if (ExchangeFromControls(m_state, lookup, &failure)) return true;
  Warn(QString::fromUtf8(failure.message));
  if (auto* box = qobject_cast<QLineEdit*>(Control(failure.controlId))) {
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
  }
  return false;
}

void CQuorvistaDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the dialog is shown, after hiding too; the flag makes start-up
  // run once.
  if (!m_started) {
    m_started = true;
    OnInitDialog();
  }
}

void CQuorvistaDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  // When no settings are loaded, the boxes keep the construction values that the constructor wrote
  // into them.
  if (LoadSettings(m_state)) UpdateData(false);
  ConfigureViewer(m_state);
  const bool shown = Refresh();
  // Only after a picture was drawn, since the image window comes into being when its first picture
  // is shown.
  if (m_placeImageWindow && shown) {
    // The dialog at the top left of the screen and the picture to its right, so that neither
    // hides the other (a window manager may still place them its own way).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    move(screen.left() + kWindowMargin, screen.top() + kWindowMargin);
    // The dialog's frame is asked after the move, so the picture lines up with its new place. On a
    // screen starting at 0, a frame 400 wide at x = 24 has its right edge at 423, and the picture
    // starts at 447.
    MoveImageWindow(frameGeometry().right() + kWindowMargin, frameGeometry().top());
  }
  if (QWidget* first = Control(kIdcCamX)) first->setFocus();
}

// Draws the picture, then updates the companion windows, then reports what went wrong. Returns
// true only when a picture was shown; the cause decides whether a refused size is mentioned again.
bool CQuorvistaDlg::Refresh(RefreshCause cause) {
  std::string error;
  bool shown = false;
  // ::Refresh returns false only for an image size it refuses; anything else that stops the
  // picture arrives as an exception.
  bool sizeRefused = false;
  try {
    shown = ::Refresh(m_state, m_show, &error);
    sizeRefused = !shown;
  } catch (const std::exception& e) {
    error = std::string("The picture could not be drawn: ") + e.what();
  }
  // The overview and the matrices follow the camera even when the picture's size is refused.
  RefreshCompanions();
  if (shown) {
    // After a good picture the remembered size is forgotten, so the same bad size entered later is
    // reported anew, even on a key.
    m_warnedSize.reset();
    return true;
  }
  if (sizeRefused) {
    // A refused size is reported once; a key press (auto-repeat included) does not report it
    // again, unless the size has changed since. A command asks for the picture and hears why not.
    const std::pair<int, int> size(m_state.m_imageWidth, m_state.m_imageHeight);
    // Holding an arrow key down at a refused size therefore gives one message, not one for every
    // repeat. A command passes this test whatever was reported before.
    if (cause == RefreshCause::kKey && m_warnedSize == size) return false;
    m_warnedSize = size;
  }
  // Exceptions do not go through the size check above and are reported every time.
  Warn(QString::fromStdString(error));
  return false;
}

// The common way for a camera read from a file and for a study's estimate with the four-term lens.
// The boxes are written back before the redraw because the new values did not come from them.
void CQuorvistaDlg::UseIntrinsics(const CameraIntrinsics& intrinsics) {
  // As "Apply": the boxes are taken over first, so that nothing typed is lost; the new values
  // then replace the intrinsics and the image size.
  UpdateData(true);
  ApplyCalibration(m_state, intrinsics);
  UpdateData(false);
  Refresh();
}

void CQuorvistaDlg::UseStudyEstimate(const StudyCamera& estimate) {
  const LensModel& lens = estimate.lens;
  // For this model the intrinsics are applied alone, without a separate ApplyLensModel call.
  if (lens.id == LensModelId::kBrown4) {
    UseIntrinsics(estimate.intrinsics);
    return;
  }
  std::string why;
  // Checked before the boxes are taken over, so a refused estimate leaves state, boxes and picture
  // as they were.
  if (!CheckLensParameters(lens.id, lens.count, lens.params, why)) {
    Warn(QStringLiteral("The estimate is not a lens of its model: ") + QString::fromStdString(why) +
         QLatin1Char('.'));
    return;
  }
  // As "Apply", then the estimate's lens model with its parameters.
  UpdateData(true);
  ApplyCalibration(m_state, estimate.intrinsics);
  // After ApplyCalibration, so that the estimate's own lens model is the one that stays.
  ApplyLensModel(m_state, lens.id, lens.count, lens.params);
  UpdateData(false);
  Refresh();
}

// Called by every Refresh, also when the picture failed, and by the study when its result changes.
// The lens boxes are updated whichever windows are open; the text windows are only worked on while
// visible, which is why ToggleMatrices and OpenLensModel fill theirs before showing them.
void CQuorvistaDlg::RefreshCompanions() {
  UpdateLensBoxes();
  if (m_lensModel->isVisible()) {
    const double k[4] = {m_state.m_k1, m_state.m_k2, m_state.m_p1, m_state.m_p2};
    m_lensModel->Follow(m_state.m_camera, k, false);
  }
  m_overview->Redraw();
  m_lens->Redraw();
  m_undistorted->Redraw();
  if (m_matrices->isVisible()) ShowMatrices();
}

// K' is added only while the undistorted view is open and its camera can be computed. The open
// test comes first, so nothing is computed for a closed view.
void CQuorvistaDlg::ShowMatrices() {
  const CameraMatrices matrices =
      ComputeCameraMatrices(m_state.m_camera, m_state.m_imageWidth, m_state.m_imageHeight);
  UndistortedView view;
  std::string message;
  const bool undistorted =
      m_undistorted->IsOpen() &&
      UndistortedCamera(m_state.m_camera, m_state.m_imageWidth, m_state.m_imageHeight,
                        m_undistorted->Balance(), m_undistorted->FovScale(), view, message);
  // If the computation fails, the text simply goes without K'; the message it gave is not shown
  // here.
  m_matrices->ShowMatrices(matrices, undistorted ? &view : nullptr);
}

// exec runs an event loop of its own and returns once the box is closed. Refresh and
// IntrinsicsUsable therefore record the refused size before they call this, not after.
void CQuorvistaDlg::Warn(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kAppName), text, QMessageBox::Ok, this);
  box.exec();
}

// Turns a message into the start of a sentence: "file not found" becomes "File not found". The
// test for an empty text is needed because there is no first character to change.
QString CQuorvistaDlg::Sentence(const std::string& message) {
  QString sentence = QString::fromStdString(message);
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  return sentence;
}

// All boxes are read into the state, but SetPose hands the camera only the position and the two
// angles. A focal length typed at the same time waits in m_state for ApplyIntrinsics.
void CQuorvistaDlg::OnSet() {
  UpdateData(true);
  SetPose(m_state.m_camera, m_state.m_camX, m_state.m_camY, m_state.m_camZ, m_state.m_pan,
          m_state.m_tilt);
  Refresh();
}

// Tests the members, not the boxes, so UpdateData(true) must have run before. It gives its own
// warning, and the callers just return on false. Focal lengths are tested first, so with both
// wrong only they are reported.
bool CQuorvistaDlg::IntrinsicsUsable() {
  // What the camera cannot take is refused as a whole: the camera stays as it was.
  if (!UsableFocalLength(m_state.m_fx) || !UsableFocalLength(m_state.m_fy)) {
    Warn(QString::fromUtf8(kBadFocalLength));
    return false;
  }
  const std::string sizeProblem = CheckImageSize(m_state.m_imageWidth, m_state.m_imageHeight);
  if (!sizeProblem.empty()) {
    // Reported now; the keys that follow redraw in vain at this size without saying it again.
    m_warnedSize = std::make_pair(m_state.m_imageWidth, m_state.m_imageHeight);
    Warn(QString::fromStdString(sizeProblem));
    return false;
  }
  return true;
}

void CQuorvistaDlg::OnApply() {
  UpdateData(true);
  // After a refusal the typed values stay in the boxes for correction, while ApplyIntrinsics has
  // not run and the camera is unchanged.
  if (!IntrinsicsUsable()) return;
  ApplyIntrinsics(m_state);
  Refresh();
}

void CQuorvistaDlg::ApplyLens(LensModelId id, int count, const double* params) {
  // No intrinsics are given, so those in the boxes are applied along with the lens.
  ApplyLensWith(nullptr, id, count, params);
}

void CQuorvistaDlg::ApplyLensWith(const CameraModel* intrinsics, LensModelId id, int count,
                                  const double* params) {
  // The boxes are read and tested even when intrinsics are given: the image size still comes from
  // them, and a value that cannot be used stops the command before the lens is touched.
  UpdateData(true);
  if (!IntrinsicsUsable()) return;
  // Must follow UpdateData(true), which would otherwise put the boxes' old values back over the
  // fitted ones. The exchange further down then shows the new values in the boxes.
  if (intrinsics != nullptr) {
    m_state.m_fx = intrinsics->fx;
    m_state.m_fy = intrinsics->fy;
    m_state.m_cx = intrinsics->cx;
    m_state.m_cy = intrinsics->cy;
  }
  ApplyLensModel(m_state, id, count, params);
  // brown4's and opencv's first four values are the boxes k1, k2, p1, p2.
  UpdateData(false);
  Refresh();
}

// Takes over the result of a lens fit, its focal lengths and principal point together with its
// lens. Everything is tested first, so a fit that is refused changes nothing.
void CQuorvistaDlg::UseFittedCamera(const CameraModel& fitted) {
  double params[kMaxLensParameters];
  const int count = LensParameters(fitted, params);
  std::string why;
  // From here on the text in why is also the verdict: empty means accepted. That is why a lens
  // check that fails without giving a reason gets a stock one; without it the lens would pass as
  // good.
  if (!UsableFocalLength(fitted.fx) || !UsableFocalLength(fitted.fy) || !std::isfinite(fitted.cx) ||
      !std::isfinite(fitted.cy)) {
    why = "its focal lengths or principal point are not finite";
  } else if (!CheckLensParameters(fitted.lens.id, count, params, why) && why.empty()) {
    why = "its lens is not one of its model";
  }
  if (!why.empty()) {
    Warn(QStringLiteral("The fitted camera was not applied: ") + QString::fromStdString(why) +
         QLatin1Char('.'));
    return;
  }
  ApplyLensWith(&fitted, fitted.lens.id, count, params);
}

// The four lens boxes can be edited only while the lens in the state is brown4 or opencv, whose
// first four values they hold. For other models they are greyed out, with a tooltip naming the box
// and the model in use.
void CQuorvistaDlg::UpdateLensBoxes() {
  const LensModelId id = m_state.m_lens.id;
  const bool fourTerms = id == LensModelId::kBrown4 || id == LensModelId::kOpenCV;
  for (int i = 0; i < 4; ++i) {
    QWidget* box = Control(kLensBoxIds[i]);
    if (box == nullptr) continue;
    const QString tip = fourTerms ? QString()
                                  : QStringLiteral(
                                        "%1 is not a parameter of the lens model %2 "
                                        "(context menu: Lens Model...)")
                                        .arg(QString::fromUtf8(kLensBoxNames[i]),
                                             QString::fromUtf8(LensModelInfoOf(id).name));
    // Set only on a change, since this runs after every command and key.
    if (box->isEnabled() != fourTerms) box->setEnabled(fourTerms);
    if (box->toolTip() != tip) box->setToolTip(tip);
  }
}

void CQuorvistaDlg::OpenLensModel() {
  const double k[4] = {m_state.m_k1, m_state.m_k2, m_state.m_p1, m_state.m_p2};
  // A window that is already open skips this part and is only brought to the front, so that what
  // was typed in it is not replaced.
  if (!m_lensModel->isVisible()) {
    // Opened afresh: the camera's lens, whatever was typed before it was closed.
    m_lensModel->Follow(m_state.m_camera, k, true);
    // Placed once, below the dialog; later openings leave it where the user moved it.
    if (!m_lensModelPlaced) {
      m_lensModelPlaced = true;
      m_lensModel->move(frameGeometry().left(), frameGeometry().bottom() + kWindowMargin);
    }
    m_lensModel->show();
    m_lensModel->ModelList()->setFocus(Qt::OtherFocusReason);
  }
  m_lensModel->raise();
  m_lensModel->activateWindow();
}

// Choosing a built-in object only clears the switch that shows the loaded model; the model itself
// stays in the state. The notes are updated after the switch because they ask which model is
// shown.
void CQuorvistaDlg::OnObjectType() {
  UpdateData(true);
  m_state.m_showModel = false;
  UpdateModelNotes();
  Refresh();
}

// The clicked switch is passed first and the other one second; OnShowWorldCoord passes the same
// four in mirrored order.
void CQuorvistaDlg::OnShowPixelCoord() {
  OnLabelSwitch(kIdcShowPixelCoord, m_state.m_showPixelCoord, kIdcShowWorldCoord,
                m_state.m_showWorldCoord);
}

void CQuorvistaDlg::OnShowWorldCoord() {
  OnLabelSwitch(kIdcShowWorldCoord, m_state.m_showWorldCoord, kIdcShowPixelCoord,
                m_state.m_showPixelCoord);
}

// Serves both label boxes. The two members come by reference, so the writes below go straight into
// the state, after the exchange and therefore over whatever it read for them.
void CQuorvistaDlg::OnLabelSwitch(int clickedId, int& clicked, int otherId, int& other) {
  UpdateData(true);
  // The clicked box's own state decides, not the member: an exchange stopped by a bad box before
  // the check boxes leaves the members as they were.
  const auto* box = qobject_cast<QAbstractButton*>(Control(clickedId));
  const bool on = box != nullptr && box->isChecked();
  // The members are ints that hold 1 for on and 0 for off.
  clicked = on ? 1 : 0;
  if (on) {
    // At most one kind of label: the other switch goes off, its box without a data exchange.
    other = 0;
    if (auto* otherBox = qobject_cast<QAbstractButton*>(Control(otherId))) {
      // setChecked does not emit clicked, so the other box's handler does not run and the picture
      // is drawn once, by the Refresh below.
      otherBox->setChecked(false);
    }
  }
  Refresh();
}

// What is handed to SaveSettings is the state after the boxes were taken over, so values typed but
// not yet applied to the camera are in it too.
void CQuorvistaDlg::OnSaveSettings() {
  UpdateData(true);
  if (!SaveSettings(m_state)) Warn(QString::fromUtf8(kSaveFailed));
}

// The step starts from the state and the boxes are then rewritten from it, without being read
// first: text typed and not yet taken over by a command is replaced. The cause passed on keeps a
// held key from repeating the message about a refused size.
void CQuorvistaDlg::OnKeyDown(NavKey key, bool modifier) {
  NavigationStep(m_state, key, modifier);
  UpdateData(false);
  Refresh(RefreshCause::kKey);
}

void CQuorvistaDlg::accept() {
  m_overview->Close();
  m_lens->Close();
  m_undistorted->Close();
  m_matrices->close();
  m_study->close();
  m_lensModel->close();
  m_fit->close();
  CloseImageWindows();
  // The dialog ends only when the boxes can be read. Otherwise UpdateData has warned and put the
  // focus on the bad box, and the dialog stays open.
  if (UpdateData(true)) QDialog::accept();
}

// Unlike accept, this does not read the boxes, so a value that cannot be read does not keep the
// dialog open.
void CQuorvistaDlg::reject() {
  m_overview->Close();
  m_lens->Close();
  m_undistorted->Close();
  m_matrices->close();
  m_study->close();
  m_lensModel->close();
  m_fit->close();
  CloseImageWindows();
  QDialog::reject();
}

// The menu is filled anew each time it is opened, so check marks and enabled states are read from
// the windows and the state at that moment. The key names after the tab are only text shown at the
// right; the keys themselves are handled in OnCommandKey.
void CQuorvistaDlg::FillContextMenu(QMenu& menu) {
  menu.addAction(QStringLiteral("Navigation &Keys...\tF1"), this, &CQuorvistaDlg::ShowKeyHelp);
  QAction* overview =
      menu.addAction(QStringLiteral("Scene &Overview\tF2"), this, &CQuorvistaDlg::ToggleOverview);
  overview->setCheckable(true);
  overview->setChecked(OverviewOpen());
  QAction* matrices =
      menu.addAction(QStringLiteral("Camera &Matrices\tF3"), this, &CQuorvistaDlg::ToggleMatrices);
  matrices->setCheckable(true);
  matrices->setChecked(MatricesShown());
  QAction* lens =
      menu.addAction(QStringLiteral("Le&ns Distortion\tF4"), this, &CQuorvistaDlg::ToggleLens);
  lens->setCheckable(true);
  lens->setChecked(LensOpen());
  QAction* study =
      menu.addAction(QStringLiteral("Calibration &Study\tF5"), this, &CQuorvistaDlg::ToggleStudy);
  study->setCheckable(true);
  study->setChecked(StudyShown());
  QAction* undistorted = menu.addAction(QStringLiteral("Undis&torted View\tF6"), this,
                                        &CQuorvistaDlg::ToggleUndistorted);
  undistorted->setCheckable(true);
  undistorted->setChecked(UndistortedOpen());
  menu.addSeparator();
  QAction* curved =
      menu.addAction(QStringLiteral("C&urved Edges"), this, &CQuorvistaDlg::ToggleCurvedEdges);
  curved->setCheckable(true);
  curved->setChecked(m_state.m_curvedEdges);
  QAction* ghost =
      menu.addAction(QStringLiteral("Pinhole &Ghost"), this, &CQuorvistaDlg::TogglePinholeGhost);
  ghost->setCheckable(true);
  ghost->setChecked(m_state.m_pinholeGhost);
  menu.addSeparator();
  menu.addAction(QStringLiteral("L&ens Model..."), this, &CQuorvistaDlg::OpenLensModel);
  menu.addAction(QStringLiteral("&Load Camera..."), this, &CQuorvistaDlg::OnLoadCamera);
  menu.addAction(QStringLiteral("Load Camera &As..."), this, &CQuorvistaDlg::OnLoadCameraAs);
  menu.addAction(QStringLiteral("&Save Camera..."), this, &CQuorvistaDlg::OnSaveCamera);
  menu.addAction(QStringLiteral("Compare &with Camera..."), this,
                 &CQuorvistaDlg::OnCompareWithCamera);
  // Here the action passes its new check state on, and the setter takes it as it is; the toggles
  // above ignore it and flip the state they find.
  QAction* rotation = menu.addAction(QStringLiteral("Compare After &Rotation Fit"), this,
                                     [this](bool on) { SetCompareRotation(on); });
  rotation->setCheckable(true);
  rotation->setChecked(m_lens->ComparisonRotation());
  QAction* stop =
      menu.addAction(QStringLiteral("Sto&p Comparing"), this, &CQuorvistaDlg::StopComparing);
  // Enabled only for a comparison in an open lens window; the map of a lens fit does not count.
  stop->setEnabled(m_lens->IsOpen() && m_lens->Map() == LensWindow::MapKind::kComparison);
  menu.addSeparator();
  menu.addAction(QStringLiteral("Load Mo&del..."), this, &CQuorvistaDlg::OnLoadModel);
  QAction* fit = menu.addAction(QStringLiteral("&Fit Model to Unit Box"), this,
                                [this](bool on) { SetModelFit(on); });
  fit->setCheckable(true);
  fit->setChecked(m_modelFit);
  menu.addSeparator();
  menu.addAction(QStringLiteral("&Close"), this, &CQuorvistaDlg::reject);
  menu.addSeparator();
  menu.addAction(QStringLiteral("&About Quorvista..."), this, &CQuorvistaDlg::ShowAboutBox);
}

void CQuorvistaDlg::ToggleCurvedEdges() {
  m_state.m_curvedEdges = !m_state.m_curvedEdges;
  Refresh();
}

void CQuorvistaDlg::TogglePinholeGhost() {
  m_state.m_pinholeGhost = !m_state.m_pinholeGhost;
  Refresh();
}

void CQuorvistaDlg::ShowAboutBox() {
  CAboutDlg about(this);
  about.exec();
}

void CQuorvistaDlg::ShowKeyHelp() {
  QString text = QString::fromUtf8(kKeyHelp);
  // The model's summary is added only while a loaded model is the object shown.
  if (const WireModel* model = ShownModel(m_state)) {
    text += QStringLiteral("\n\nModel shown: ") + QString::fromStdString(ModelSummary(*model));
  }
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(kAppName), text, QMessageBox::Ok,
                  this);
  box.exec();
}

// Runs the function keys F1 to F6 and returns true for them; false leaves any other key to whoever
// asked.
bool CQuorvistaDlg::OnCommandKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_F1:
      ShowKeyHelp();
      return true;
    case Qt::Key_F2:
      ToggleOverview();
      return true;
    case Qt::Key_F3:
      ToggleMatrices();
      return true;
    case Qt::Key_F4:
      ToggleLens();
      return true;
    case Qt::Key_F5:
      ToggleStudy();
      return true;
    case Qt::Key_F6:
      ToggleUndistorted();
      return true;
    default:
      return false;
  }
}

namespace {

// The size a window not yet shown will have: its own, at least what its layout needs.
QSize SizeWhenShown(const QWidget& window) {
  // Width and height are compared separately: a size of 640 x 100 with a layout that needs 300 x
  // 200 gives 640 x 200.
  return window.size().expandedTo(window.minimumSizeHint());
}

// Where a window whose client area has the given size opens first: apart from the program's
// windows that are open (ui/window_placement.h). A picture prefers the right of the window "image",
// then below it, then below the dialog; a text window below the dialog, then its right; either then
// beside any open window, then a corner of the screen.
QPoint PlaceApart(const QWidget& dialog, const QWidget* image, QSize size, bool picture,
                  std::initializer_list<const QWidget*> others) {
  // Places are sought on the primary screen only, without its task bars. The size is then enlarged
  // by the dialog's frame: a frame of 410 x 330 around a client area of 400 x 300 turns 640 x 480
  // into 650 x 510.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The frame a window manager adds, as it added it to the dialog.
  size += dialog.frameGeometry().size() - dialog.geometry().size();
  // The dialog is first and the image window, when visible, second; the test of open[1] below
  // relies on this order.
  std::vector<const QWidget*> open{&dialog};
  if (image != nullptr && image->isVisible()) open.push_back(image);
  // Entries may be null, since a picture window that is not open has no widget, and a window that
  // exists but is hidden takes up no room.
  for (const QWidget* window : others) {
    if (window != nullptr && window->isVisible()) open.push_back(window);
  }
  std::vector<QRect> frames;
  for (const QWidget* window : open) frames.push_back(window->frameGeometry());
  std::vector<QPoint> places;
  const auto add = [&places](const std::vector<QPoint>& more) {
    places.insert(places.end(), more.begin(), more.end());
  };
  // True only when the image window is visible, so image is not null inside. A null image cannot
  // match either, because null is not put into the list.
  if (picture && open.size() > 1 && open[1] == image) {
    add(PlacesBeside(image->frameGeometry(), kWindowMargin, false));
  }
  // The order in which places are added is the order of preference. The dialog's come here with
  // the one below it first; the loop after this adds them once more with the right side first.
  add(PlacesBeside(dialog.frameGeometry(), kWindowMargin, true));
  for (const QWidget* window : open)
    add(PlacesBeside(window->frameGeometry(), kWindowMargin, false));
  add(ScreenCorners(screen, size, kWindowMargin));
  // The candidates are weighed against the frames of all open windows gathered above, not only of
  // the one a candidate lies beside.
  return ChoosePlace(screen, size, places, frames);
}

}  // namespace

// After the window's own close box IsOpen is false as well, so the next F2 opens it instead of
// needing two presses.
void CQuorvistaDlg::ToggleOverview() {
  if (m_overview->IsOpen()) {
    m_overview->Close();
  } else {
    // The place is worked out at every opening, but the overview uses it only the first time.
    m_overview->Open(PlaceApart(*this, m_imageWindow.Window(),
                                QSize(kOverviewWidth, kOverviewHeight), true,
                                {m_lens->Window(), m_matrices, m_study}));
  }
}

bool CQuorvistaDlg::OverviewOpen() const { return m_overview->IsOpen(); }

void CQuorvistaDlg::ToggleLens() {
  if (m_lens->IsOpen()) {
    m_lens->Close();
  } else {
    const cv::Size size = m_lens->PictureSize();
    m_lens->Open(PlaceApart(*this, m_imageWindow.Window(), QSize(size.width, size.height), true,
                            {m_overview->Window(), m_matrices, m_study}));
  }
}

bool CQuorvistaDlg::LensOpen() const { return m_lens->IsOpen(); }

void CQuorvistaDlg::ToggleUndistorted() {
  if (m_undistorted->IsOpen()) {
    m_undistorted->Close();
  } else {
    // This window is sized from the image size in the state, not from a constant, so the room it
    // needs follows the camera.
    m_undistorted->Open(PlaceApart(*this, m_imageWindow.Window(),
                                   QSize(m_state.m_imageWidth, m_state.m_imageHeight), true,
                                   {m_overview->Window(), m_lens->Window(), m_matrices, m_study}));
  }
  // The outline of what it keeps and its K' come or go.
  m_lens->Redraw();
  // K' is computed only while the view is open, so the text must be made again after either
  // change.
  if (m_matrices->isVisible()) ShowMatrices();
}

bool CQuorvistaDlg::UndistortedOpen() const { return m_undistorted->IsOpen(); }

void CQuorvistaDlg::ToggleMatrices() {
  if (m_matrices->isVisible()) {
    m_matrices->close();
    return;
  }
  // Filled before it is placed and shown: while hidden it is not kept up to date, and its text may
  // belong to an earlier camera.
  ShowMatrices();
  if (!m_matricesPlaced) {
    // Below the dialog, where the rest of the screen is least likely taken by the pictures, unless
    // another window is there.
    m_matricesPlaced = true;
    m_matrices->move(PlaceApart(*this, m_imageWindow.Window(), SizeWhenShown(*m_matrices), false,
                                {m_overview->Window(), m_lens->Window(), m_study}));
  }
  m_matrices->show();
}

bool CQuorvistaDlg::MatricesShown() const { return m_matrices->isVisible(); }

void CQuorvistaDlg::ToggleStudy() {
  if (m_study->isVisible()) {
    m_study->close();  // cancels a running study; the overview drops the boards
    return;
  }
  // As with the matrices, the place is chosen once, and the flag keeps later openings where the
  // user left the window.
  if (!m_studyPlaced) {
    m_studyPlaced = true;
    m_study->move(PlaceApart(*this, m_imageWindow.Window(), SizeWhenShown(*m_study), false,
                             {m_overview->Window(), m_lens->Window(), m_matrices}));
  }
  m_study->show();
  // Needed after showing, so that an open overview asks for the study's boards again and draws
  // them.
  RefreshCompanions();
}

bool CQuorvistaDlg::StudyShown() const { return m_study->isVisible(); }

// Opens or brings forward but never closes, unlike the toggles. It is reached from the lens
// window's key and from the lens model window, so it may well be open already.
void CQuorvistaDlg::OpenFitLens() {
  if (!m_fit->isVisible()) {
    if (!m_fitPlaced) {
      m_fitPlaced = true;
      m_fit->move(
          PlaceApart(*this, m_imageWindow.Window(), SizeWhenShown(*m_fit), false,
                     {m_overview->Window(), m_lens->Window(), m_matrices, m_study, m_lensModel}));
    }
    m_fit->show();
  }
  m_fit->raise();
  m_fit->activateWindow();
}

// An empty id means that no particular camera of the file was picked, and an empty model that the
// file's own lens model is used. The image size in use goes along as part of the choice.
void CQuorvistaDlg::LoadCamera(const QString& path, const QString& id, const QString& model) {
  CameraIntrinsics intrinsics;
  std::string message;
  CameraChoice choice;
  choice.id = id.toStdString();
  choice.model = model.toStdString();
  choice.widthInUse = m_state.m_imageWidth;
  choice.heightInUse = m_state.m_imageHeight;
  const bool loaded =
      ReadCalibrationFile(QFile::encodeName(path).toStdString(), choice, intrinsics, message);
  // The same string carries the reason for a failure and, after a success, a note on what was
  // read; only the return value tells which.
  if (!loaded) {
    Warn(Sentence(message));
    return;
  }
  UseIntrinsics(intrinsics);
  // What was assumed or left out of the file is said once the picture shows the rest.
  if (!message.empty()) Warn(Sentence(message));
}

namespace {

const QString kCameraFileFilter =
    QStringLiteral("Camera files (*.yml *.yaml *.xml *.json *.txt *.bin);;All files (*)");

}  // namespace

// Returns false both for a file that cannot be listed, after a warning, and for a cancelled
// question, without one. On true, id holds the chosen camera or is empty when there was nothing to
// choose.
bool CQuorvistaDlg::ChooseFileCamera(const QString& path, QString& id, const QString& title) {
  std::vector<FileCamera> cameras;
  std::string message;
  if (!ListCalibrationFile(QFile::encodeName(path).toStdString(), cameras, message)) {
    Warn(Sentence(message));
    return false;
  }
  id.clear();
  // With one camera no question is asked. An empty list returns true as well, and the caller goes
  // on to read the file.
  if (cameras.size() < 2) return true;
  QStringList items;
  for (const FileCamera& camera : cameras) {
    items << QString::fromStdString(DescribeFileCamera(camera));
  }
  bool ok = false;
  // The wording depends on the title's exact text: any title other than "Load Camera" asks what to
  // compare with.
  const QString verb = title == QStringLiteral("Load Camera") ? QStringLiteral("load")
                                                              : QStringLiteral("compare with");
  const QString item = QInputDialog::getItem(
      this, title, QStringLiteral("The file holds %1 cameras; %2:").arg(cameras.size()).arg(verb),
      items, 0, false, &ok);
  // The dialog gives back the text of the item, so its position in the list leads to the camera's
  // id.
  const int index = items.indexOf(item);
  if (!ok || index < 0) return false;
  id = QString::fromStdString(cameras[static_cast<std::size_t>(index)].id);
  return true;
}

void CQuorvistaDlg::OnLoadCamera() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load Camera"), QString(),
                                                    kCameraFileFilter);
  if (path.isEmpty()) return;
  QString id;
  if (ChooseFileCamera(path, id)) LoadCamera(path, id);
}

// Reads a camera only to compare it: the state, the boxes and the picture stay as they are, and
// the result goes to the lens window. No model is chosen, so the file's own is used.
void CQuorvistaDlg::CompareWithCamera(const QString& path, const QString& id) {
  CameraIntrinsics intrinsics;
  std::string message;
  CameraChoice choice;
  choice.id = id.toStdString();
  choice.widthInUse = m_state.m_imageWidth;
  choice.heightInUse = m_state.m_imageHeight;
  const std::string name = QFile::encodeName(path).toStdString();
  if (!ReadCalibrationFile(name, choice, intrinsics, message)) {
    Warn(Sentence(message));
    return;
  }
  // The rotation setting in force is passed back in, so that a new comparison keeps what the menu
  // shows.
  m_lens->ShowComparison(FullLensCameraOf(intrinsics), intrinsics.width, intrinsics.height,
                         PrintableText(QFile::encodeName(QFileInfo(path).fileName()).toStdString()),
                         m_lens->ComparisonRotation());
  if (!m_lens->IsOpen()) ToggleLens();
  // What was assumed or left out of the file is said once the map shows the rest.
  if (!message.empty()) Warn(Sentence(message));
}

void CQuorvistaDlg::OnCompareWithCamera() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Compare with Camera"),
                                                    QString(), kCameraFileFilter);
  if (path.isEmpty()) return;
  QString id;
  if (ChooseFileCamera(path, id, QStringLiteral("Compare with Camera"))) {
    CompareWithCamera(path, id);
  }
}

void CQuorvistaDlg::SetCompareRotation(bool on) { m_lens->SetComparisonRotation(on); }

void CQuorvistaDlg::StopComparing() {
  // A map that belongs to a lens fit is left alone.
  if (m_lens->Map() == LensWindow::MapKind::kComparison) m_lens->StopMap();
}

void CQuorvistaDlg::OnLoadCameraAs() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load Camera As"),
                                                    QString(), kCameraFileFilter);
  if (path.isEmpty()) return;
  QString id;
  if (!ChooseFileCamera(path, id)) return;
  QStringList models;
  models << QStringLiteral("the file's own model");
  // Casting the index relies on the lens models being numbered from 0 without gaps. Model i stands
  // at i + 1 in the list, since the first entry means the file's own.
  for (int i = 0; i < kLensModelCount; ++i) {
    models << QString::fromUtf8(LensModelInfoOf(static_cast<LensModelId>(i)).name);
  }
  bool ok = false;
  const QString model = QInputDialog::getItem(this, QStringLiteral("Load Camera As"),
                                              QStringLiteral("Read the file's lens numbers as:"),
                                              models, 0, false, &ok);
  if (!ok) return;
  // Position 0, the file's own model, becomes an empty string; any other is passed on by its name.
  LoadCamera(path, id, models.indexOf(model) > 0 ? model : QString());
}

void CQuorvistaDlg::SaveCamera(const QString& path) {
  // The OpenCV format is preset, because the result of the lookup by path is not tested.
  CameraFormat format = CameraFormat::kOpenCv;
  CameraFormatOfPath(QFile::encodeName(path).toStdString(), format);
  SaveCamera(path, format);
}

void CQuorvistaDlg::SaveCamera(const QString& path, CameraFormat format) {
  // Tested here too, since a call with a path does not come through OnSaveCamera and its early
  // test.
  if (!SaveCameraAllowed()) return;
  std::string message;
  if (!WriteCameraFile(QFile::encodeName(path).toStdString(), format, CurrentIntrinsics(m_state),
                       message)) {
    Warn(Sentence(message));
  }
}

bool CQuorvistaDlg::SaveCameraAllowed() {
  // An empty list means that no format can hold the camera with its present lens, and then nothing
  // is written.
  if (!FormatsHolding(CurrentIntrinsics(m_state)).empty()) return true;
  Warn(QStringLiteral("Save Camera cannot write the lens model %1: no camera file format written "
                      "here holds it.")
           .arg(QString::fromUtf8(LensModelInfoOf(m_state.m_camera.lens.id).name)));
  return false;
}

void CQuorvistaDlg::OnSaveCamera() {
  // Refused before a file is asked for.
  if (!SaveCameraAllowed()) return;
  // These texts are both what the user sees and what is compared later to find the format. The
  // suffix could not decide it: OpenCV, ROS and Kalibr files may all end in .yaml.
  const QString openCv = QStringLiteral("OpenCV YAML (*.yml *.yaml)");
  const QString ros = QStringLiteral("ROS camera_info (*.yaml)");
  const QString colmap = QStringLiteral("COLMAP cameras.txt (*.txt)");
  const QString kalibr = QStringLiteral("Kalibr camchain (*.yaml)");
  QFileDialog chooser(this, QStringLiteral("Save Camera"), QStringLiteral("camera.yml"),
                      openCv + QStringLiteral(";;") + ros + QStringLiteral(";;") + colmap +
                          QStringLiteral(";;") + kalibr);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without a suffix gets ".yml" before the dialog asks about replacing a file.
  chooser.setDefaultSuffix(QStringLiteral("yml"));
  // The default suffix follows the chosen filter, so "cam" becomes cam.txt under COLMAP and
  // cam.yaml under ROS or Kalibr. The captured references stay valid because the chooser is a
  // local declared after the texts and goes before them.
  QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser,
                   [&chooser, &colmap, &ros, &kalibr](const QString& filter) {
                     chooser.setDefaultSuffix(filter == colmap ? QStringLiteral("txt")
                                              : filter == ros || filter == kalibr
                                                  ? QStringLiteral("yaml")
                                                  : QStringLiteral("yml"));
                   });
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  const QString filter = chooser.selectedNameFilter();
  // The chosen filter decides, whatever suffix was typed: a name ending in .txt under the ROS
  // filter is written as ROS.
  const CameraFormat format = filter == colmap   ? CameraFormat::kColmap
                              : filter == ros    ? CameraFormat::kRos
                              : filter == kalibr ? CameraFormat::kKalibr
                                                 : CameraFormat::kOpenCv;
  SaveCamera(chooser.selectedFiles().first(), format);
}

void CQuorvistaDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  FillContextMenu(menu);
  // Waits until the menu is closed; the menu can therefore be a local.
  menu.exec(event->globalPos());
}
