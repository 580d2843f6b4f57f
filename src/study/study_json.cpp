/*
 * Builds the whole study report by appending to one string, section after section, in the order
 * the reader will see. The small helpers turn single values into JSON tokens, and FormatStudyJson
 * joins them with hand-written keys, commas and indentation. Parameter sections all walk the same
 * index range, set by the truth's lens model, so truth, estimate, deviations and trial figures are
 * matched purely by position. Missing or undefined figures travel as NaN or infinity until the
 * number helper writes them as null.
 */
#include "study/study_json.h"

#include <cmath>
#include <cstdio>

#include "settings/number_text.h"

namespace {

// JSON has no token for NaN or infinity, so both become null. Callers rely on this and pass
// undefined results straight in.
std::string Number(double value) {
  return std::isfinite(value) ? FormatDouble17(value) : std::string("null");
}

// Reads exactly three doubles, so the pointer must lead to at least that many.
std::string Array3(const double* values) {
  return "[" + Number(values[0]) + ", " + Number(values[1]) + ", " + Number(values[2]) + "]";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// A JSON string: quotes, backslashes and control characters escaped.
std::string Text(const std::string& value) {
  std::string text = "\"";
  // Works byte by byte: bytes from 0x80 up are copied unchanged, so UTF-8 text survives. The
  // unsigned cast matters where char is signed, since such bytes would otherwise be negative and
  // pass the control character test.
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

}  // namespace

// Each section but the last writes its own trailing comma, so a new section belongs before "views"
// or must move that comma.
std::string FormatStudyJson(const StudyResult& r) {
  const StudyConfig& c = r.config;
  const StudyCalibration& cal = r.calibration;
  std::string text = "{\n";
  text += "  \"config\": {\"views\": " + FormatInt(c.views) + ", \"noise\": " + Number(c.noise) +
          ", \"board\": [" + FormatInt(c.boardWidth) + ", " + FormatInt(c.boardHeight) +
          "], \"square\": " + Number(c.square) + ", \"seed\": " + std::to_string(c.seed) +
          ", \"trials\": " + FormatInt(c.trials) + ", \"centre_only\": " + Bool(c.centreOnly) +
          "},\n";
  const LensModel& model = r.truthLens;
  // The truth's model sets n for every parameter loop below, so the estimate must have the same
  // parameters in the same order.
  const int n = StudyParameterCount(model);
  const StudyValues truth = StudyParameterValues(r.truth, model);
  const StudyValues estimate = StudyParameterValues(cal.estimate, cal.estimateLens);
  text += "  \"camera\": {";
  for (int i = 0; i < n; ++i) {
    // The comma can follow each entry unconditionally because width and height come after the
    // loop.
    text += std::string("\"") + StudyParameterName(model, i) + "\": " + Number(truth[i]) + ", ";
  }
  text += "\"width\": " + FormatInt(r.truth.width) + ", \"height\": " + FormatInt(r.truth.height) +
          "},\n";
  text += std::string("  \"lens_model\": {\"name\": \"") + LensModelInfoOf(model.id).name +
          "\", \"parameters\": {";
  // Indices 0 to 3 are fx, fy, cx and cy, so the lens model's own parameters start at 4.
  for (int i = 4; i < n; ++i) {
    text += std::string(i > 4 ? ", " : "") + "\"" + StudyParameterName(model, i) +
            "\": " + Number(truth[i]);
  }
  text += "}},\n";
  text += std::string("  \"calibration\": {\"function\": \"") + StudyCalibrationFunction(model) +
          "\", \"flags\": " + Text(StudyCalibrationFlags(model)) +
          ", \"std_given\": " + Bool(cal.stdGiven) + ", \"note\": " +
          (r.calibrationNote.empty() ? std::string("null") : Text(r.calibrationNote)) + "},\n";
  text += "  \"dropped_views\": " + FormatInt(r.droppedViews) + ",\n";
  text += "  \"points\": " + FormatInt(r.points) + ",\n";
  text += "  \"fitted_parameters\": " + FormatInt(r.parameters) + ",\n";
  text += "  \"std_correction\": " + Number(r.stdCorrection) + ",\n";
  text += "  \"rms\": " + Number(cal.rms) + ",\n";
  // Both keys derive from the same string, so the flag and the reason cannot disagree.
  text += "  \"fit_failed\": " + Bool(!r.fitFailure.empty()) + ",\n";
  text +=
      "  \"fit_failure\": " + (r.fitFailure.empty() ? std::string("null") : Text(r.fitFailure)) +
      ",\n";
  text += "  \"coverage\": " + Number(r.coverage) + ",\n";
  text += "  \"parameters\": {\n";
  for (int i = 0; i < n; ++i) {
    // Positive when the estimate is too large. An error of 0.5 with a deviation of 0.25 gives 2
    // sigmas; a deviation of zero or NaN gives a quotient that is not finite, hence null.
    const double error = estimate[i] - truth[i];
    text += std::string("    \"") + StudyParameterName(model, i) +
            "\": {\"truth\": " + Number(truth[i]) + ", \"estimate\": " + Number(estimate[i]) +
            ", \"error\": " + Number(error) + ", \"std_opencv\": " + Number(cal.stdOpenCv[i]) +
            ", \"std_corrected\": " + Number(cal.stdCorrected[i]) +
            ", \"error_sigmas\": " + Number(error / cal.stdCorrected[i]) +
            ", \"error_sigmas_opencv\": " + Number(error / cal.stdOpenCv[i]) + "}" +
            (i + 1 < n ? ",\n" : "\n");
  }
  text += "  },\n";
  const LensError& lens = r.lens;
  text += "  \"lens_error\": {\"max\": " + Number(lens.max) + ", \"mean\": " + Number(lens.mean) +
          ", \"corner_max\": " + Number(lens.cornerMax) +
          ", \"corners_moved\": " + Bool(lens.folds) + ", \"corners\": [";
  for (int i = 0; i < 4; ++i) {
    text += (i > 0 ? ", " : "") + std::string("{\"u\": ") + Number(lens.cornerPixels[i].x) +
            ", \"v\": " + Number(lens.cornerPixels[i].y) +
            ", \"error\": " + Number(lens.cornerErrors[i]) + "}";
  }
  text += "], \"samples\": " + FormatInt(lens.samples) + "},\n";
  text += "  \"trials\": {\n    \"count\": " + FormatInt(c.trials) + ",\n";
  for (int i = 0; i < n; ++i) {
    // Indexed by parameter, not by trial: each entry sums up all trials for one parameter, and at
    // least n entries are needed.
    const TrialFigures& f = r.trials[i];
    text += std::string("    \"") + StudyParameterName(model, i) +
            "\": {\"mean\": " + Number(f.mean) + ", \"std\": " + Number(f.std) +
            ", \"mean_std_opencv\": " + Number(f.meanStdOpenCv) +
            ", \"mean_std_corrected\": " + Number(f.meanStdCorrected) + "}" +
            (i + 1 < n ? ",\n" : "\n");
  }
  text += "  },\n";
  text += "  \"views\": [\n";
  for (std::size_t i = 0; i < r.views.size(); ++i) {
    const StudyView& v = r.views[i];
    // Declared ahead of the two pointers that may refer to it, so it outlives their use in this
    // pass.
    const double noValue[3] = {NAN, NAN, NAN};
    // The calibration's arrays may be shorter than the list of views; an index past their end
    // yields nulls instead of an out-of-range read.
    const double rms = i < cal.perViewErrors.size() ? cal.perViewErrors[i] : NAN;
    const double* rvecEstimate = i < cal.rvecs.size() ? cal.rvecs[i].data() : noValue;
    const double* tvecEstimate = i < cal.tvecs.size() ? cal.tvecs[i].data() : noValue;
    // OpenCV's tvec puts the board's first corner, not its centre: the view's translation.
    text += "    {\"rms\": " + Number(rms) + ", \"rvec\": " + Array3(v.rvec) +
            ", \"tvec\": " + Array3(v.translation) +
            ", \"rvec_estimate\": " + Array3(rvecEstimate) +
            ", \"tvec_estimate\": " + Array3(tvecEstimate) + "}" +
            (i + 1 < r.views.size() ? ",\n" : "\n");
  }
  text += "  ]\n";
  return text + "}";
}
