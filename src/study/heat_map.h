#pragma once
// A scalar field as a heat map with labelled contours: the one drawing routine of a float field,
// meant to be shared with the lens window's maps (it takes the field and an image, nothing of the
// study).
//
// The field (CV_32F, any size) is stretched over the whole image with bilinear interpolation
// (sample (0, 0) at the top-left corner of the image, the last sample at the bottom-right),
// coloured by OpenCV's VIRIDIS map from lo (dark violet) to hi (yellow), NaN samples grey; each
// contour level is drawn as a thin white line where the interpolated field crosses it, labelled
// with the level's value beside the contour's middle point: the style of the lens picture
// (lens/lens_picture.h), whose painter draws its own heat map and contours from a LensField and
// could be brought onto this function.
#include <opencv2/core.hpp>
#include <vector>

constexpr unsigned char kHeatMapNoValue = 128;  // grey where the field has no value

// At most count "nice" levels (1, 2 or 5 times a power of ten, and their multiples) strictly
// between 0 and hi; empty when hi is not finite and positive.
std::vector<double> NiceLevels(double hi, int count);

// Draws field into image (CV_8UC3, its size kept). An empty field or image, or one of another
// type, leaves image as it is.
void DrawHeatMap(const cv::Mat& field, double lo, double hi, const std::vector<double>& levels,
                 cv::Mat& image);
