#include "app/quorvista_app.h"

#include "ui/quorvista_dlg.h"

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

bool HasDisplayEnvironment(const char* display, const char* waylandDisplay,
                           const char* qpaPlatform) {
  auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
  return set(display) || set(waylandDisplay) || set(qpaPlatform);
}
