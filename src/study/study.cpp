#include "study/study.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <opencv2/calib3d.hpp>
#include <random>
#include <thread>

#include "calibration/camera_matrices.h"
#include "geometry/camera_model.h"
#include "geometry/pixel_ray.h"
#include "geometry/projection.h"
#include "settings/number_text.h"
#include "study/study_random.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// cv::calibrateCamera stops after this many Levenberg-Marquardt iterations (OpenCV's default is
// 30, which leaves strong lenses short of the truth on exact points) or when a step changes the
// parameters by less than DBL_EPSILON.
constexpr int kCalibrationIterations = 100;

// Lens error: at most this many sample intervals across the image's width.
constexpr int kLensErrorIntervals = 160;

// A true ray counts when the true lens puts it within this many pixels of the pixel.
constexpr double kRayTolerancePixels = 1e-6;

// The views' ranges, in degrees and as fractions of the image width.
constexpr double kMaxTilt = 45.0;
constexpr double kMaxCentreTilt = 20.0;
constexpr double kMaxSpin = 30.0;
constexpr double kMinSpan = 1.0 / 3.0;
constexpr double kMaxSpan = 2.0 / 3.0;
constexpr double kMinCentreSpan = 0.15;
constexpr double kMaxCentreSpan = 0.3;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// R = Rx(ax) * Ry(ay) * Rz(az), angles in radians.
void RotationXYZ(double ax, double ay, double az, double (&R)[3][3]) {
  const double sx = std::sin(ax);
  const double cx = std::cos(ax);
  const double sy = std::sin(ay);
  const double cy = std::cos(ay);
  const double sz = std::sin(az);
  const double cz = std::cos(az);
  // Ry * Rz
  const double a[3][3] = {{cy * cz, -cy * sz, sy}, {sz, cz, 0.0}, {-sy * cz, sy * sz, cy}};
  for (int j = 0; j < 3; ++j) {
    R[0][j] = a[0][j];
    R[1][j] = cx * a[1][j] - sx * a[2][j];
    R[2][j] = sx * a[1][j] + cx * a[2][j];
  }
}

// t + R X
Point3D Transform(const double (&R)[3][3], const double (&t)[3], const Point3D& p) {
  return {((R[0][0] * p.x + R[0][1] * p.y) + R[0][2] * p.z) + t[0],
          ((R[1][0] * p.x + R[1][1] * p.y) + R[1][2] * p.z) + t[1],
          ((R[2][0] * p.x + R[2][1] * p.y) + R[2][2] * p.z) + t[2]};
}

bool UsableCamera(const CameraIntrinsics& c) {
  const double values[8] = {c.fx, c.fy, c.cx, c.cy, c.k1, c.k2, c.p1, c.p2};
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return c.fx > 0.0 && c.fy > 0.0 && c.width > 0 && c.height > 0;
}

// v rounded to float, as a double: the board as OpenCV holds it (0.1f, not 0.1). The rounding goes
// through a float in memory because a plain cast inside the vectorised loop of BoardCorners gave
// the release and the sanitizer builds different boards, and so different JSON.
double RoundedToFloat(double v) {
  volatile float rounded = static_cast<float>(v);
  return rounded;
}

// Three significant digits, for a message: 2.22, 0.0513.
std::string ShortNumber(double value) {
  if (!std::isfinite(value) || value == 0.0) return FormatDouble15(value);
  const double scale =
      std::pow(10.0, 2 - static_cast<int>(std::floor(std::log10(std::abs(value)))));
  return FormatDouble15(std::round(value * scale) / scale);
}

double PixelError(const CameraModel& estimate, double x, double y, double u, double v) {
  const ImagePoint p = PixelFromNormalized(estimate, x, y);
  return std::hypot(p.x - u, p.y - v);
}

}  // namespace

