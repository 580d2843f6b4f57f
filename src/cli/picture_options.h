#pragma once
// Pictures on the command line: --render OUT.png (the picture), --overview OUT.png (the scene
// overview, shaped by --observer AZ,EL,DIST and --overview-size WxH) and --frames DIR (one
// picture per state of the walk of --keys).
#include <cstdio>
#include <opencv2/core.hpp>
#include <string>

#include "cli/command_line.h"
#include "settings/file_replace.h"
#include "state/viewer_state.h"

void AddPictureOptions(OptionTable& table);

// Walks the keys of --keys, writing the frames of --frames after the start and after each key,
// then writes the pictures of --render and --overview. Returns the exit code.
int RunWalkAndPictures(const CommandLine& command, ViewerState& state, std::FILE* err);

// Encodes image as PNG and replaces path with it as a whole.
bool WritePng(const std::string& path, const cv::Mat& image, LinkPolicy links);
