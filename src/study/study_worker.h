#pragma once
// The calibrations of a study in a process of their own, which the window can kill.
//
// Why a process: cv::calibrateCamera (and the other calibrations of OpenCV) takes no callback and
// cannot be interrupted; with many views one call runs for minutes (200 views of a 2 x 2 board
// solve a 1208 x 1208 system on every step). A thread running it could only be abandoned: it would
// keep a core busy until the call returns, and at the program's end it would still be inside
// OpenCV while the static objects it uses are destroyed. A child process started with exec is
// killed at once and takes nothing of the parent with it (a fork without exec would copy a
// process whose Qt and OpenCV threads do not exist in the child). The child is the program
// itself, found by the path of its own executable (/proc/self/exe through
// QCoreApplication::applicationFilePath), so the installed program needs no helper file: every
// program holding the study window (quorvista and its dialog test program) passes
// kStudyWorkerArgument on to StudyWorkerMain before anything else.
//
// The exchange is text, one record a line, numbers as "%.17g" in the "C" locale (read back to the
// same double), so the parent's result is RunStudy's bit for bit: the parent places the views
// itself (PrepareStudy, quick and deterministic), takes the calibrations from the reply and
// finishes the study (FinishStudy).
//
//   request (parent -> child, one line):
//     study VERSION VIEWS NOISE BOARD_W BOARD_H SQUARE SEED TRIALS CENTRE_ONLY FX FY CX CY K1 K2 P1
//       P2 W H MODEL COUNT PARAMETERS(COUNT)
//     (MODEL the lens model's name; brown4 has COUNT 0, its parameters being K1 K2 P1 P2)
//   reply (child -> parent):
//     version VERSION                first
//     progress FINISHED TOTAL        after each trial
//     outcome done|refused|failed    then, when done:
//     lens MODEL COUNT               the estimate's model (the request's)
//     rms R / estimate n values / std_given 0|1 / std_opencv n / std_corrected n (trial 0; n
//       the study's parameter count, StudyParameterCount)
//     view RMS RVEC(3) TVEC(3)       per view (trial 0's estimate)
//     unused COUNT VIEWS(COUNT)      the views trial 0's calibration left out
//     trial MEAN STD MEAN_STD_OPENCV MEAN_STD_CORRECTED   per parameter
//     fits FAILED WORST_RMS
//     unused_trials TRIALS MOST
//   or, when not done: message TEXT
//     end
// VERSION is kStudyExchangeVersion: a child of another version of the program (the executable
// replaced while the program runs) is not asked to run a study it would read otherwise, and its
// reply is refused ("the study's calibration process is another version of the program").
#include <cstdio>
#include <string>

#include "study/study.h"

constexpr const char* kStudyWorkerArgument = "--study-worker";
constexpr int kStudyExchangeVersion = 2;

std::string FormatStudyRequest(const StudyConfig& config, const StudyCamera& camera);
// False, config and camera untouched, for a line that is not a request of this version, or whose
// lens parameters are not the model's (CheckLensParameters).
bool ReadStudyRequest(const std::string& line, StudyConfig& config, StudyCamera& camera);
// The same for a camera of the four-term lens: false for a request of another model.
bool ReadStudyRequest(const std::string& line, StudyConfig& config, CameraIntrinsics& camera);

// The child: reads the request from in, writes the reply to out (flushed after every line).
// Returns 0, or 2 when the request cannot be read.
int StudyWorkerMain(std::FILE* in, std::FILE* out);

// One line of the reply (without its line break): true, with the figures, when it is a progress
// line.
bool ReadProgressLine(const std::string& line, int& finished, int& total);

// The parent: the study of config and camera put together from the child's whole reply, as
// RunStudy would give it. A reply that is cut short or malformed (the child died) is
// kCalibrationFailed with message "the study's calibration process gave no result"; a whole reply
// of another version, or of another lens model than camera's, is kCalibrationFailed with
// "the study's calibration process is another version of the program".
StudyOutcome ReadStudyReply(const StudyConfig& config, const StudyCamera& camera,
                            const std::string& reply, StudyResult& result, std::string& message);
