// The program: the headless command line when the first argument is an option, otherwise the
// interactive dialog.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/quorvista_app.h"
#include "viewer/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (WantsCommandLine(args)) return CommandLineMain(args, stdout, stderr);

  // Qt aborts when it cannot reach a display; say so plainly instead.
  if (!HasDisplayEnvironment(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                             std::getenv("QT_QPA_PLATFORM"))) {
    std::fputs(kNoDisplayMessage, stderr);
    return 1;
  }

  CQuorvistaApp app(argc, argv);
  // QApplication takes the numeric locale from the environment; the numbers in the boxes and in
  // the settings file are written and read with '.'.
  std::setlocale(LC_NUMERIC, "C");
  // A save that would exceed the file size limit fails (and is reported) instead of ending us.
  std::signal(SIGXFSZ, SIG_IGN);
  return app.Run();
}
