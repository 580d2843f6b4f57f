#pragma once
// The projection of every lens model of geometry/lens_model.h written once more, templated on the
// scalar, so that Ceres can differentiate it (ceres::Jet) while a double computes the same pixel
// as PixelOfCameraPoint. The formulas and their grouping follow lens_model.h and
// lens_projection.cpp term for term; the domain is left to PixelOfCameraPoint: these answer false
// only where a formula has no value (a denominator at or below 0).
//
// intrinsics: fx, fy, cx, cy. params: the model's parameters in its row's order (count of them).
// ray: a direction in the camera frame (any length, not the centre), of the scalar type R: plain
// doubles for a fit of the lens (whose rays are fixed), the parameters' type when the ray carries
// derivatives too (a fitted rotation).
#include <cmath>

#include "geometry/lens_model.h"

namespace lens_formulas {

using std::atan2;
using std::cos;
using std::sin;
using std::sqrt;
using std::tan;

// Distort (camera_model.h) with k1 k2 p1 p2 = k[0..3], in its grouping.
template <typename T>
void DistortFour(const T* k, T& x, T& y) {
  const T r2 = x * x + y * y;
  const T radial = (k[0] * r2 + 1.0) + (k[1] * r2) * r2;
  const T xd = (((2.0 * k[2]) * x) * y + radial * x) + k[3] * ((2.0 * x) * x + r2);
  const T yd = (k[2] * ((2.0 * y) * y + r2) + radial * y) + ((2.0 * k[3]) * x) * y;
  x = xd;
  y = yd;
}

// OpenCV's full model on the pinhole point (x, y), count terms (4, 5, 8, 12 or 14): radial,
// tangential, thin prism, then the sensor tilt (applied whenever there are 14 terms, so that its
// angles have a derivative at 0).
template <typename T, typename R>
void OpenCVImage(const T* p, int count, const R& x, const R& y, T& mx, T& my) {
  const R r2 = x * x + y * y;
  T radial = (p[0] * r2 + 1.0) + (p[1] * r2) * r2;
  if (count >= 5) radial = radial + ((p[4] * r2) * r2) * r2;
  if (count >= 8)
    radial = radial / (((p[5] * r2 + 1.0) + (p[6] * r2) * r2) + ((p[7] * r2) * r2) * r2);
  T xd = (((2.0 * p[2]) * x) * y + radial * x) + p[3] * ((2.0 * x) * x + r2);
  T yd = (p[2] * ((2.0 * y) * y + r2) + radial * y) + ((2.0 * p[3]) * x) * y;
  if (count >= 12) {
    xd = xd + (p[8] * r2 + (p[9] * r2) * r2);
    yd = yd + (p[10] * r2 + (p[11] * r2) * r2);
  }
  mx = xd;
  my = yd;
  if (count < 14) return;
  // OpenCV's computeTiltProjectionMatrix: rotY(ty) * rotX(tx), then the projection onto z = 1.
  const T cX = cos(p[12]), sX = sin(p[12]), cY = cos(p[13]), sY = sin(p[13]);
  const T rxy[9] = {cY, sY * sX, -sY * cX, T(0.0), cX, sX, sY, -cY * sX, cY * cX};
  const T pz[9] = {rxy[8], T(0.0), -rxy[2], T(0.0), rxy[8], -rxy[5], T(0.0), T(0.0), T(1.0)};
  T m[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m[3 * i + j] = pz[3 * i] * rxy[j] + pz[3 * i + 1] * rxy[3 + j] + pz[3 * i + 2] * rxy[6 + j];
    }
  }
  const T X = m[0] * xd + m[1] * yd + m[2];
  const T Y = m[3] * xd + m[4] * yd + m[5];
  const T Z = m[6] * xd + m[7] * yd + m[8];
  const T inv = Z != 0.0 ? T(1.0) / Z : T(1.0);
  mx = inv * X;
  my = inv * Y;
}

// The pixel of the direction ray under model id with count parameters; false where the formula
// has no value.
template <typename T, typename R>
bool LensPixel(LensModelId id, int count, const T* intrinsics, const T* params, const R* ray,
               T* pixel) {
  const R& X = ray[0];
  const R& Y = ray[1];
  const R& Z = ray[2];
  T mx, my;
  switch (id) {
    case LensModelId::kBrown4:
    case LensModelId::kOpenCV: {
      if (!(Z > 0.0)) return false;
      const R x = X / Z, y = Y / Z;
      OpenCVImage(params, id == LensModelId::kBrown4 ? 4 : count, x, y, mx, my);
      break;
    }
    case LensModelId::kFisheye: {
      if (X == 0.0 && Y == 0.0) {
        mx = T(0.0);
        my = T(0.0);
        break;
      }
      const R rho = sqrt(X * X + Y * Y);
      const R theta = atan2(rho, Z);
      const R t2 = theta * theta, t4 = t2 * t2, t6 = t4 * t2, t8 = t4 * t4;
      const T thetaD =
          theta * (1.0 + params[0] * t2 + params[1] * t4 + params[2] * t6 + params[3] * t8);
      const T scale = thetaD / rho;
      mx = X * scale;
      my = Y * scale;
      break;
    }
    case LensModelId::kOmni: {
      const R n = sqrt(X * X + Y * Y + Z * Z);
      const T den = Z / n + params[0];
      if (!(den > 0.0)) return false;
      T x = (X / n) / den;
      T y = (Y / n) / den;
      DistortFour(params + 1, x, y);
      mx = x;
      my = y;
      break;
    }
    case LensModelId::kDoubleSphere: {
      const T& xi = params[0];
      const T& alpha = params[1];
      const R d1 = sqrt(X * X + Y * Y + Z * Z);
      const T z2 = xi * d1 + Z;
      const T d2 = sqrt(X * X + Y * Y + z2 * z2);
      const T den = alpha * d2 + (1.0 - alpha) * z2;
      if (!(den > 0.0)) return false;
      mx = X / den;
      my = Y / den;
      break;
    }
    case LensModelId::kEucm: {
      const T& alpha = params[0];
      const T& beta = params[1];
      const T d = sqrt(beta * (X * X + Y * Y) + Z * Z);
      const T den = alpha * d + (1.0 - alpha) * Z;
      if (!(den > 0.0)) return false;
      mx = X / den;
      my = Y / den;
      break;
    }
    case LensModelId::kFov: {
      const T& w = params[0];
      if (w == 0.0) {
        if (!(Z > 0.0)) return false;
        mx = T(X / Z);
        my = T(Y / Z);
        break;
      }
      if (X == 0.0 && Y == 0.0) {
        mx = T(0.0);
        my = T(0.0);
        break;
      }
      const R rho = sqrt(X * X + Y * Y);
      const T rd = atan2((2.0 * tan(w / 2.0)) * rho, T(Z)) / w;
      mx = X * (rd / rho);
      my = Y * (rd / rho);
      break;
    }
    default:
      return false;
  }
  pixel[0] = mx * intrinsics[0] + intrinsics[2];
  pixel[1] = my * intrinsics[1] + intrinsics[3];
  return true;
}

}  // namespace lens_formulas
