#pragma once
// The pictures of a calibration study, toolkit-free (8-bit BGR images for any window to show).
#include <opencv2/core.hpp>

#include "render/overview.h"
#include "study/study.h"

// The colour of view i of n: hues around the colour circle, fully saturated.
OverviewColour StudyViewColour(int i, int n);

// The coverage picture: the image rectangle, scaled to fit image (CV_8UC3, its size kept) with a
// margin, on a dark background, and every view's corners as small dots, one colour per view; the
// 10 x 10 grid of the coverage figure in faint lines.
void DrawCoverage(const StudyResult& result, cv::Mat& image);

// The lens error map: the image rectangle scaled to fit image as above, filled with the field of
// result.lens by DrawHeatMap from 0 to the largest error, with contours at the lens picture's
// round step (ContourStep).
void DrawLensErrorMap(const StudyResult& result, cv::Mat& image);

// The boards' outlines in the world of the camera (its pose as it is now): the camera-frame
// outline of each view taken to world coordinates, in the view's colour.
std::vector<OverviewOutline> StudyOutlines(const StudyResult& result, const CameraModel& camera);
