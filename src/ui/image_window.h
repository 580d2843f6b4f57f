#pragma once
// The window "image" that shows the picture: OpenCV's highgui window, which on this platform is a
// Qt widget of the program's own QApplication, served by its event loop. Nothing here waits for
// keys on it.
#include <opencv2/core.hpp>

// The window's name, which is also its title.
constexpr const char* kImageWindowName = "image";

// Shows image in the window "image", creating the window (sized to the image) on the first call
// and showing it again when it has been closed.
void ShowInImageWindow(const cv::Mat& image);

// Closes every OpenCV window, "image" included.
void CloseImageWindows();

// Moves the window "image" to the screen position (x, y) of its frame's top-left corner.
void MoveImageWindow(int x, int y);