std::string CheckStudyConfig(const StudyConfig& config) {
  if (config.views < 1 || config.views > kMaxStudyViews) {
    return "the number of views must be 1 to " + std::to_string(kMaxStudyViews);
  }
  if (!std::isfinite(config.noise) || config.noise < 0.0) {
    return "the noise must be a finite number of pixels >= 0";
  }
  if (config.boardWidth < 2 || config.boardHeight < 2 || config.boardWidth > kMaxBoardSide ||
      config.boardHeight > kMaxBoardSide) {
    return "the board must have 2 to " + std::to_string(kMaxBoardSide) +
           " inner corners along each side";
  }
  if (!std::isfinite(config.square) || !(config.square > 0.0)) {
    return "the square must be a finite length > 0";
  }
  if (config.trials < 1 || config.trials > kMaxStudyTrials) {
    return "the number of trials must be 1 to " + std::to_string(kMaxStudyTrials);
  }
  return {};
}

std::array<double, kStudyParameters> ParameterValues(const CameraIntrinsics& c) {
  return {c.fx, c.fy, c.cx, c.cy, c.k1, c.k2, c.p1, c.p2};
}

std::vector<Point3D> BoardCorners(const StudyConfig& config) {
  std::vector<Point3D> corners;
  corners.reserve(static_cast<std::size_t>(config.boardWidth) * config.boardHeight);
  for (int j = 0; j < config.boardHeight; ++j) {
    for (int i = 0; i < config.boardWidth; ++i) {
      corners.push_back(
          {RoundedToFloat(i * config.square), RoundedToFloat(j * config.square), 0.0});
    }
  }
  return corners;
}

bool PlaceStudyViews(const StudyConfig& config, const CameraIntrinsics& camera,
                     std::vector<StudyView>& views, std::string& message) {
  if (!UsableCamera(camera)) {
    message = "the study needs a camera with finite values, focal lengths > 0 and an image";
    return false;
  }
  const CameraModel model = CameraModelOf(camera);
  double foldRadius = 0.0;
  const bool hasFold = RadialFoldRadius(camera.k1, camera.k2, foldRadius);
  const std::vector<Point3D> board = BoardCorners(config);
  const double s = config.square;
  const double boardWidth = (config.boardWidth + 1) * s;
  const Point3D centre{0.5 * (config.boardWidth - 1) * s, 0.5 * (config.boardHeight - 1) * s, 0.0};
  const Point3D outline[4] = {{-s, -s, 0.0},
                              {config.boardWidth * s, -s, 0.0},
                              {config.boardWidth * s, config.boardHeight * s, 0.0},
                              {-s, config.boardHeight * s, 0.0}};
  const double w = camera.width;
  const double h = camera.height;
  // Where the corners must land.
  const double uMin = config.centreOnly ? w / 3.0 : 0.0;
  const double uMax = config.centreOnly ? 2.0 * w / 3.0 : w - 1.0;
  const double vMin = config.centreOnly ? h / 3.0 : 0.0;
  const double vMax = config.centreOnly ? 2.0 * h / 3.0 : h - 1.0;
  const double maxTilt = config.centreOnly ? kMaxCentreTilt : kMaxTilt;
  const double minSpan = config.centreOnly ? kMinCentreSpan : kMinSpan;
  const double maxSpan = config.centreOnly ? kMaxCentreSpan : kMaxSpan;

  std::mt19937_64 engine(MixSeed(config.seed, kPlacementStream));
  std::vector<StudyView> placed;
  placed.reserve(config.views);
  for (int i = 0; i < config.views; ++i) {
    const int cell = config.centreOnly ? 4 : i % 9;
    bool done = false;
    for (int attempt = 0; attempt < kPlacementAttempts && !done; ++attempt) {
      // Every draw of an attempt is taken, in this order, whatever happens next.
      const double u = (cell % 3 + UniformUnit(engine)) * w / 3.0;
      const double v = (cell / 3 + UniformUnit(engine)) * h / 3.0;
      const double span = UniformBetween(engine, minSpan, maxSpan);
      const double spin = Radians(UniformBetween(engine, -kMaxSpin, kMaxSpin));
      const double tiltX = Radians(UniformBetween(engine, -maxTilt, maxTilt));
      const double tiltY = Radians(UniformBetween(engine, -maxTilt, maxTilt));

      double x = (u - model.cx) / model.fx;
      double y = (v - model.cy) / model.fy;
      Undistort(model, x, y);
      const double depth = model.fx * boardWidth / (span * w);
      StudyView view;
      RotationXYZ(tiltX, tiltY, spin, view.rotation);
      const Point3D turnedCentre = Transform(view.rotation, {0.0, 0.0, 0.0}, centre);
      view.translation[0] = depth * x - turnedCentre.x;
      view.translation[1] = depth * y - turnedCentre.y;
      view.translation[2] = depth - turnedCentre.z;
      bool ok = std::isfinite(depth);
      view.corners.reserve(board.size());
      for (const Point3D& corner : board) {
        if (!ok) break;
        const Point3D p = Transform(view.rotation, view.translation, corner);
        if (!(p.z > 0.0)) {
          ok = false;
          break;
        }
        const double nx = p.x / p.z;
        const double ny = p.y / p.z;
        if (hasFold && !(nx * nx + ny * ny < foldRadius * foldRadius)) {
          ok = false;
          break;
        }
        const ImagePoint pixel = ProjectPoint(model, p);
        if (!(pixel.x >= uMin && pixel.x <= uMax && pixel.y >= vMin && pixel.y <= vMax)) {
          ok = false;
          break;
        }
        view.corners.push_back(pixel);
      }
      if (!ok) continue;
      for (int k = 0; k < 4; ++k) {
        view.outline[k] = Transform(view.rotation, view.translation, outline[k]);
      }
      cv::Matx33d R;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) R(r, c) = view.rotation[r][c];
      }
      cv::Vec3d rvec;
      cv::Rodrigues(R, rvec);
      for (int k = 0; k < 3; ++k) view.rvec[k] = rvec[k];
      placed.push_back(std::move(view));
      done = true;
    }
    if (!done) {
      message = "view " + std::to_string(i + 1) + " of the board could not be placed inside " +
                (config.centreOnly ? "the middle third of the image" : "the image") + " (tried " +
                std::to_string(kPlacementAttempts) + " times)";
      return false;
    }
  }
  views = std::move(placed);
  return true;
}

