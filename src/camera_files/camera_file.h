#pragma once
// Camera files of every format read here, from the path to FileCamera records: the one place that
// checks the file, recognises its format from its content and hands it to the format's reader.
//
// The file: only regular files of at most kMaxCameraFileBytes are read (a folder, a device or a
// pipe is refused without blocking), and only those of at most kMaxYamlCppBytes go to yaml-cpp.
// Each parser runs on a thread whose stack fits the deepest text of the size it is given (OpenCV's
// parsers recurse once per level without a limit), and a FileStorage tree that nests deeper than
// 64 levels is refused once read: a camera file nests a few levels deep.
//
// The format, from the content, never from the file's name, in this order:
//   1. bytes with a NUL: the binary readers (COLMAP cameras.bin); otherwise refused as not text;
//   2. text that starts as cv::FileStorage's YAML ("%YAML"), JSON ("{") or XML ("<?xml"):
//      FileStorage parses it and its readers are asked (OpenCV). A JSON file or one with a
//      standard "%YAML 1.x" line that none of them claims (or that FileStorage cannot parse) goes
//      on: JSON to the JSON readers (nlohmann), then YAML to the yaml-cpp readers;
//   3. other text: the plain text readers (COLMAP cameras.txt), then yaml-cpp's (ROS camera_info).
// Each reader looks at its tree and says kNotThisFormat, kRead or kRefused; the first that
// claims the file decides. A reader of a new format is one row of a table in camera_file.cpp.
// A file no reader claims is refused as not being a camera file of a known format.
#include <cstddef>
#include <string>
#include <vector>

#include "camera_files/file_camera.h"

// Largest camera file read, in bytes (1 MiB). A real one has a few kilobytes: OpenCV's
// calibration sample, with its image points, writes some 12 KB, a COLMAP list of a thousand
// cameras some 100 KB. The limit bounds what a read costs whatever the file holds:
// cv::FileStorage keeps a few bytes per byte read, and its parser's stack up to some 260 (a file
// of this size that nests as deep as it can takes some 270 MB of stack and a few seconds, and is
// refused).
constexpr std::size_t kMaxCameraFileBytes = std::size_t{1} << 20;

// Largest file handed to yaml-cpp, in bytes (64 KiB). A ROS file has well under a kilobyte;
// yaml-cpp keeps some 250 bytes per byte read.
constexpr std::size_t kMaxYamlCppBytes = std::size_t{64} << 10;

// Reads the camera file at path. True when it was read: cameras holds one or more cameras and
// format names the format ("OpenCV", "ROS camera_info", "COLMAP cameras.txt"). False when it
// was refused: reason says why in one line (a clause: lower-case start, no full stop), cameras and
// format are untouched.
bool ReadCameraFile(const std::string& path, std::vector<FileCamera>& cameras, std::string& format,
                    std::string& reason);
