#include "ui/quorvista_dlg.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <cmath>
#include <exception>

#include "settings/settings_file.h"
#include "ui/about_dlg.h"
#include "ui/control_ids.h"
#include "ui/data_exchange.h"
#include "ui/dialog_template.h"
#include "ui/image_window.h"
#include "ui/key_filter.h"

namespace {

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
    "Enter runs \"Set\"; Escape ends the program.";

bool UsableFocalLength(double f) {
  return std::isfinite(f) && f != 0.0;
}

}  // namespace

CQuorvistaDlg::CQuorvistaDlg() : CQuorvistaDlg(ShowInImageWindow) { m_placeImageWindow = true; }

CQuorvistaDlg::CQuorvistaDlg(ImageSink show)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_show(std::move(show)),
      m_icon(ApplicationIcon()) {
  m_controls = BuildDialog(*this, MainDialogTemplate());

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

  m_keyFilter = std::make_unique<NavigationKeyFilter>(
      this, [this](NavKey key, bool modifier) { OnKeyDown(key, modifier); });
}

CQuorvistaDlg::~CQuorvistaDlg() = default;

QWidget* CQuorvistaDlg::Control(int id) const {
  const auto found = m_controls.find(id);
  return found != m_controls.end() ? found->second : nullptr;
}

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
  if (!m_started) {
    m_started = true;
    OnInitDialog();
  }
}

void CQuorvistaDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  if (LoadSettings(m_state)) UpdateData(false);
  ConfigureViewer(m_state);
  const bool shown = Refresh();
  if (m_placeImageWindow && shown) {
    // The dialog at the top left of the screen and the picture to its right, so that neither
    // hides the other (a window manager may still place them its own way).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    constexpr int kMargin = 24;
    move(screen.left() + kMargin, screen.top() + kMargin);
    MoveImageWindow(frameGeometry().right() + kMargin, frameGeometry().top());
  }
  if (QWidget* first = Control(kIdcCamX)) first->setFocus();
}

bool CQuorvistaDlg::Refresh() {
  std::string error;
  bool shown = false;
  try {
    shown = ::Refresh(m_state, m_show, &error);
  } catch (const std::exception& e) {
    error = std::string("The picture could not be drawn: ") + e.what();
  }
  if (!shown) Warn(QString::fromStdString(error));
  return shown;
}

void CQuorvistaDlg::Warn(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kAppName), text, QMessageBox::Ok, this);
  box.exec();
}

void CQuorvistaDlg::OnSet() {
  UpdateData(true);
  SetPose(m_state.m_camera, m_state.m_camX, m_state.m_camY, m_state.m_camZ, m_state.m_pan,
          m_state.m_tilt);
  Refresh();
}

void CQuorvistaDlg::OnApply() {
  UpdateData(true);
  if (!UsableFocalLength(m_state.m_fx) || !UsableFocalLength(m_state.m_fy)) {
    Warn(QString::fromUtf8(kBadFocalLength));
    return;
  }
  ApplyIntrinsics(m_state);
  Refresh();
}

void CQuorvistaDlg::OnObjectType() {
  UpdateData(true);
  Refresh();
}

void CQuorvistaDlg::OnShowPixelCoord() {
  OnLabelSwitch(m_state.m_showPixelCoord, m_state.m_showWorldCoord, kIdcShowWorldCoord);
}

void CQuorvistaDlg::OnShowWorldCoord() {
  OnLabelSwitch(m_state.m_showWorldCoord, m_state.m_showPixelCoord, kIdcShowPixelCoord);
}

void CQuorvistaDlg::OnLabelSwitch(const int& clicked, int& other, int otherId) {
  UpdateData(true);
  if (clicked != 0) {
    // At most one kind of label: the other switch goes off, its box without a data exchange.
    other = 0;
    if (auto* box = qobject_cast<QAbstractButton*>(Control(otherId))) box->setChecked(false);
  }
  Refresh();
}

void CQuorvistaDlg::OnSaveSettings() {
  UpdateData(true);
  if (!SaveSettings(m_state)) Warn(QString::fromUtf8(kSaveFailed));
}

void CQuorvistaDlg::OnKeyDown(NavKey key, bool modifier) {
  NavigationStep(m_state, key, modifier);
  UpdateData(false);
  Refresh();
}

void CQuorvistaDlg::accept() {
  CloseImageWindows();
  if (UpdateData(true)) QDialog::accept();
}

void CQuorvistaDlg::reject() {
  CloseImageWindows();
  QDialog::reject();
}

void CQuorvistaDlg::FillContextMenu(QMenu& menu) {
  menu.addAction(QStringLiteral("Navigation &Keys...\tF1"), this, &CQuorvistaDlg::ShowKeyHelp);
  menu.addAction(QStringLiteral("&Close"), this, &CQuorvistaDlg::reject);
  menu.addSeparator();
  menu.addAction(QStringLiteral("&About Quorvista..."), this, &CQuorvistaDlg::ShowAboutBox);
}

void CQuorvistaDlg::ShowAboutBox() {
  CAboutDlg about(this);
  about.exec();
}

void CQuorvistaDlg::ShowKeyHelp() {
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(kAppName),
                  QString::fromUtf8(kKeyHelp), QMessageBox::Ok, this);
  box.exec();
}

void CQuorvistaDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowKeyHelp();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CQuorvistaDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  FillContextMenu(menu);
  menu.exec(event->globalPos());
}