std::vector<std::vector<cv::Point2f>> NoisyImagePoints(const StudyConfig& config,
                                                       const std::vector<StudyView>& views,
                                                       int trial) {
  std::mt19937_64 engine(MixSeed(config.seed + static_cast<std::uint64_t>(trial), kNoiseStream));
  std::vector<std::vector<cv::Point2f>> points(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    points[i].reserve(views[i].corners.size());
    for (const ImagePoint& p : views[i].corners) {
      double gx = 0.0;
      double gy = 0.0;
      GaussianPair(engine, gx, gy);
      points[i].emplace_back(static_cast<float>(p.x + config.noise * gx),
                             static_cast<float>(p.y + config.noise * gy));
    }
  }
  return points;
}

double StdCorrection(int points, int views) {
  const double n = points;
  const double p = kStudyParameters + 6.0 * views;
  if (!(n > p)) return kNaN;
  return std::sqrt((n - p) / (2.0 * n - p));
}

bool CalibrateStudy(const StudyConfig& config, const CameraIntrinsics& camera,
                    const std::vector<std::vector<cv::Point2f>>& imagePoints, StudyCalibration& out,
                    std::string& message) {
  std::vector<cv::Point3f> board;
  for (const Point3D& p : BoardCorners(config)) {
    board.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
  }
  const std::vector<std::vector<cv::Point3f>> objectPoints(imagePoints.size(), board);
  cv::Mat K;
  cv::Mat dist = cv::Mat::zeros(1, 5, CV_64F);
  std::vector<cv::Mat> rvecs;
  std::vector<cv::Mat> tvecs;
  cv::Mat stdIntrinsics;
  cv::Mat stdExtrinsics;
  cv::Mat perView;
  double rms = 0.0;
  try {
    rms = cv::calibrateCamera(objectPoints, imagePoints, cv::Size(camera.width, camera.height), K,
                              dist, rvecs, tvecs, stdIntrinsics, stdExtrinsics, perView,
                              cv::CALIB_FIX_K3,
                              cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS,
                                               kCalibrationIterations, DBL_EPSILON));
  } catch (const std::exception& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    while (!what.empty() && what.back() == ' ') what.pop_back();
    message = "OpenCV refused the calibration: " + what;
    return false;
  }
  const double got[9] = {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                         K.at<double>(1, 2), dist.at<double>(0), dist.at<double>(1),
                         dist.at<double>(2), dist.at<double>(3), rms};
  for (double v : got) {
    if (!std::isfinite(v)) {
      message = "OpenCV's calibration gave no finite estimate";
      return false;
    }
  }
  int points = 0;
  for (const auto& view : imagePoints) points += static_cast<int>(view.size());
  const double correction = StdCorrection(points, static_cast<int>(imagePoints.size()));

  StudyCalibration result;
  CameraIntrinsics& e = result.estimate;
  e.fx = K.at<double>(0, 0);
  e.fy = K.at<double>(1, 1);
  e.cx = K.at<double>(0, 2);
  e.cy = K.at<double>(1, 2);
  const cv::Mat d = dist.reshape(1, 1);
  e.k1 = d.at<double>(0, 0);
  e.k2 = d.at<double>(0, 1);
  e.p1 = d.at<double>(0, 2);
  e.p2 = d.at<double>(0, 3);
  e.width = camera.width;
  e.height = camera.height;
  for (int i = 0; i < kStudyParameters; ++i) {
    const double s = static_cast<int>(stdIntrinsics.total()) > i
                         ? stdIntrinsics.reshape(1, 1).at<double>(0, i)
                         : kNaN;
    result.stdOpenCv[i] = s;
    result.stdCorrected[i] = s * correction;
  }
  result.rms = rms;
  const cv::Mat perViewRow = perView.reshape(1, 1);
  for (int i = 0; i < static_cast<int>(perView.total()); ++i) {
    result.perViewErrors.push_back(perViewRow.at<double>(0, i));
  }
  for (std::size_t i = 0; i < rvecs.size() && i < tvecs.size(); ++i) {
    const cv::Mat r = rvecs[i].reshape(1, 1);
    const cv::Mat t = tvecs[i].reshape(1, 1);
    result.rvecs.push_back({r.at<double>(0, 0), r.at<double>(0, 1), r.at<double>(0, 2)});
    result.tvecs.push_back({t.at<double>(0, 0), t.at<double>(0, 1), t.at<double>(0, 2)});
  }
  out = std::move(result);
  return true;
}

