#pragma once
// The lens models: how a ray in the camera frame becomes a pixel, one model of a set.
//
// Every model maps a point P = (X, Y, Z) of the camera frame (types.h: x right, y down, z along
// the view) to a pixel, u = fx * mx + cx, v = fy * my + cy, where (mx, my) is the model's own
// image of the ray's direction in the normalized plane. Only the direction of P matters; its
// angle off the axis is theta = atan2(sqrt(X^2 + Y^2), Z), from 0 (ahead) to pi (behind).
//
// The domain of a model is the largest cone about the axis, theta <= maxAngle, that it images one
// to one (maxAngle is computed once, when the parameters are set: SetLensModel). A point outside
// it has no pixel, and a pixel outside the image of the domain has no ray. Where the model is a
// pinhole followed by a distortion (brown4, opencv), the domain also ends before 90 degrees, and
// where the radial map folds (its image radius stops growing), at the fold; tangential, thin-prism
// and tilt terms are not part of that cone.
//
// The models, with their parameters after fx, fy, cx, cy in the order the field writes them:
//
// brown4 (the default): k1 k2 p1 p2.
//   The program's own four-term Brown-Conrady lens, CameraModel::k1..p2 (camera_model.h); drawn
//   through the near plane and the image rectangle, bit for bit as it always was.
//   x = X / Z, y = Y / Z, r2 = x^2 + y^2, then Distort.
//
// opencv: k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]] (4, 5, 8, 12 or 14 values).
//   OpenCV's full model (cv::calibrateCamera with CALIB_RATIONAL_MODEL, CALIB_THIN_PRISM_MODEL,
//   CALIB_TILTED_MODEL), as cv::projectPoints computes it:
//     radial = (1 + k1 r2 + k2 r2^2 + k3 r2^3) / (1 + k4 r2 + k5 r2^2 + k6 r2^3)
//     x' = x radial + 2 p1 x y + p2 (r2 + 2 x^2) + s1 r2 + s2 r2^2
//     y' = y radial + p1 (r2 + 2 y^2) + 2 p2 x y + s3 r2 + s4 r2^2
//     (mx, my, 1) ~ Tilt(tx, ty) (x', y', 1)      tx, ty in radians
//   Domain: Z > 0 and r = tan(theta) before the first radius where r * radial stops growing or
//   the denominator reaches 0. With the four terms it computes brown4's bits exactly.
//
// fisheye: k1 k2 k3 k4.
//   Kannala-Brandt, as cv::fisheye, ROS "equidistant", Kalibr "pinhole-equi", COLMAP
//   "OPENCV_FISHEYE" write it:
//     theta_d = theta (1 + k1 theta^2 + k2 theta^4 + k3 theta^6 + k4 theta^8)
//     (mx, my) = theta_d (X, Y) / sqrt(X^2 + Y^2)
//   theta is measured from the axis with atan2, so a point behind the camera plane is imaged
//   where the model puts it (cv::fisheye::projectPoints folds it onto the front). Domain: up to
//   the first theta where theta_d stops growing, at most pi (not included).
//
// omni: xi k1 k2 p1 p2.
//   Mei's unified model, as cv::omnidir and Kalibr "omni-radtan" write it: the point goes on the
//   unit sphere, Ps = P / |P|, is projected from (0, 0, -xi), x = Xs / (Zs + xi),
//   y = Ys / (Zs + xi), then distorted with k1 k2 p1 p2 as brown4 distorts. xi >= 0. Domain: Zs >
//   -xi for xi <= 1 and Zs > -1 / xi for xi > 1 (where the lifting back to the sphere exists),
//   and before the fold of the radial part.
//
// ds: xi alpha.
//   The double sphere model (Usenko, Demmel, Cremers 2018; Kalibr "ds-none", Basalt "ds"):
//     d1 = |P|,  z2 = xi d1 + Z,  d2 = sqrt(X^2 + Y^2 + z2^2)
//     (mx, my) = (X, Y) / (alpha d2 + (1 - alpha) z2)
//   xi in [-1, 1], alpha in [0, 1]. Domain: the directions that the closed-form inverse reaches,
//   r^2 = mx^2 + my^2 <= 1 / (2 alpha - 1) for alpha > 1/2 (not the condition Z > -w2 d1 some
//   libraries test before projecting).
//
// eucm: alpha beta.
//   The extended unified model (Khomutenko, Garcia, Martinet 2016; Kalibr "eucm-none", Basalt
//   "eucm", COLMAP "EUCM"):
//     d = sqrt(beta (X^2 + Y^2) + Z^2),  (mx, my) = (X, Y) / (alpha d + (1 - alpha) Z)
//   alpha in [0, 1], beta > 0. Domain: as the double sphere's, r^2 <= 1 / (beta (2 alpha - 1))
//   for alpha > 1/2.
//
// fov: w.
//   The field-of-view model (Devernay and Faugeras 2001; COLMAP "FOV"), in radians:
//     r_d = atan2(2 tan(w / 2) sin(theta), cos(theta)) / w,  (mx, my) = r_d (X, Y) / |(X, Y)|
//   which is the paper's atan(2 r tan(w / 2)) / w with r = tan(theta) in front of the camera.
//   w in [0, pi); w = 0 is the pinhole (r_d = tan(theta), domain below 90 degrees). Domain: theta
//   < pi.
//
// To add a model: an enumerator, a row of kLensModels in lens_model.cpp (name, counts, parameter
// names, one line for the dialog), its checks in CheckLensParameters, and its cases in
// lens_projection.cpp (ProjectDirection, the pixel ray and the domain); then a row in the test
// tables of tests/geometry/lens_model_test.cpp.
#include <string>

