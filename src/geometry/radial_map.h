#pragma once
// Where the lens's radial map r -> r (1 + k1 r^2 + k2 r^4) stops growing, and the ray of a pixel on
// its first branch (the part from the centre out to there), for drawing the true field of view.
#include "geometry/camera_model.h"

// The smallest positive r at which the derivative 1 + 3 k1 r^2 + 5 k2 r^4 changes sign: beyond it
// the radial map folds back. False when there is none (a double root is a flat point, not a fold)
// or a coefficient is not finite; radius is then unchanged.
bool RadialFirstBranchLimit(double k1, double k2, double& radius);

// The normalized undistorted point (x, y) whose image is the pixel (u, v), found by Undistort (and,
// where its fixed-point iteration does not converge, by Newton's steps on Distort from there),
// when it is a true preimage on the first branch: Distort takes it back to the pixel's normalized
// distorted position within a tenth of a pixel along each axis, and its radius lies below
// RadialFirstBranchLimit (when the lens has one). False otherwise (no ray on the first branch: the
// lens folds before the pixel, or the intrinsics are unusable); x and y are then unchanged.
bool RayOfPixel(const CameraModel& camera, double u, double v, double& x, double& y);