LensError MeasureLensError(const CameraIntrinsics& truth, const CameraIntrinsics& estimate) {
  LensError lens;
  const CameraModel t = CameraModelOf(truth);
  const CameraModel e = CameraModelOf(estimate);
  const RadialFold fold = AnalyseRadialMap(truth.k1, truth.k2);
  // The true camera's ray (x, y, 1) through the pixel (u, v), before the fold.
  const auto rayThrough = [&](double u, double v, double& x, double& y) {
    return PixelRay(t, fold, u, v, kRayTolerancePixels, x, y);
  };
  const double w = truth.width;
  const double h = truth.height;
  const int cols = std::max(1, std::min(truth.width, kLensErrorIntervals)) + 1;
  const int rows =
      std::max(1, std::min(truth.height, static_cast<int>(std::lround((cols - 1) * h / w)))) + 1;
  lens.field.create(rows, cols, CV_32F);
  double sum = 0.0;
  double largest = 0.0;
  int count = 0;
  for (int r = 0; r < rows; ++r) {
    const double v = r * h / (rows - 1);
    for (int c = 0; c < cols; ++c) {
      const double u = c * w / (cols - 1);
      double x = 0.0;
      double y = 0.0;
      float value = std::numeric_limits<float>::quiet_NaN();
      if (rayThrough(u, v, x, y)) {
        const double error = PixelError(e, x, y, u, v);
        if (std::isfinite(error)) {
          value = static_cast<float>(error);
          sum += error;
          largest = std::max(largest, error);
          ++count;
        }
      }
      lens.field.at<float>(r, c) = value;
    }
  }
  lens.samples = count;
  lens.max = count > 0 ? largest : kNaN;
  lens.mean = count > 0 ? sum / count : kNaN;

  const ImagePoint corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
  double cornerMax = 0.0;
  bool anyCorner = false;
  for (int i = 0; i < 4; ++i) {
    ImagePoint at = corners[i];
    double x = 0.0;
    double y = 0.0;
    bool found = rayThrough(at.x, at.y, x, y);
    if (!found) {
      // The last pixel with a ray on the way from the corner to the principal point: bisection
      // between the corner (no ray) and the principal point.
      lens.folds = true;
      double lo = 0.0;
      double hi = 1.0;
      const auto along = [&](double s) {
        return ImagePoint{corners[i].x + s * (truth.cx - corners[i].x),
                          corners[i].y + s * (truth.cy - corners[i].y)};
      };
      double hx = 0.0;
      double hy = 0.0;
      if (rayThrough(truth.cx, truth.cy, hx, hy)) {
        for (int step = 0; step < 60; ++step) {
          const double mid = 0.5 * (lo + hi);
          const ImagePoint p = along(mid);
          if (rayThrough(p.x, p.y, x, y)) {
            hi = mid;
          } else {
            lo = mid;
          }
        }
        at = along(hi);
        found = rayThrough(at.x, at.y, x, y);
      }
    }
    lens.cornerPixels[i] = at;
    lens.cornerErrors[i] = found ? PixelError(e, x, y, at.x, at.y) : kNaN;
    if (std::isfinite(lens.cornerErrors[i])) {
      cornerMax = anyCorner ? std::max(cornerMax, lens.cornerErrors[i]) : lens.cornerErrors[i];
      anyCorner = true;
    }
  }
  lens.cornerMax = anyCorner ? cornerMax : kNaN;
  return lens;
}

