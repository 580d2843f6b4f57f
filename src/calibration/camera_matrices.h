#pragma once
// The camera's matrices, as a vision engineer uses them in code (frames as in geometry/types.h):
//   K = [fx 0 cx; 0 fy cy; 0 0 1]              pixels from normalized distorted coordinates
//   dist = (k1, k2, p1, p2)                     OpenCV's order
//   R                                           camera coordinates = R (X - C)
//   C                                           the camera centre in world coordinates
//   t = -R C                                    so that camera coordinates = R X + t
//   P = K [R | t]                               3x4, pixels of a world point without distortion
//   bounds = (xMin, xMax, yMin, yMax)           the image rectangle in normalized coordinates
//   fold radius                                 the normalized radius at which the radial map
//                                               r (1 + k1 r^2 + k2 r^4) stops growing, when the
//                                               image reaches beyond its largest value
//   fold statement                              which image radii have how many preimages, and
//                                               on which branch (geometry/radial_fold.h)
//
// Order of operations (no fused multiply-add in this program):
//   t[i]    = -((R[i][0] * C.x + R[i][1] * C.y) + R[i][2] * C.z), the row order of
//             CameraFromWorld;
//   P[0][j] = fx * M[0][j] + cx * M[2][j],  P[1][j] = fy * M[1][j] + cy * M[2][j],
//   P[2][j] = M[2][j],  with M = [R | t]    (the zeros of K are not multiplied in, so that an
//                                            infinite entry of M cannot turn them into NaN).
//
// The fold (geometry/radial_fold.h): r_f is the smallest positive r at which
// 1 + 3 k1 r^2 + 5 k2 r^4 changes sign (a double root is a flat point, not a fold). The lens folds
// inside the image when r_f exists and the largest normalized distorted radius of the four image
// corners exceeds the map's local maximum r_f (1 + k1 r_f^2 + k2 r_f^4): the pixels beyond that
// image radius then have no preimage on the first branch (they may still have one beyond the fold
// or on the opposite side, which the statement says).
#include <string>

#include <vector>

#include "geometry/camera_model.h"
#include "geometry/field_of_view.h"
#include "geometry/radial_fold.h"

struct CameraMatrices {
  double K[3][3] = {};
  double dist[4] = {};
  double R[3][3] = {};
  double C[3] = {};
  double t[3] = {};
  double P[3][4] = {};
  int width = 0;
  int height = 0;
  double bounds[4] = {};  // xMin, xMax, yMin, yMax
  bool folds = false;     // the lens folds back inside the image
  double foldRadius = 0.0;
  FoldStatement fold;  // the radial map over the image's radii, whether it folds inside or not
  // The lens model (geometry/lens_model.h): its name and its parameters by name, in its order.
  std::string lensName;
  std::vector<std::string> parameterNames;
  std::vector<double> parameters;
  FieldOfViewAngles fov;  // geometry/field_of_view.h, in degrees
  std::string domain;     // the domain in words for the models whose fold statement does not say it
};

// The matrices of camera for an image of width x height pixels. bounds are copied from camera
// (valid after SetImageBounds with the same intrinsics and size).
CameraMatrices ComputeCameraMatrices(const CameraModel& camera, int width, int height);

// One JSON object with the keys, in this order, K (3 rows of 3), dist [k1, k2, p1, p2], R (3 rows
// of 3), C [x, y, z], t [x, y, z], P (3 rows of 4), image_size [width, height], bounds
// {"xMin", "xMax", "yMin", "yMax"}, fold_radius (null when the lens does not fold inside the
// image), then the radial map's shape and the fold statement:
//   "fold": {"radius": r_f, "image_radius": r_d(r_f), "turn_radius": r_m,
//            "turn_image_radius": r_d(r_m)}        (each null when the map has no such point),
//   "corner_radius": the largest normalized distorted corner radius,
//   "folds_inside_image": true or false,
//   "image_radii": [{"from": a, "to": b, "before_fold": n, "beyond_fold": n, "opposite_side": n},
//                   ...]                           (the bands from 0 to corner_radius, in order);
// then the lens model and what it sees:
//   "lens_model": {"name": "fisheye", "parameters": {"k1": v, "k2": v, ...}},
//   "field_of_view": {"horizontal": h, "vertical": v, "diagonal": d, "max": m}   (degrees),
//   "domain": the domain in words, or the fold statement's first line for brown4 and opencv with
//             four terms ("" when the lens does not fold inside the image);
// numbers as "%.17g" in the "C" locale, a value that is not finite as null. One key per line (the
// bands one per line inside image_radii), two spaces of indentation, no line break after the
// closing brace.
std::string FormatMatricesJson(const CameraMatrices& matrices);

// The same numbers as monospaced text for the window "Camera Matrices": a label line per item
// (K, dist (k1 k2 p1 p2), R, C, t = -R C, P = K [R | t], image size, bounds), each matrix or vector
// below it in rows with right-aligned columns, numbers with 10 significant digits; a zero is
// shown as 0 whatever its sign (the JSON keeps -0). When the lens folds inside the image, the text
// ends with the fold statement, numbers with 6 significant digits:
//   the lens folds back at r = R_F, where the image radius reaches R_D; farthest corner C
//     image radius 0 to A: DescribePreimages of that band
//     image radius A to B: ...                       (one line per band, up to the corner)
// Under a model other than brown4, then the lens model and its parameters by name, the field of
// view in degrees with 4 significant digits, and (except for four-term opencv) the domain in
// words.
// Every line ends with '\n'.
std::string FormatMatricesText(const CameraMatrices& matrices);

// The camera matrix K' of the ideal pinhole that undistortion keeps (lensfit/undistorted_camera.h),
// for the same window while the undistorted view is open: a label line naming its balance and fov
// scale (4 significant digits), then its three rows as FormatMatricesText shows K.
std::string FormatUndistortedText(const double K[3][3], double balance, double fovScale);
