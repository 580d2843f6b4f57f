#pragma once
// Which points of an object lie behind one of its own faces, seen from the camera centre.
#include "geometry/camera_model.h"
#include "geometry/types.h"

// Rewrites every hidden flag: point i is hidden when, for some face j, RayThroughFace and then
// OppositeSides hold. With no faces all flags end cleared.
void MarkHiddenPoints(const CameraModel& camera, WireObject& object);

// True when the half-line from the eye through point i passes through face j (its outline
// included; a product of exactly 0 passes).
bool RayThroughFace(const Point3D& eye, const WireObject& object, int face, int point);

// True when the eye and point i lie strictly on opposite sides of the plane of face j.
bool OppositeSides(const Point3D& eye, const WireObject& object, int face, int point);
