#pragma once
// The calibration study: views of a checkerboard are placed in front of a camera whose truth is
// known, their corners are projected with the program's own projection and blurred with seeded
// Gaussian noise, cv::calibrateCamera estimates the camera from them, and the estimate is
// compared with the truth.
//
// The views (deterministic for a seed; engine and distributions in study/study_random.h):
//   * the board has boardWidth x boardHeight inner corners, square apart, in its own plane z = 0
//     with the first corner at the origin (OpenCV's convention); its outline is one square beyond
//     the outer corners;
//   * covering views: view i's board centre lies on the ray through a random pixel of cell
//     i mod 9 of a 3 x 3 grid over the image, at the depth where the board's full width spans a
//     random fraction of 1/3 to 2/3 of the image width (the pinhole estimate
//     depth = fx * width_board / (fraction * image width)); the board is turned about its normal
//     by up to 30 degrees, then tilted about the camera's x and y axes by up to 45 degrees each;
//   * centre only: the ray passes through the middle cell, the board spans 0.15 to 0.3 of the
//     image width and is tilted by up to 20 degrees (a board square to the view leaves the focal
//     length undetermined, so the tilt cannot be 0), and every corner must land in the middle
//     third of the image;
//   * a view is kept when every inner corner lies in front of the camera, inside the picture
//     (0 <= u <= width - 1, 0 <= v <= height - 1), and, when the lens folds (RadialFoldRadius),
//     at a normalized radius below the fold, where the projection is still one-to-one; otherwise
//     the view is drawn again, up to kPlacementAttempts times.
//   The placement uses one engine seeded with MixSeed(seed, kPlacementStream).
//
// Projection: the corners are projected in the camera's own frame with ProjectPoint (the camera
// model of geometry/camera_model.h at the identity pose; the pose of the camera in use plays no
// part). The board coordinates are rounded to float first, because OpenCV receives them as
// float: projection and calibration then see the same board.
//
// Noise: trial t (0 <= t < trials) adds sigma * N(0, 1) to each coordinate, from an engine seeded
// with MixSeed(seed + t, kNoiseStream); the image points reach OpenCV as float.
//
// Calibration: cv::calibrateCamera with CALIB_FIX_K3 alone. That fits fx, fy, cx, cy, k1, k2,
// p1, p2 (OpenCV's model without the rational, thin-prism and tilt terms, and it has no skew):
// exactly the program's model. The start is OpenCV's own (Zhang's closed form from the
// homographies, distortion 0), not the truth: a calibration of a real camera does not know the
// answer, and the no-noise tests show the optimiser reaches the truth from there.
//
// Other lens models (lens_model.h; the camera is a StudyCamera) are calibrated by the OpenCV call
// made for the model, each from its own start:
//   * opencv with 4 terms as brown4; with 5 cv::calibrateCamera without CALIB_FIX_K3 (k3 fitted),
//     with 8 CALIB_RATIONAL_MODEL, with 12 also CALIB_THIN_PRISM_MODEL, with 14 also
//     CALIB_TILTED_MODEL;
//   * fisheye: cv::fisheye::calibrate with CALIB_RECOMPUTE_EXTRINSIC | CALIB_FIX_SKEW. Its own
//     start (f = max(w, h) / pi, the image centre, k = 0) is an equidistant lens of 180 degrees
//     across the longer side, and its first step takes every view's pose from the corners
//     undistorted with that start, clipping angles beyond 90 degrees: a view reaching near or
//     beyond 90 degrees under the start gets a wild pose (rvec of 1e7), the normal equations
//     break down and the call returns its start unchanged (RMS 30 px on 12 views of a lens
//     reaching 86 degrees). So the start is made from the corners: the image centre and the
//     focal length that puts the observed corner farthest from it 1.2 rad (69 degrees) off the
//     axis; from there the same call with k1..k4 fixed at 0 fits the best equidistant lens, and
//     the full call starts from that (CALIB_USE_INTRINSIC_GUESS). Nothing of the truth enters.
//   * omni: cv::omnidir::calibrate with CALIB_FIX_SKEW, from its own initialisation (xi = 1, the
//     image centre, one focal length from the views); the initialisation leaves out views it
//     cannot use (their reprojection error under its start is 100 px or more), which are then
//     not calibrated: the result names them in one line (StudyResult::calibrationNote), and an
//     initialisation that keeps no view is a failed calibration, never a crash.
//   * ds, eucm, fov: OpenCV has no calibration for them. The study is refused in one line
//     ("OpenCV has no calibration for the lens model NAME", kCalibrationFailed) before anything
//     is placed or run.
// cv::fisheye::calibrate and cv::omnidir::calibrate give no standard deviations in OpenCV 4.6
// (fisheye computes them and keeps them; omnidir gives a 3-sigma figure of its own kind for its
// internal use): the result holds NaN and says so (StudyCalibration::stdGiven); per-view errors
// are computed from their estimate with the matching cv::fisheye::projectPoints and
// cv::omnidir::projectPoints, as cv::calibrateCamera computes its own.
//
// Placement under the other models: the board centre lies on the model's ray through the pixel
// (RayOfPixel), at the distance fx * width_board / (fraction * image width) along it, and the board
// faces the camera along that ray before it is turned and tilted as above, so that a fisheye's
// views reach field angles far off the axis. A draw is dropped when a corner falls outside the
// model's domain (PixelOfCameraPoint) or the picture, and for fisheye also when a corner lies
// behind the camera plane (cv::fisheye folds such points onto the front, so its calibration
// cannot describe them). cv::calibrateCamera and cv::fisheye::calibrate need every corner of the
// board in every view, so a view is kept whole or drawn again; the result counts the draws
// dropped (StudyResult::droppedViews, for every model).
//
// Standard deviations: OpenCV 4.6 estimates the noise variance as S / (N - P), S the sum of
// squared residuals over the N points (2N coordinates) and P the number of fitted parameters
// (8 + 6 per view); the unbiased estimate is S / (2N - P) (OpenCV issue #19803, fixed after 4.6
// by pull request #22992). The standard deviations are sqrt(diag((J^T J)^-1) * sigma^2), so the
// corrected ones are OpenCV's times sqrt((N - P) / (2N - P)) exactly: 1 / 1.4606 for 20 views of a
// 9 x 6 board (N = 1080, P = 128).
//
// Lens error: over a grid of sample pixels covering the image (its border and corners included),
// the true camera's ray through each pixel (Undistort, refined by Newton's method; under the other
// models RayOfPixel) is projected by the estimated camera (PixelOfCameraPoint under the other
// models); the error is the distance in pixels from the pixel. Pixels without a
// true ray (beyond the fold of a folding lens) are left out; a corner without one is replaced by
// the last pixel with a ray on the line from that corner to the principal point, and the result
// says so.
//
// Trials run on std::thread workers (hardware_concurrency unless told), each trial independent
// and stored by its index, so the result does not depend on the number of threads.
//
// The fit check: a fit that reached the truth leaves residuals of the size of the noise (OpenCV's
// RMS is about sqrt(2) sigma, the norm of a 2D residual). A trial whose RMS is above
// kFitNoiseFactor * noise + kFitSlackPixels did not converge to the truth (a strong lens can hold
// Levenberg-Marquardt in a false minimum: k1 = -0.6, k2 = 0.3, p1 = 0.01, p2 = 0.02 on the
// start-up camera leaves an RMS of 2.2 px without noise, fx 334 against 300, and OpenCV's own
// calibration does the same even started from the truth). Its standard deviations then describe
// the curvature at a wrong point and mean nothing; the result says so (StudyResult::fitFailure).
//
// RunStudy is three steps, also offered one by one so that the calibrations can run where they
// can be stopped (the window runs them in a child process it can kill, study/study_worker.h):
// PrepareStudy checks the config and places the views, RunStudyTrials calibrates every trial and
// sums them up, FinishStudy measures what follows from the calibration of trial 0. Each step is
// deterministic, so a result put together from steps run in two processes of the same build is
// the result of RunStudy bit for bit.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "calibration/calibration_file.h"
#include "geometry/lens_model.h"
#include "geometry/types.h"

