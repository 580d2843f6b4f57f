// The test program of the dialog tests: one QApplication for all tests of the process, on the
// offscreen platform unless QT_QPA_PLATFORM names another (so that listing the tests at build
// time needs no display either). Like the program, it serves the study window's calibration
// process when started with kStudyWorkerArgument alone (study/study_worker.h): the window starts
// the program it runs in.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "study/study_worker.h"

// Under LeakSanitizer: Qt's offscreen platform, Qt itself and fontconfig keep some allocations
// until the process ends (screens, the font cache). Allocations made by this program's own code
// are still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\n"
         "leak:libQt5Core.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libfontconfig.so\n";
}

namespace {

// The offscreen platform warns about every window feature it lacks; those lines say nothing
// about the program and are dropped.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kStudyWorkerArgument) == 0) {
    return StudyWorkerMain(stdin, stdout);
  }
  qInstallMessageHandler(QuietMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
