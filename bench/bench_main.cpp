// The benchmark suite's entry point: every benchmark, then the comparisons with their targets.
#include "ratio_reporter.h"

int main(int argc, char** argv) {
  const std::vector<Comparison> comparisons = {
      {"1. ProjectPoints, box (8 points) / cv::projectPoints", "BM_ProjectPoints_Box",
       "BM_CvProjectPoints_Box", 0.25},
      {"1. ProjectPoints, 1000 points / cv::projectPoints", "BM_ProjectPoints_1000",
       "BM_CvProjectPoints_1000", 0.25},
      {"2. Undistort, 1 point / cv::undistortPoints", "BM_Undistort_1", "BM_CvUndistortPoints_1",
       0.25},
      {"3. Refresh box + pixel labels 640x480 / OpenCV calls", "BM_Refresh_BoxPixelLabels_640x480",
       "BM_Baseline_BoxPixelLabels_640x480", 1.15},
      {"3. Refresh box + pixel labels 1920x1080 / OpenCV calls",
       "BM_Refresh_BoxPixelLabels_1920x1080", "BM_Baseline_BoxPixelLabels_1920x1080", 1.15},
      {"3. Refresh parallel + readout 640x480 / OpenCV calls",
       "BM_Refresh_ParallelReadout_640x480", "BM_Baseline_ParallelReadout_640x480", 1.15},
      {"3. Refresh parallel + readout 1920x1080 / OpenCV calls",
       "BM_Refresh_ParallelReadout_1920x1080", "BM_Baseline_ParallelReadout_1920x1080", 1.15},
  };
  return RunBenchmarksWithRatios(argc, argv, comparisons);
}
