#include "viewer/viewer.h"

#include <algorithm>

#include "geometry/lens_projection.h"

#include "render/draw_model.h"
#include "render/draw_object.h"
#include "scene/objects.h"

void ApplyIntrinsics(ViewerState& state) {
  CameraModel& camera = state.m_camera;
  // The file's full lens stays only while the camera keeps the file's values.
  if (!(camera.fx == state.m_fx && camera.fy == state.m_fy && camera.cx == state.m_cx &&
        camera.cy == state.m_cy && camera.k1 == state.m_k1 && camera.k2 == state.m_k2 &&
        camera.p1 == state.m_p1 && camera.p2 == state.m_p2)) {
    state.m_fileDistortion.clear();
  }
  camera.fx = state.m_fx;
  camera.fy = state.m_fy;
  camera.cx = state.m_cx;
  camera.cy = state.m_cy;
  if (state.m_lens.id == LensModelId::kBrown4) {
    camera.lens = LensModel();
    camera.k1 = state.m_k1;
    camera.k2 = state.m_k2;
    camera.p1 = state.m_p1;
    camera.p2 = state.m_p2;
  } else {
    LensModel lens = state.m_lens;
    if (lens.id == LensModelId::kOpenCV) {
      // k1, k2, p1, p2 are opencv's first four terms.
      lens.params[0] = state.m_k1;
      lens.params[1] = state.m_k2;
      lens.params[2] = state.m_p1;
      lens.params[3] = state.m_p2;
    }
    // The domain is computed only when the lens changes, not on every "Apply".
    const LensModel& now = camera.lens;
    bool same = now.id == lens.id && now.count == lens.count;
    for (int i = 0; same && i < lens.count; ++i) same = now.params[i] == lens.params[i];
    if (!same) SetLensModel(camera, lens.id, lens.count, lens.params);
  }
  SetImageBounds(camera, state.m_imageWidth, state.m_imageHeight);
}

void ApplyLensModel(ViewerState& state, LensModelId id, int count, const double* params) {
  LensModel lens;
  lens.id = id;
  lens.count = count;
  std::copy(params, params + count, lens.params);
  state.m_lens = id == LensModelId::kBrown4 ? LensModel() : lens;
  if (id == LensModelId::kBrown4 || id == LensModelId::kOpenCV) {
    state.m_k1 = params[0];
    state.m_k2 = params[1];
    state.m_p1 = params[2];
    state.m_p2 = params[3];
  }
  if (id != LensModelId::kBrown4) state.m_fileDistortion.clear();
  ApplyIntrinsics(state);
}

void ConfigureViewer(ViewerState& state) {
  // The pose does not enter the bounds, so copying the intrinsics and computing the bounds before
  // the pose gives the same camera as the other order.
  ApplyIntrinsics(state);
  SetPose(state.m_camera, state.m_camX, state.m_camY, state.m_camZ, state.m_pan, state.m_tilt);
  state.m_nearClip = kNearClip;
  BuildObjects(state.m_objects);
  if (CheckImageSize(state.m_imageWidth, state.m_imageHeight).empty()) {
    state.m_image.create(state.m_imageHeight, state.m_imageWidth, CV_8UC1);
  }
}

bool StartViewer(ViewerState& state, const ImageSink& show, std::string* error) {
  ConfigureViewer(state);
  return Refresh(state, show, error);
}

bool Refresh(ViewerState& state, const ImageSink& show, std::string* error) {
  const std::string problem = CheckImageSize(state.m_imageWidth, state.m_imageHeight);
  if (!problem.empty()) {
    if (error != nullptr) *error = problem;
    return false;
  }
  // create() keeps the buffer when rows, columns and type are unchanged.
  state.m_image.create(state.m_imageHeight, state.m_imageWidth, CV_8UC1);
  state.m_image.setTo(0);
  const int type = state.m_objectType;
  if (const WireModel* model = ShownModel(state)) {
    DrawModel(state, *model, state.m_image, state.m_modelScratch, state.m_curve);
  } else if (type >= 0 && type < kObjectCount) {
    DrawObject(state, state.m_objects[type], state.m_image, state.m_projected, state.m_curve);
  }
  if (show) show(state.m_image);
  return true;
}

void ApplyCalibration(ViewerState& state, const CameraIntrinsics& intrinsics) {
  state.m_fx = intrinsics.fx;
  state.m_fy = intrinsics.fy;
  state.m_cx = intrinsics.cx;
  state.m_cy = intrinsics.cy;
  state.m_k1 = intrinsics.k1;
  state.m_k2 = intrinsics.k2;
  state.m_p1 = intrinsics.p1;
  state.m_p2 = intrinsics.p2;
  state.m_imageWidth = intrinsics.width;
  state.m_imageHeight = intrinsics.height;
  // A calibration file's four-term lens keeps the file's full coefficients in m_fileDistortion;
  // any other model is set as ApplyLensModel sets it.
  state.m_lens = LensModel();
  ApplyIntrinsics(state);
  state.m_fileDistortion = intrinsics.fileDistortion;
  if (intrinsics.model != LensModelId::kBrown4) {
    ApplyLensModel(state, intrinsics.model, intrinsics.modelCount, intrinsics.modelParams);
  }
}

CameraIntrinsics CurrentIntrinsics(const ViewerState& state) {
  const CameraModel& c = state.m_camera;
  CameraIntrinsics out = {
      c.fx, c.fy, c.cx, c.cy, c.k1, c.k2, c.p1, c.p2, state.m_imageWidth, state.m_imageHeight};
  out.model = c.lens.id;
  out.modelCount = LensParameters(c, out.modelParams);
  if (c.lens.id == LensModelId::kOpenCV) {
    out.k1 = out.modelParams[0];
    out.k2 = out.modelParams[1];
    out.p1 = out.modelParams[2];
    out.p2 = out.modelParams[3];
  }
  return out;
}
