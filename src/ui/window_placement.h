#pragma once
// Where the program puts a window it opens: apart from every window of its own that is open.
//
// The caller lists the places it prefers, in order (beside the window "image", below the dialog,
// beside the other open windows, the screen's corners); the first that lies on the screen and
// covers none of the open windows is taken. Where none is free, the place on the screen that
// covers the least of them, and where no place fits on the screen at all, the one that covers the
// least (a window manager may still place the window its own way).
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// The top-left corners of a window placed beside the window at frame: to its right (tops aligned)
// and below it (left sides aligned), margin apart, in that order (below first when belowFirst).
std::vector<QPoint> PlacesBeside(const QRect& frame, int margin, bool belowFirst);

// The top-left corners of a window of size in the screen's corners, margin inside: top right,
// bottom right, bottom left, top left.
std::vector<QPoint> ScreenCorners(const QRect& screen, const QSize& size, int margin);

// The place for a window of size (its frame's size) among places, as said above; the first place
// when there are none that fit, (0, 0) when places is empty.
QPoint ChoosePlace(const QRect& screen, const QSize& size, const std::vector<QPoint>& places,
                   const std::vector<QRect>& open);
