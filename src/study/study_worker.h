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
//     study VIEWS NOISE BOARD_W BOARD_H SQUARE SEED TRIALS CENTRE_ONLY FX FY CX CY K1 K2 P1 P2 W H
//   reply (child -> parent):
//     progress FINISHED TOTAL        after each trial
//     outcome done|refused|failed    then, when done:
//     rms R / estimate 8 values / std_opencv 8 / std_corrected 8 (trial 0)
//     view RMS RVEC(3) TVEC(3)       per view (trial 0's estimate)
//     trial MEAN STD MEAN_STD_OPENCV MEAN_STD_CORRECTED   per parameter
//     fits FAILED WORST_RMS
//   or, when not done: message TEXT
//     end
#include <cstdio>
#include <string>

#include "study/study.h"

constexpr const char* kStudyWorkerArgument = "--study-worker";

std::string FormatStudyRequest(const StudyConfig& config, const CameraIntrinsics& camera);
bool ReadStudyRequest(const std::string& line, StudyConfig& config, CameraIntrinsics& camera);

// The child: reads the request from in, writes the reply to out (flushed after every line).
// Returns 0, or 2 when the request cannot be read.
int StudyWorkerMain(std::FILE* in, std::FILE* out);

// One line of the reply (without its line break): true, with the figures, when it is a progress
// line.
bool ReadProgressLine(const std::string& line, int& finished, int& total);

// The parent: the study of config and camera put together from the child's whole reply, as
// RunStudy would give it. A reply that is cut short or malformed (the child died) is
// kCalibrationFailed with message "the study's calibration process gave no result".
StudyOutcome ReadStudyReply(const StudyConfig& config, const CameraIntrinsics& camera,
                            const std::string& reply, StudyResult& result, std::string& message);
