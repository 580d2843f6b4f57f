#pragma once
// File-system helpers for the tests that provoke failures: the immutable flag (which stops root,
// unlike permission bits), folder listings, and reading back a stdio stream.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qvtest {

// Sets or clears the immutable flag of path. Empty on success, otherwise why not.
inline std::string SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  int flags = 0;
  std::string problem;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    problem = std::string("the file system keeps no inode flags (") + std::strerror(errno) + ")";
  } else {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      problem = std::string("cannot set the immutable flag (") + std::strerror(errno) +
                "; it needs CAP_LINUX_IMMUTABLE and a file system such as ext4, not tmpfs)";
    }
  }
  close(fd);
  return problem;
}

// The names in folder, sorted, without "." and "..".
inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Everything written to f (a tmpfile), which is then closed.
inline std::string Drain(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace qvtest
