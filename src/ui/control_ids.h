#pragma once
// Control ids of the main dialog and the About box.

// Object radio buttons, in the order of the object index (0 to 3).
constexpr int kIdcParallelLine = 1002;
constexpr int kIdcRectangle = 1000;
constexpr int kIdcBox = 1001;
constexpr int kIdcLadder = 1021;

// Camera position.
constexpr int kIdcCamX = 1003;
constexpr int kIdcCamY = 1015;
constexpr int kIdcCamZ = 1016;
constexpr int kIdcPan = 1004;
constexpr int kIdcTilt = 1005;
constexpr int kIdcSet = 1006;

// Camera parameters.
constexpr int kIdcFx = 1007;
constexpr int kIdcFy = 1008;
constexpr int kIdcCx = 1009;
constexpr int kIdcCy = 1010;
constexpr int kIdcK1 = 1011;
constexpr int kIdcK2 = 1012;
constexpr int kIdcP1 = 1013;
constexpr int kIdcP2 = 1014;
constexpr int kIdcImageWidth = 1019;
constexpr int kIdcImageHeight = 1020;
constexpr int kIdcApply = 1018;

// Bottom row.
constexpr int kIdcSaveSettings = 1017;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;  // no control: Escape and the close box
constexpr int kIdcShowPixelCoord = 1022;
constexpr int kIdcShowWorldCoord = 1023;

// Resource ids.
constexpr int kIddAboutBox = 100;
constexpr int kIddMainDialog = 102;
constexpr int kIdrMainFrame = 128;  // the application icon
