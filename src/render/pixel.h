#pragma once
// Conversion of sub-pixel positions to the integer pixels that OpenCV draws with.
//
// Each coordinate is rounded to the nearest integer, halves to the even neighbour (10.5 -> 10,
// 11.5 -> 12), in the default floating-point rounding mode. A value that is not finite or lies
// beyond kPixelLimit is never converted: converting it would be undefined behaviour, and no image
// the viewer accepts reaches that far.
#include <opencv2/core/types.hpp>

#include "geometry/types.h"

// Largest coordinate magnitude handed to OpenCV; far beyond any image side the viewer accepts and
// leaves OpenCV's own fixed-point line set-up room to spare.
constexpr double kPixelLimit = 1073741824.0;  // 2^30

// Rounds v to the nearest integer, halves to even. False (out untouched) when v is not finite or
// |v| > kPixelLimit.
bool RoundToPixel(double v, int& out);

// Both coordinates of p by RoundToPixel.
bool ToPixel(const ImagePoint& p, cv::Point& out);

// The pixel ends of the edge a-b for drawing. When an end lies beyond kPixelLimit, the edge is
// first cut to the square |x|, |y| <= kPixelLimit: a moved end lies exactly on the border it
// crosses and, to within a few units in the last place, on the line through a and b, for any
// finite ends at any slope (the crossing is computed with exact products and sums, so it holds
// when both ends lie far away too). False when an end is not finite or nothing of the edge lies
// in that square: nothing is to be drawn.
bool EdgeToPixels(const ImagePoint& a, const ImagePoint& b, cv::Point& p1, cv::Point& p2);
