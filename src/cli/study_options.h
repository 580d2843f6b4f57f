#pragma once
// The calibration study on the command line: --study OUT.json writes the figures of a study of
// the camera in use (study/study.h; the keys are listed in study/study_json.h), shaped by
// --views N, --noise PX, --board WxH, --square S, --seed N, --trials T and --centre-only.
// A value out of range, or views that cannot be placed, is a usage error (2); a calibration that
// OpenCV refuses, or a file that cannot be written, is status 1. A fit that did not converge to
// the truth (StudyResult::fitFailure) is written as any other and said in one line on stderr,
// status 0. A study that runs longer than kStudyQuietTime reports its progress on stderr, one line
// every kStudyReportEvery; stdout and the file are the same either way.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "cli/options.h"
#include "state/viewer_state.h"
#include "study/study.h"

struct CommandLine;

// The values of the study's options, kept in CommandLine::study.
struct StudyOptions {
  std::string path;  // empty: no study
  StudyConfig config;
};

void AddStudyOptions(OptionTable& table);

constexpr std::chrono::milliseconds kStudyQuietTime{3000};
constexpr std::chrono::milliseconds kStudyReportEvery{5000};

// The progress report of a running study: from its construction, nothing for quietTime, then a
// line on err every `every`, "quorvista: study running for S s, F of T trials done", until it is
// destroyed (which does not wait out the interval). Finished is called from the study's threads.
class StudyProgressReport {
 public:
  StudyProgressReport(std::FILE* err, int trials, std::chrono::milliseconds quietTime,
                      std::chrono::milliseconds every);
  ~StudyProgressReport();
  StudyProgressReport(const StudyProgressReport&) = delete;
  StudyProgressReport& operator=(const StudyProgressReport&) = delete;

  void Finished(int finished);

 private:
  void Report();

  std::FILE* err_;
  int trials_;
  std::chrono::milliseconds quietTime_;
  std::chrono::milliseconds every_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int finished_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// Runs the study of --study, if given, on the camera of state and writes its JSON. Returns the
// exit code.
int RunStudyOutputs(const ViewerState& state, const CommandLine& command, std::FILE* err);
