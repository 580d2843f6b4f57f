#pragma once
// Reading numbers and names out of an OpenCV FileStorage map without throwing, for the readers of
// FileStorage camera files.
#include <string>

#include <opencv2/core/persistence.hpp>

// What a field of a map holds.
enum class NodeField {
  kAbsent,  // no such key (or the node is not a map)
  kWrong,   // there, but not of the kind asked for
  kFound,
};

// The number at key (an integer or a real).
NodeField NodeNumber(const cv::FileNode& map, const std::string& key, double& value);

// The string at key.
NodeField NodeString(const cv::FileNode& map, const std::string& key, std::string& value);

// The node at key; an empty node when there is none.
cv::FileNode NodeAt(const cv::FileNode& map, const std::string& key);