double StudyCoverage(const std::vector<StudyView>& views, int width, int height) {
  bool cells[10][10] = {};
  for (const StudyView& view : views) {
    for (const ImagePoint& p : view.corners) {
      const int cx = std::clamp(static_cast<int>(std::floor(p.x * 10.0 / width)), 0, 9);
      const int cy = std::clamp(static_cast<int>(std::floor(p.y * 10.0 / height)), 0, 9);
      cells[cy][cx] = true;
    }
  }
  int held = 0;
  for (const auto& row : cells) {
    for (bool cell : row) held += cell ? 1 : 0;
  }
  return held / 100.0;
}

bool FitConverged(double rms, double noise) {
  return rms <= kFitNoiseFactor * noise + kFitSlackPixels;
}

StudyOutcome PrepareStudy(const StudyConfig& config, const CameraIntrinsics& camera,
                          StudyResult& study, std::string& message) {
  message = CheckStudyConfig(config);
  if (!message.empty()) return StudyOutcome::kRefused;
  StudyResult prepared;
  prepared.config = config;
  prepared.truth = camera;
  if (!PlaceStudyViews(config, camera, prepared.views, message)) return StudyOutcome::kRefused;
  prepared.points = config.views * config.boardWidth * config.boardHeight;
  prepared.parameters = kStudyParameters + 6 * config.views;
  prepared.stdCorrection = StdCorrection(prepared.points, config.views);
  study = std::move(prepared);
  return StudyOutcome::kDone;
}

