#pragma once
// Start-up and redraw of the viewer, free of any user-interface toolkit. How a finished picture is
// shown is handed in: the program passes cv::imshow on the window "image", tests and the command
// line keep the image instead.
#include <functional>
#include <string>

#include "calibration/calibration_file.h"
#include "state/viewer_state.h"

using ImageSink = std::function<void(const cv::Mat& image)>;

// Copies m_fx ... m_p2 into the camera and recomputes its image bounds for m_imageWidth x
// m_imageHeight. When that changes one of the camera's fx ... p2, m_fileDistortion is cleared.
void ApplyIntrinsics(ViewerState& state);

// Sets the camera's lens model (parameters that passed CheckLensParameters) and applies the
// intrinsics: for brown4 and opencv the first four parameters become m_k1, m_k2, m_p1, m_p2 (the
// dialog's boxes); under opencv ApplyIntrinsics then keeps them as its first four terms. A model
// other than brown4 drops the file's full lens (m_fileDistortion).
void ApplyLensModel(ViewerState& state, LensModelId id, int count, const double* params);

// Start-up after the settings have been read, without the first picture: intrinsics, pose and
// bounds into the camera, the near depth, the four objects and the image buffer (when its size is
// one CheckImageSize accepts).
void ConfigureViewer(ViewerState& state);

// Start-up after the settings have been read: intrinsics, pose and bounds into the camera, the
// near depth, the four objects, the image, and the first Refresh. Returns Refresh's result.
bool StartViewer(ViewerState& state, const ImageSink& show, std::string* error);

// Redraws the image from the current members and hands it to show: the image is brought to
// m_imageHeight x m_imageWidth (reusing the buffer when the size is unchanged), cleared, the
// model shown instead of the object is drawn, or else the selected object (nothing for a type
// outside 0 to 3), and show is called. When the size
// is refused by CheckImageSize, nothing is allocated, drawn or shown, the previous image stays,
// *error (if given) says why and the result is false.
bool Refresh(ViewerState& state, const ImageSink& show, std::string* error);

// A calibration's intrinsics and image size become the inputs m_fx ... m_p2, m_imageWidth and
// m_imageHeight, and then the camera's (ApplyIntrinsics), as after "Apply"; the pose stays. The
// file's full coefficients (fileDistortion) become m_fileDistortion; a lens model other than
// brown4 is set with ApplyLensModel.
void ApplyCalibration(ViewerState& state, const CameraIntrinsics& intrinsics);

// The camera in use as a calibration: its intrinsics, its lens model and the size of the picture.
CameraIntrinsics CurrentIntrinsics(const ViewerState& state);
