// The program: the headless command line when the first argument is an option, otherwise the
// interactive dialog; with kStudyWorkerArgument alone, the calibrations of the study window's
// study, run in a process of their own (study/study_worker.h).
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/quorvista_app.h"
#include "cli/command_line.h"
#include "study/study_worker.h"

int main(int argc, char** argv) {
  // A write beyond the file size limit fails (and is reported, the old file kept) instead of
  // ending the process half-way through it: for the command line and the dialog alike.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == kStudyWorkerArgument) return StudyWorkerMain(stdin, stdout);
  if (WantsCommandLine(args)) return CommandLineMain(args, stdout, stderr);

  // Without a display Qt would abort with its plugin message; say so in one line instead.
  const char* display = std::getenv("DISPLAY");
  const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  const char* qpaPlatform = std::getenv("QT_QPA_PLATFORM");
  if (!HasDisplayEnvironment(display, waylandDisplay, qpaPlatform)) {
    std::fputs(NoDisplayMessage(display, waylandDisplay, qpaPlatform).c_str(), stderr);
    return 1;
  }

  const std::unique_ptr<CQuorvistaApp> app = OpenApplication(argc, argv);
  // QApplication takes the numeric locale from the environment; the numbers in the boxes and in
  // the settings file are written and read with '.'.
  std::setlocale(LC_NUMERIC, "C");
  return app->Run();
}