StudyOutcome RunStudyTrials(StudyResult& study, std::string& message, const StudyControl& control) {
  const StudyConfig& config = study.config;
  const CameraIntrinsics& camera = study.truth;
  const int trials = config.trials;
  std::vector<StudyCalibration> calibrations(trials);
  std::vector<std::string> refusals(trials);
  std::vector<char> ran(trials, 0);
  std::atomic<int> next{0};
  std::mutex progressMutex;
  int finished = 0;
  const auto cancelled = [&] {
    return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
  };
  const auto work = [&] {
    for (;;) {
      if (cancelled()) return;
      const int t = next.fetch_add(1);
      if (t >= trials) return;
      const auto points = NoisyImagePoints(config, study.views, t);
      CalibrateStudy(config, camera, points, calibrations[t], refusals[t]);
      ran[t] = 1;
      std::lock_guard<std::mutex> lock(progressMutex);
      ++finished;
      if (control.progress) control.progress(finished, trials);
    }
  };
  int threads =
      control.threads > 0 ? control.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::max(1, std::min(threads, trials));
  std::vector<std::thread> workers;
  for (int i = 1; i < threads; ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();

  for (int t = 0; t < trials; ++t) {
    if (!ran[t]) {
      message = "the study was cancelled";
      return StudyOutcome::kCancelled;
    }
  }
  for (int t = 0; t < trials; ++t) {
    if (!refusals[t].empty()) {
      message = trials == 1 ? refusals[t]
                            : refusals[t] + " (trial " + std::to_string(t + 1) + " of " +
                                  std::to_string(trials) + ")";
      return StudyOutcome::kCalibrationFailed;
    }
  }

  study.calibration = calibrations[0];
  for (int i = 0; i < kStudyParameters; ++i) {
    double sum = 0.0;
    double sumOpenCv = 0.0;
    double sumCorrected = 0.0;
    for (const StudyCalibration& c : calibrations) {
      sum += ParameterValues(c.estimate)[i];
      sumOpenCv += c.stdOpenCv[i];
      sumCorrected += c.stdCorrected[i];
    }
    TrialFigures& f = study.trials[i];
    f.mean = sum / trials;
    double squares = 0.0;
    for (const StudyCalibration& c : calibrations) {
      const double d = ParameterValues(c.estimate)[i] - f.mean;
      squares += d * d;
    }
    f.std = trials > 1 ? std::sqrt(squares / (trials - 1)) : kNaN;
    f.meanStdOpenCv = sumOpenCv / trials;
    f.meanStdCorrected = sumCorrected / trials;
  }
  study.failedFits = 0;
  study.worstRms = calibrations[0].rms;
  for (const StudyCalibration& c : calibrations) {
    if (!FitConverged(c.rms, config.noise)) ++study.failedFits;
    study.worstRms = std::max(study.worstRms, c.rms);
  }
  return StudyOutcome::kDone;
}

void FinishStudy(StudyResult& study) {
  study.coverage = StudyCoverage(study.views, study.truth.width, study.truth.height);
  study.lens = MeasureLensError(study.truth, study.calibration.estimate);
  study.fitFailure.clear();
  if (study.failedFits == 0) return;
  const int trials = study.config.trials;
  const std::string limit = "more than " + FormatDouble15(kFitNoiseFactor) + " x noise + " +
                            FormatDouble15(kFitSlackPixels) + " px";
  const std::string noise = FormatDouble15(study.config.noise);
  if (trials == 1) {
    study.fitFailure = "the calibration did not converge to the truth: its RMS of " +
                       ShortNumber(study.calibration.rms) + " px is far above the noise of " +
                       noise + " px (" + limit +
                       "), so its standard deviations and the errors in them mean nothing";
  } else {
    study.fitFailure = "the calibration did not converge to the truth in " +
                       std::to_string(study.failedFits) + " of " + std::to_string(trials) +
                       " trials: RMS up to " + ShortNumber(study.worstRms) +
                       " px against a noise of " + noise + " px (" + limit +
                       "), so their standard deviations and the errors in them mean nothing";
  }
}

StudyOutcome RunStudy(const StudyConfig& config, const CameraIntrinsics& camera,
                      StudyResult& result, std::string& message, const StudyControl& control) {
  StudyResult study;
  StudyOutcome outcome = PrepareStudy(config, camera, study, message);
  if (outcome != StudyOutcome::kDone) return outcome;
  outcome = RunStudyTrials(study, message, control);
  if (outcome != StudyOutcome::kDone) return outcome;
  FinishStudy(study);
  result = std::move(study);
  return StudyOutcome::kDone;
}
