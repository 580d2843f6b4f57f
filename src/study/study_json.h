#pragma once
// A calibration study as one JSON object, the same text bit for bit for the same study: keys in a
// fixed order, numbers as "%.17g" in the "C" locale (whatever the process locale), a value that is
// not finite as null, two spaces of indentation, one view per line, no line break after the
// closing brace.
//
// clang-format off
//   config              {views, noise, board [w, h], square, seed, trials, centre_only}
//   camera              the truth {fx, fy, cx, cy, then its lens model's parameters by their
//                       names (brown4: k1, k2, p1, p2), width, height}
//   lens_model          {name, parameters {NAME: value, ...}}: the truth's model
//   calibration         {function (cv::calibrateCamera, cv::fisheye::calibrate or
//                       cv::omnidir::calibrate), flags (in words), std_given (false where the
//                       function gives no standard deviations), note (views it left out, in one
//                       line, or null)}
//   dropped_views       draws of the placement dropped because a corner was not observed
//   points              N, the corners of all views
//   fitted_parameters   P = n + 6 * views (n: fx fy cx cy and the lens model's parameters)
//   std_correction      sqrt((N - P) / (2N - P)): corrected = OpenCV's standard deviation times
//                       this (null where the function gives no standard deviations)
//   rms                 OpenCV's RMS reprojection error, pixels
//   fit_failed          true when some trial's RMS is more than 2 x noise + 0.05 px: the fit did
//                       not converge to the truth and its standard deviations mean nothing
//   fit_failure         the one-line reason when fit_failed, otherwise null
//   coverage            share of the 10 x 10 image cells holding a corner
//   parameters          per parameter (fx fy cx cy and the lens model's, by their names)
//                       {truth, estimate, error, std_opencv, std_corrected, error_sigmas
//                       (error / std_corrected), error_sigmas_opencv} (null where not given)
//   lens_error          {max, mean, corner_max, corners_moved, corners [{u, v, error} x 4, in the
//                       order (0,0) (w,0) (w,h) (0,h)], samples}
//   trials              {count, then per parameter {mean, std, mean_std_opencv, mean_std_corrected}}
//   views               per view {rms, rvec, tvec, rvec_estimate, tvec_estimate} (the estimates
//                       null for a view the calibration left out)
// clang-format on
#include <string>

#include "study/study.h"

std::string FormatStudyJson(const StudyResult& result);
