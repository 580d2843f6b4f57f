#pragma once
// The radial part of the lens and where it stops being one-to-one.
//
// The radial map takes the normalized radius r of a ray (undistorted, r >= 0) to the normalized
// radius of its image (distorted):
//     r_d(r) = r (1 + k1 r^2 + k2 r^4),     dr_d/dr = 1 + 3 k1 r^2 + 5 k2 r^4.
// The tangential terms p1, p2 are not part of it: what is said here is exact for p1 = p2 = 0 and
// a statement about the radial part otherwise.
//
// Negative r_d: Distort multiplies the point by 1 + k1 r^2 + k2 r^4, so a ray whose r_d is
// negative is imaged at distance |r_d| from the centre on the opposite side, through the centre.
// This is what the model computes, not a choice: such a ray is a preimage of the pixel it lands
// on. r_d is odd, so the rays imaged at image radius rho > 0 (in one direction) are exactly the
// real roots of
//     k2 r^5 + k1 r^3 + r - rho = 0:
// a positive root r is a ray on the pixel's own side, a negative root -r a ray on the opposite
// side (r_d(r) = -rho).
//
// Branches, on r > 0: the map grows from 0 while dr_d/dr > 0. The fold radius r_f is the first r
// at which dr_d/dr changes sign (a double root, where the derivative only touches 0, is a flat
// point and no fold); r_d(r_f) is the map's local maximum, the largest image radius of the first
// branch 0 <= r <= r_f. The first branch is the lens the picture shows: a pixel "has a ray" when it
// has a preimage there. Beyond the fold the map falls; when k2 > 0 and the derivative changes sign
// a second time, at r_m, r_d(r_m) is a local minimum (it may be negative) after which the map
// grows again without end. Otherwise (k2 < 0, or k2 = 0 and k1 < 0) it falls without end, and its
// values turn negative at r = the positive root of 1 + k1 r^2 + k2 r^4.
#include <string>
#include <vector>

#include "geometry/camera_model.h"

// The shape of the radial map for k1, k2.
struct RadialFold {
  bool folds = false;            // dr_d/dr changes sign on r > 0
  double foldRadius = 0.0;       // r_f (when folds)
  double foldImageRadius = 0.0;  // r_d(r_f), the local maximum (when folds; always > 0)
  bool turns = false;            // a local minimum after the fold, after which the map grows again
  double turnRadius = 0.0;       // r_m (when turns)
  double turnImageRadius = 0.0;  // r_d(r_m), the local minimum (when turns; may be negative)
};

// The smallest positive r at which 1 + 3 k1 r^2 + 5 k2 r^4 changes sign from positive to
// negative, solved as a quadratic in s = r^2 without cancellation and without overflow; false
// (radius untouched) when there is none or k1, k2 are not finite.
bool RadialFoldRadius(double k1, double k2, double& radius);

// r_d(r) = r (1 + k1 r^2 + k2 r^4), evaluated as r * ((k1 r) r + 1 + (((k2 r) r) r) r), so that
// no power of r overflows where the product does not.
double RadialImage(double k1, double k2, double r);

// The fold and, when there is one, the turn of the radial map. Nothing folds for k1, k2 that are
// not finite.
RadialFold AnalyseRadialMap(double k1, double k2);

// The radius r on the first branch (0 <= r <= r_f; any r >= 0 when nothing folds) that the radial
// map takes to the image radius rho >= 0: Newton's steps on r_d(r) = rho from start (clamped into
// the branch; rho when start is not a number), kept inside a bracket that each step narrows and
// bisection takes over where a step would leave it, until |r_d(r) - rho| <= tolerance or the
// bracket holds no other double. False (r untouched) when rho is negative or not finite, exceeds
// r_d(r_f) (no ray on the first branch), or the map does not reach it in the double range. fold is
// AnalyseRadialMap(k1, k2).
bool FirstBranchRadius(double k1, double k2, const RadialFold& fold, double rho, double start,
                       double tolerance, double& r);

// The rays imaged at one image radius rho > 0, by branch (the roots of the quintic above). Each
// count is 0, 1 or 2 and their sum is at least 1 (an odd quintic or cubic has a real root).
struct Preimages {
  int beforeFold = 0;    // on the first branch, r <= r_f (the whole half-line when nothing folds)
  int beyondFold = 0;    // on the pixel's own side beyond the fold, r > r_f
  int oppositeSide = 0;  // on the opposite side (r_d(r) = -rho)
  int Total() const { return beforeFold + beyondFold + oppositeSide; }
};

// The preimages of image radius rho > 0 (distinct roots; a double root counts once, on the branch
// whose end it is). For rho <= 0 or not finite, nothing.
Preimages CountPreimages(const RadialFold& fold, double rho);

// A range of image radii over which the preimages are the same (the open interval from..to; the
// radii from and to themselves are where roots merge).
struct ImageRadiusBand {
  double from = 0.0;
  double to = 0.0;
  Preimages preimages;
};

// What the lens does to one image: the shape of its radial map, the largest image radius of the
// picture, and the bands of image radii from 0 to it.
struct FoldStatement {
  RadialFold fold;
  double cornerRadius = 0.0;      // the largest normalized distorted radius of the four corners
  bool foldsInsideImage = false;  // fold.folds and cornerRadius > fold.foldImageRadius: the
                                  // pixels beyond that image radius have no ray on the first branch
  std::vector<ImageRadiusBand> bands;  // covering 0..cornerRadius in order; empty when
                                       // cornerRadius is not a positive finite number
};

// The largest normalized distorted radius of the four image corners, pixels (0, 0), (w, 0),
// (0, h), (w, h) as ((u - cx) / fx, (v - cy) / fy); NaN when one of them is NaN.
double LargestCornerRadius(const CameraModel& camera, int width, int height);

// The statement for k1, k2 over image radii 0..cornerRadius.
FoldStatement StateRadialFold(double k1, double k2, double cornerRadius);

// The preimages in words, the same in every window of the program, e.g.
//   "one preimage, before the fold"
//   "three preimages: one before the fold and two beyond it"
//   "one preimage, on the opposite side; none before the fold"
std::string DescribePreimages(const Preimages& preimages);
