#pragma once
// How much of the world a camera sees: the angles of its border pixels' rays off the axis.
//
//   horizontal = angle(ray of (0, cy)) + angle(ray of (width, cy))
//   vertical   = angle(ray of (cx, 0)) + angle(ray of (cx, height))
//   diagonal   = angle(ray of (0, 0)) + angle(ray of (width, height))
//   max        = the largest angle of the ray of a border pixel (every pixel of the four sides,
//                corners included, one pixel apart)
// in degrees, so that a lens can see more than 180 degrees across. A figure whose pixel has no ray
// (the model's domain ends inside the image) is NaN; max is then taken over the pixels that have
// one.
#include <string>

#include "geometry/camera_model.h"

struct FieldOfViewAngles {
  double horizontal = 0.0;
  double vertical = 0.0;
  double diagonal = 0.0;
  double max = 0.0;
  bool domainInsideImage = false;  // some border pixel has no ray
};

FieldOfViewAngles FieldOfViewAnglesOf(const CameraModel& camera, int width, int height);

// The domain in words, for a model other than brown4 and opencv (whose fold statement says it):
//   "the model images every direction up to 114.6 degrees off the axis one to one; the image
//    reaches beyond that cone, whose pixels have no ray" (or "...; the image lies inside it").
std::string DescribeDomain(const CameraModel& camera, const FieldOfViewAngles& fov);
