/*
 * Looks up fields of an OpenCV FileStorage map and reports them as absent, wrong or found, setting
 * the caller's value only when found.
 */
#include "camera_files/file_node_fields.h"

cv::FileNode NodeAt(const cv::FileNode& map, const std::string& key) {
  if (!map.isMap()) return cv::FileNode();
  return map[key];
}

NodeField NodeNumber(const cv::FileNode& map, const std::string& key, double& value) {
  const cv::FileNode node = NodeAt(map, key);
  // A node of type none counts as absent, not as the wrong kind, so a caller's default stays.
  if (node.empty() || node.isNone()) return NodeField::kAbsent;
  if (node.isInt()) {
    value = static_cast<int>(node);
    return NodeField::kFound;
  }
  if (!node.isReal()) return NodeField::kWrong;
  value = static_cast<double>(node);
  return NodeField::kFound;
}

NodeField NodeString(const cv::FileNode& map, const std::string& key, std::string& value) {
  const cv::FileNode node = NodeAt(map, key);
  if (node.empty() || node.isNone()) return NodeField::kAbsent;
  if (!node.isString()) return NodeField::kWrong;
  value = node.string();
  return NodeField::kFound;
}
