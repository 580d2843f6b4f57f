#pragma once
// Opening a file of the user's naming for reading, only when it is a regular file: a folder, a
// device, a pipe or a socket of that name is refused after an open that cannot block, so that a
// pipe nobody writes to cannot hang the program.
#include <sys/stat.h>

#include <cstddef>
#include <string>

struct RegularFile {
  enum Problem {
    kOpened,      // fd is open for reading (blocking again), info describes the file
    kCannotOpen,  // open or fstat failed; error is errno
    kFolder,      // a folder of that name
    kSpecial,     // a device, a pipe or a socket of that name
  };
  int fd = -1;
  Problem problem = kCannotOpen;
  int error = 0;
  struct stat info = {};
};

// The file at path, opened as above. The caller closes fd when problem is kOpened; nothing is
// left open otherwise.
RegularFile OpenRegularFile(const std::string& path);

// What reading a whole regular file came to.
struct WholeFile {
  enum Problem {
    kRead,        // content holds the file
    kCannotOpen,  // as RegularFile (error is errno)
    kFolder,
    kSpecial,
    kTooLarge,    // more than the limit, before or while it was read
    kCannotRead,  // a read failed; error is errno
  };
  Problem problem = kCannotOpen;
  int error = 0;
};

// Reads the regular file at path (opened by OpenRegularFile) into content when it holds at most
// maxBytes, read to its end whatever size it had when opened; content is left as it was
// otherwise. Reads straight into content's buffer, so a large file is held once.
WholeFile ReadWholeRegularFile(const std::string& path, std::size_t maxBytes, std::string& content);