#include "geometry/types.h"

// The models. Stored as an int in the settings file: the values never change.
enum class LensModelId : int {
  kBrown4 = 0,
  kOpenCV = 1,
  kFisheye = 2,
  kOmni = 3,
  kDoubleSphere = 4,
  kEucm = 5,
  kFov = 6,
};

constexpr int kLensModelCount = 7;
constexpr int kMaxLensParameters = 14;

// What SetLensModel derives from a lens besides its domain, so that the projection and the pixel
// rays need not compute it again for every point: the same values they would compute, to the bit.
// Not part of the lens (never stored, shown or compared); valid only after SetLensModel.
struct LensDerived {
  // The domain's edge by its tangent: tan(maxAngle) below 90 degrees, tan(pi - maxAngle) above;
  // a direction whose tangent lies within the relative margin of the edge's is decided by atan2
  // itself. margin 0: always atan2 (at 90 degrees, or where the tangent says too little).
  double edgeTangent = 0.0;
  double edgeMargin = 0.0;
  // opencv: the sensor tilt (tx, ty) as a matrix and its adjugate (the inverse up to scale),
  // row-major; tilted is false when there is no tilt.
  bool tilted = false;
  double tilt[9] = {};
  double untilt[9] = {};
  // fisheye: theta_d at maxAngle.
  double maxThetaD = 0.0;
  // fov: 2 tan(w / 2).
  double fovScale = 0.0;
  // omni: the shape of the radial map of k1, k2 (radial_fold.h's RadialFold, field by field).
  bool folds = false;
  double foldRadius = 0.0;
  double foldImageRadius = 0.0;
  bool turns = false;
  double turnRadius = 0.0;
  double turnImageRadius = 0.0;
};

// A lens: its model and the parameters after fx, fy, cx, cy, in the order of the table above
// (unused entries 0). For brown4 the parameters live in CameraModel::k1..p2 and params is not
// read. maxAngle is the domain's half angle in radians, set by SetLensModel with derived.
struct LensModel {
  LensModelId id = LensModelId::kBrown4;
  int count = 4;
  double params[kMaxLensParameters] = {};
  double maxAngle = 0.0;
  LensDerived derived;
};

// One row of the table of models.
struct LensModelInfo {
  LensModelId id;
  const char* name;     // as the command line and the settings file write it
  const char* summary;  // one line for the dialog's list
  int counts[5];        // the parameter counts the model takes, 0 after the last
  const char* parameterNames[kMaxLensParameters];
};

// The row of id (every id has one).
const LensModelInfo& LensModelInfoOf(LensModelId id);
// The model of that name; false when there is none.
bool LensModelByName(const std::string& name, LensModelId& id);
// Whether the model takes that many parameters.
bool TakesParameterCount(LensModelId id, int count);
// "xi k1 k2 p1 p2", or for opencv "k1 k2 p1 p2 [k3 [k4 k5 k6 [s1 s2 s3 s4 [tx ty]]]]".
std::string DescribeParameters(LensModelId id);

// Whether the parameters make a lens of the model: a count it takes, finite values, and each in
// its range (omni: xi >= 0; ds: xi in [-1, 1], alpha in [0, 1]; eucm: alpha in [0, 1], beta > 0;
// fov: w in [0, pi)). On false, message says what is wrong in one line, naming the parameter.
bool CheckLensParameters(LensModelId id, int count, const double* params, std::string& message);
