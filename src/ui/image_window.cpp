#include "ui/image_window.h"

#include <opencv2/highgui.hpp>

void ShowInImageWindow(const cv::Mat& image) {
  cv::imshow(kImageWindowName, image);
}

void CloseImageWindows() {
  cv::destroyAllWindows();
}

void MoveImageWindow(int x, int y) {
  cv::moveWindow(kImageWindowName, x, y);
}