struct StudyConfig {
  int views = 20;
  double noise = 0.5;  // pixels, the standard deviation per coordinate
  int boardWidth = 9;  // inner corners
  int boardHeight = 6;
  double square = 0.1;  // world units
  std::uint64_t seed = 1;
  int trials = 1;
  bool centreOnly = false;
};

// Limits of the inputs (beyond them the study is refused, not clamped).
constexpr int kMaxStudyViews = 200;
constexpr int kMaxBoardSide = 50;
constexpr int kMaxStudyTrials = 10000;
constexpr int kPlacementAttempts = 1000;
constexpr std::uint64_t kPlacementStream = 1;
constexpr std::uint64_t kNoiseStream = 2;

// Empty when config is a study that can run; otherwise the one-line reason:
//   the number of views must be 1 to 200; the noise must be a finite number of pixels >= 0;
//   the board must have 2 to 50 inner corners along each side; the square must be a finite
//   length > 0; the number of trials must be 1 to 10000.
std::string CheckStudyConfig(const StudyConfig& config);

// The eight parameters of brown4 in the program's order.
constexpr int kStudyParameters = 8;
constexpr std::array<const char*, kStudyParameters> kStudyParameterNames = {"fx", "fy", "cx", "cy",
                                                                            "k1", "k2", "p1", "p2"};
