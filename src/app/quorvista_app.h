#pragma once
// The application object: runs the main dialog, shown without a modal loop of its own so that the
// window "image" keeps taking input, until the dialog ends; then the program ends.
#include <QApplication>

class CQuorvistaApp : public QApplication {
  Q_OBJECT

 public:
  CQuorvistaApp(int& argc, char** argv);

  // Shows the main dialog and serves the event loop until the dialog has ended (OK or cancel).
  // Returns the exit status.
  int Run();
};

// Whether the environment names a display for Qt to connect to: DISPLAY, WAYLAND_DISPLAY or an
// explicit QT_QPA_PLATFORM, each non-empty.
bool HasDisplayEnvironment(const char* display, const char* waylandDisplay,
                           const char* qpaPlatform);

// The line printed to stderr when there is no display.
constexpr const char* kNoDisplayMessage =
    "quorvista: no display (DISPLAY is not set); use --render, --points or --edges for the "
    "command line\n";
