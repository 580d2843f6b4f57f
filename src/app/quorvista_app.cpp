#include "app/quorvista_app.h"

#include <cstdio>
#include <cstdlib>

#include "settings/message_text.h"
#include "ui/quorvista_dlg.h"

namespace {

constexpr const char* kCommandLineHint = "the command line needs none: see 'quorvista --help'";

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// A name from the environment, between quotes, made fit for the one-line message.
std::string Quoted(const char* value) { return "'" + PrintableText(value) + "'"; }

// Installed only while the application object is being created: that is when Qt connects to the
// display. Its warnings about the failed connection are dropped, and its fatal message (after
// which Qt would abort) becomes our one line and exit status 1.
void OpeningMessageHandler(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type != QtFatalMsg) return;
  const std::string line = NoDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                            std::getenv("QT_QPA_PLATFORM"));
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

CQuorvistaApp::CQuorvistaApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Quorvista"));
  setApplicationVersion(QStringLiteral("1.0"));
  // The program ends with the main dialog, not with whichever window happens to close last.
  setQuitOnLastWindowClosed(false);
}

int CQuorvistaApp::Run() {
  CQuorvistaDlg dialog;
  connect(&dialog, &QDialog::finished, this, &QCoreApplication::quit);
  dialog.show();
  exec();
  return 0;
}

std::unique_ptr<CQuorvistaApp> OpenApplication(int& argc, char** argv) {
  const QtMessageHandler previous = qInstallMessageHandler(OpeningMessageHandler);
  auto app = std::make_unique<CQuorvistaApp>(argc, argv);
  qInstallMessageHandler(previous);
  return app;
}

bool HasDisplayEnvironment(const char* display, const char* waylandDisplay,
                           const char* qpaPlatform) {
  return IsSet(display) || IsSet(waylandDisplay) || IsSet(qpaPlatform);
}

std::string NoDisplayMessage(const char* display, const char* waylandDisplay,
                             const char* qpaPlatform) {
  std::string what;
  const std::string platform = IsSet(qpaPlatform) ? qpaPlatform : "";
  const bool x11 = platform.empty() || platform.compare(0, 3, "xcb") == 0;
  const bool wayland = platform.compare(0, 7, "wayland") == 0;
  if (x11 && IsSet(display)) {
    what = "cannot open the display " + Quoted(display);
  } else if (wayland && IsSet(waylandDisplay)) {
    what = "cannot open the Wayland display " + Quoted(waylandDisplay);
  } else if (x11 || wayland) {
    what = wayland ? "no display (WAYLAND_DISPLAY is not set)" : "no display (DISPLAY is not set)";
  } else {
    what = "cannot open a display with the platform " + Quoted(qpaPlatform);
  }
  return "quorvista: " + what + "; " + kCommandLineHint + "\n";
}