std::array<double, kStudyParameters> ParameterValues(const CameraIntrinsics& intrinsics);

// The camera under study: its intrinsics and image size, and its lens model. Under brown4 (the
// default) the lens's parameters are intrinsics.k1..p2 and lens.params is not read; under every
// other model lens holds the parameters and intrinsics.k1..p2 are 0, as in CameraModel.
struct StudyCamera {
  StudyCamera() = default;
  // A camera of the four-term lens: implicit, so that a brown4 camera is given as its intrinsics.
  StudyCamera(const CameraIntrinsics& brown4) : intrinsics(brown4) {}  // NOLINT
  StudyCamera(const CameraIntrinsics& intrinsics, const LensModel& lens)
      : intrinsics(intrinsics), lens(lens) {}
  CameraIntrinsics intrinsics;
  LensModel lens;
};

// The parameters of a study under a lens model: fx, fy, cx, cy, then the model's own in the
// order and with the names of its row of lens_model.h (brown4: k1 k2 p1 p2; fisheye: k1..k4;
// omni: xi k1 k2 p1 p2; opencv: as many as its count).
constexpr int kMaxStudyParameters = 4 + kMaxLensParameters;
using StudyValues = std::array<double, kMaxStudyParameters>;
int StudyParameterCount(const LensModel& lens);
const char* StudyParameterName(const LensModel& lens, int i);
StudyValues StudyParameterValues(const CameraIntrinsics& intrinsics, const LensModel& lens);

// Empty when OpenCV has a calibration for the lens model (brown4, opencv, fisheye, omni);
// otherwise the one line "OpenCV has no calibration for the lens model NAME".
std::string CheckStudyLens(const LensModel& lens);

// The OpenCV call a study of the lens makes, as the result names it ("cv::calibrateCamera",
// "cv::fisheye::calibrate", "cv::omnidir::calibrate"), and its flags in words.
const char* StudyCalibrationFunction(const LensModel& lens);
std::string StudyCalibrationFlags(const LensModel& lens);

// One placed view: the board's pose in the camera frame (OpenCV's rvec, tvec: a board point X
// lies at R(rvec) X + tvec), the pose as a matrix, the board's outline in the camera frame
// (corners in order around the board) and the noise-free pixel of every inner corner, row by row.
struct StudyView {
  double rotation[3][3] = {};
  double translation[3] = {};
  double rvec[3] = {};
  Point3D outline[4];
  std::vector<ImagePoint> corners;
};

// Places config.views views in front of camera. False (message says why, in one line) when a
// view cannot be placed within kPlacementAttempts draws, or the camera's focal lengths are not
// finite and positive or its image is empty, or its lens parameters are not the model's
// (CheckLensParameters). dropped, when given, counts the draws dropped because a corner was not
// observed.
bool PlaceStudyViews(const StudyConfig& config, const StudyCamera& camera,
                     std::vector<StudyView>& views, std::string& message, int* dropped = nullptr);

// The board's inner corners in its own frame, float-rounded, row by row.
std::vector<Point3D> BoardCorners(const StudyConfig& config);

// The image points of trial t: each view's corners plus noise, as OpenCV receives them.
std::vector<std::vector<cv::Point2f>> NoisyImagePoints(const StudyConfig& config,
                                                       const std::vector<StudyView>& views,
                                                       int trial);

// What one calibration gives. The estimate is a camera of the truth's model: estimate (fx, fy, cx,
// cy, the image size; k1..p2 under brown4) and estimateLens (the other models' parameters).
// Per parameter (StudyParameterValues' order) OpenCV's standard deviation and the corrected one,
// NaN where the OpenCV call gives none (stdGiven false). Per view the RMS and the pose, NaN for a
// view the calibration left out (unusedViews, ascending).
struct StudyCalibration {
  CameraIntrinsics estimate;
  LensModel estimateLens;
  StudyValues stdOpenCv{};     // OpenCV 4.6's figures
  StudyValues stdCorrected{};  // times StdCorrection
  bool stdGiven = true;
  double rms = 0.0;
  std::vector<double> perViewErrors;
  std::vector<std::array<double, 3>> rvecs;
  std::vector<std::array<double, 3>> tvecs;
  std::vector<int> unusedViews;
};

// sqrt((N - P) / (2N - P)) for N points and P = fitted + 6 * views parameters (fitted: the
// intrinsic parameters, 8 for brown4); NaN when 2N <= P or N <= P (OpenCV's own figure is then not
// a number either).
double StdCorrection(int points, int views, int fitted = kStudyParameters);

