#include "study/study_worker.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "settings/number_text.h"

namespace {

constexpr const char* kNoResult = "the study's calibration process gave no result";

// A request is a few hundred characters; anything longer is not one.
constexpr std::size_t kMaxRequestLength = 4096;

// The words of a line, split at spaces.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

template <typename T>
bool Parse(const std::string& word, T& value) {
  const char* begin = word.data();
  const char* end = begin + word.size();
  const auto r = std::from_chars(begin, end, value);
  return begin != end && r.ec == std::errc() && r.ptr == end;
}

std::string Numbers(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " " + FormatDouble17(values[i]);
  return text;
}

void WriteLine(std::FILE* out, const std::string& line) {
  std::fputs((line + "\n").c_str(), out);
  std::fflush(out);
}

// Reads count doubles from words[first...] into values.
bool ParseDoubles(const std::vector<std::string>& words, std::size_t first, double* values,
                  int count) {
  if (words.size() != first + count) return false;
  for (int i = 0; i < count; ++i) {
    if (!Parse(words[first + i], values[i])) return false;
  }
  return true;
}

}  // namespace

std::string FormatStudyRequest(const StudyConfig& c, const CameraIntrinsics& camera) {
  const double intrinsics[8] = {camera.fx, camera.fy, camera.cx, camera.cy,
                                camera.k1, camera.k2, camera.p1, camera.p2};
  return "study " + FormatInt(c.views) + " " + FormatDouble17(c.noise) + " " +
         FormatInt(c.boardWidth) + " " + FormatInt(c.boardHeight) + " " + FormatDouble17(c.square) +
         " " + std::to_string(c.seed) + " " + FormatInt(c.trials) + " " +
         (c.centreOnly ? "1" : "0") + Numbers(intrinsics, 8) + " " + FormatInt(camera.width) + " " +
         FormatInt(camera.height);
}

bool ReadStudyRequest(const std::string& line, StudyConfig& config, CameraIntrinsics& camera) {
  const std::vector<std::string> w = Words(line);
  if (w.size() != 19 || w[0] != "study") return false;
  StudyConfig c;
  CameraIntrinsics k;
  int centreOnly = 0;
  double intrinsics[8] = {};
  if (!Parse(w[1], c.views) || !Parse(w[2], c.noise) || !Parse(w[3], c.boardWidth) ||
      !Parse(w[4], c.boardHeight) || !Parse(w[5], c.square) || !Parse(w[6], c.seed) ||
      !Parse(w[7], c.trials) || !Parse(w[8], centreOnly) || (centreOnly != 0 && centreOnly != 1) ||
      !Parse(w[17], k.width) || !Parse(w[18], k.height)) {
    return false;
  }
  for (int i = 0; i < 8; ++i) {
    if (!Parse(w[9 + i], intrinsics[i])) return false;
  }
  c.centreOnly = centreOnly == 1;
  k.fx = intrinsics[0];
  k.fy = intrinsics[1];
  k.cx = intrinsics[2];
  k.cy = intrinsics[3];
  k.k1 = intrinsics[4];
  k.k2 = intrinsics[5];
  k.p1 = intrinsics[6];
  k.p2 = intrinsics[7];
  config = c;
  camera = k;
  return true;
}

int StudyWorkerMain(std::FILE* in, std::FILE* out) {
  std::string line;
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
    if (line.size() == kMaxRequestLength) break;
    line += static_cast<char>(c);
  }
  StudyConfig config;
  CameraIntrinsics camera;
  if (!ReadStudyRequest(line, config, camera)) {
    WriteLine(out, "outcome refused");
    WriteLine(out, "message the study's calibration process got no study to run");
    WriteLine(out, "end");
    return 2;
  }
  StudyResult study;
  std::string message;
  StudyOutcome outcome = PrepareStudy(config, camera, study, message);
  if (outcome == StudyOutcome::kDone) {
    StudyControl control;
    control.progress = [out](int finished, int total) {
      WriteLine(out, "progress " + FormatInt(finished) + " " + FormatInt(total));
    };
    outcome = RunStudyTrials(study, message, control);
  }
  if (outcome != StudyOutcome::kDone) {
    WriteLine(out, outcome == StudyOutcome::kRefused ? "outcome refused" : "outcome failed");
    WriteLine(out, "message " + message);
    WriteLine(out, "end");
    return 0;
  }
  const StudyCalibration& cal = study.calibration;
  const auto estimate = ParameterValues(cal.estimate);
  WriteLine(out, "outcome done");
  WriteLine(out, "rms " + FormatDouble17(cal.rms));
  WriteLine(out, "estimate" + Numbers(estimate.data(), kStudyParameters));
  WriteLine(out, "std_opencv" + Numbers(cal.stdOpenCv.data(), kStudyParameters));
  WriteLine(out, "std_corrected" + Numbers(cal.stdCorrected.data(), kStudyParameters));
  for (std::size_t i = 0; i < cal.perViewErrors.size(); ++i) {
    const double r = cal.perViewErrors[i];
    const std::array<double, 3> noValue = {0.0, 0.0, 0.0};
    const std::array<double, 3>& rvec = i < cal.rvecs.size() ? cal.rvecs[i] : noValue;
    const std::array<double, 3>& tvec = i < cal.tvecs.size() ? cal.tvecs[i] : noValue;
    WriteLine(out, "view" + Numbers(&r, 1) + Numbers(rvec.data(), 3) + Numbers(tvec.data(), 3));
  }
  for (const TrialFigures& f : study.trials) {
    const double figures[4] = {f.mean, f.std, f.meanStdOpenCv, f.meanStdCorrected};
    WriteLine(out, "trial" + Numbers(figures, 4));
  }
  WriteLine(out, "fits " + FormatInt(study.failedFits) + " " + FormatDouble17(study.worstRms));
  WriteLine(out, "end");
  return 0;
}

bool ReadProgressLine(const std::string& line, int& finished, int& total) {
  const std::vector<std::string> w = Words(line);
  int f = 0;
  int t = 0;
  if (w.size() != 3 || w[0] != "progress" || !Parse(w[1], f) || !Parse(w[2], t)) return false;
  finished = f;
  total = t;
  return true;
}

StudyOutcome ReadStudyReply(const StudyConfig& config, const CameraIntrinsics& camera,
                            const std::string& reply, StudyResult& result, std::string& message) {
  std::vector<std::string> lines;
  std::istringstream stream(reply);
  for (std::string line; std::getline(stream, line);) {
    int finished = 0;
    int total = 0;
    if (!ReadProgressLine(line, finished, total)) lines.push_back(line);
  }
  const auto noResult = [&message] {
    message = kNoResult;
    return StudyOutcome::kCalibrationFailed;
  };
  if (lines.size() < 2 || lines.back() != "end") return noResult();
  if (lines[0] == "outcome refused" || lines[0] == "outcome failed") {
    if (lines.size() != 3 || lines[1].rfind("message ", 0) != 0) return noResult();
    message = lines[1].substr(8);
    return lines[0] == "outcome refused" ? StudyOutcome::kRefused
                                         : StudyOutcome::kCalibrationFailed;
  }
  if (lines[0] != "outcome done") return noResult();
  StudyResult study;
  if (PrepareStudy(config, camera, study, message) != StudyOutcome::kDone) return noResult();
  const std::size_t views = study.views.size();
  if (lines.size() != 1 + 4 + views + kStudyParameters + 1 + 1) return noResult();
  std::size_t at = 1;
  const auto record = [&](const char* name, double* values, int count) {
    const std::vector<std::string> w = Words(lines[at++]);
    return !w.empty() && w[0] == name && ParseDoubles(w, 1, values, count);
  };
  StudyCalibration& cal = study.calibration;
  std::array<double, kStudyParameters> estimate{};
  if (!record("rms", &cal.rms, 1) || !record("estimate", estimate.data(), kStudyParameters) ||
      !record("std_opencv", cal.stdOpenCv.data(), kStudyParameters) ||
      !record("std_corrected", cal.stdCorrected.data(), kStudyParameters)) {
    return noResult();
  }
  cal.estimate = {estimate[0], estimate[1], estimate[2], estimate[3],  estimate[4],
                  estimate[5], estimate[6], estimate[7], camera.width, camera.height};
  for (std::size_t i = 0; i < views; ++i) {
    double v[7] = {};
    if (!record("view", v, 7)) return noResult();
    cal.perViewErrors.push_back(v[0]);
    cal.rvecs.push_back({v[1], v[2], v[3]});
    cal.tvecs.push_back({v[4], v[5], v[6]});
  }
  for (TrialFigures& f : study.trials) {
    double v[4] = {};
    if (!record("trial", v, 4)) return noResult();
    f = {v[0], v[1], v[2], v[3]};
  }
  const std::vector<std::string> fits = Words(lines[at]);
  if (fits.size() != 3 || fits[0] != "fits" || !Parse(fits[1], study.failedFits) ||
      !Parse(fits[2], study.worstRms)) {
    return noResult();
  }
  FinishStudy(study);
  result = std::move(study);
  return StudyOutcome::kDone;
}