// The OpenCV calibration of the camera's model on the given points (flags and start as above).
// False, out untouched, when OpenCV refuses (message: "OpenCV refused the calibration: WHAT" in
// one line), its estimate or RMS is not finite ("OpenCV's calibration gave no finite estimate", as
// with noise so large that the points overflow a float), omnidir's initialisation keeps no view,
// or the model has no OpenCV calibration (CheckStudyLens).
bool CalibrateStudy(const StudyConfig& config, const StudyCamera& camera,
                    const std::vector<std::vector<cv::Point2f>>& imagePoints, StudyCalibration& out,
                    std::string& message);

// The lens error of estimate against truth (see above). field holds the error at every sample,
// CV_32F, rows x cols samples at u = column * width / (cols - 1), v = row * height / (rows - 1);
// NaN where the true camera has no ray.
struct LensError {
  double max = 0.0;
  double mean = 0.0;
  double cornerMax = 0.0;
  bool folds = false;          // some corner had no ray and was moved towards the centre
  ImagePoint cornerPixels[4];  // (0,0), (w,0), (w,h), (0,h), or where they were moved to
  double cornerErrors[4] = {};
  int samples = 0;  // samples with a ray
  cv::Mat field;
};
LensError MeasureLensError(const CameraIntrinsics& truth, const CameraIntrinsics& estimate);
// The same under any model: an estimate whose parameters are not the model's
// (CheckLensParameters) projects nothing, and every sample is NaN.
LensError MeasureLensError(const StudyCamera& truth, const StudyCamera& estimate);

// The share of the 10 x 10 cells of the image that hold at least one corner of some view.
double StudyCoverage(const std::vector<StudyView>& views, int width, int height);

// For each parameter over the trials: the mean and the sample standard deviation of the
// estimates (NaN for one trial), and the means of the predicted standard deviations.
struct TrialFigures {
  double mean = 0.0;
  double std = 0.0;
  double meanStdOpenCv = 0.0;
  double meanStdCorrected = 0.0;
};

constexpr double kFitNoiseFactor = 2.0;
constexpr double kFitSlackPixels = 0.05;

// Whether a calibration with this RMS reached the truth behind points with this noise.
bool FitConverged(double rms, double noise);

struct StudyResult {
  StudyConfig config;
  CameraIntrinsics truth;
  LensModel truthLens;  // the truth's model (brown4: its parameters are truth.k1..p2)
  std::vector<StudyView> views;
  int droppedViews = 0;          // draws of the placement dropped because a corner was not observed
  int points = 0;                // N
  int parameters = 0;            // P
  double stdCorrection = 0.0;    // NaN where the calibration gives no standard deviations
  StudyCalibration calibration;  // trial 0
  double coverage = 0.0;
  LensError lens;
  std::array<TrialFigures, kMaxStudyParameters> trials{};  // StudyParameterCount of them
  int failedFits = 0;        // trials whose fit did not converge (FitConverged)
  double worstRms = 0.0;     // the largest RMS over the trials
  int unusedViewTrials = 0;  // trials whose calibration left out views
  int mostUnusedViews = 0;   // the most views one trial left out
  // Empty when the calibration used every view; otherwise one line naming the views it left out.
  std::string calibrationNote;
  // Empty when every trial's fit converged; otherwise one line saying that the calibration did
  // not converge to the truth, with the RMS against the noise, and that its standard deviations
  // (and the errors in them) mean nothing.
  std::string fitFailure;
};

// Progress and cancellation, both optional. progress is called from the worker threads (one call
// at a time) after each finished trial with (finished, total); cancel is read between trials.
struct StudyControl {
  std::function<void(int finished, int total)> progress;
  const std::atomic<bool>* cancel = nullptr;
  int threads = 0;  // 0: std::thread::hardware_concurrency()
};

enum class StudyOutcome { kDone, kRefused, kCalibrationFailed, kCancelled };

// The whole study; result is replaced only when it is done. kRefused: message says why in one
// line (a config CheckStudyConfig refuses, a camera or views that cannot be placed);
// kCalibrationFailed: OpenCV refused a trial's calibration (message names the trial when there
// are several), or has none for the camera's lens model (CheckStudyLens, before anything runs);
// kCancelled: control.cancel was set.
StudyOutcome RunStudy(const StudyConfig& config, const StudyCamera& camera, StudyResult& result,
                      std::string& message, const StudyControl& control = {});

// The steps of RunStudy. PrepareStudy: kDone with study holding the config, the truth, the views,
// N, P and the correction, or kRefused (study untouched). RunStudyTrials: kDone with
// study.calibration, study.trials, study.failedFits and study.worstRms set, or kCalibrationFailed
// / kCancelled (study untouched). FinishStudy: the coverage, the lens error, the fit failure and
// the calibration note.
StudyOutcome PrepareStudy(const StudyConfig& config, const StudyCamera& camera, StudyResult& study,
                          std::string& message);
StudyOutcome RunStudyTrials(StudyResult& study, std::string& message,
                            const StudyControl& control = {});
void FinishStudy(StudyResult& study);
