#include "settings/file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// More links than this in a row are a loop (the kernel's own limit for a path is 40).
constexpr int kMaxLinkHops = 40;
// Names tried for the temporary file before giving up (each one already taken).
constexpr int kTempNameTries = 100;

// Closes a descriptor when it goes out of scope, unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::vector<char>& out) {
  char buffer[65536];
  off_t offset = 0;
  while (true) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.insert(out.end(), buffer, buffer + n);
    offset += n;
  }
}

// Whether the kernel's link protection (fs.protected_symlinks, on by default in Debian) lets this
// process follow a link: not when the link lies in a sticky folder that everyone may write (such
// as /tmp) and belongs to neither this process's user nor the folder's owner. Another user could
// otherwise point it at any file the process may write. Checked whatever the setting says.
bool MayFollowLink(const struct stat& link, const struct stat& folder) {
  if (link.st_uid == geteuid()) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == folder.st_uid;
}

// The names of path between its slashes, the last one first; empty names and "." are left out
// ("a//./b" is "b", "a").
std::vector<std::string> PartsLastFirst(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin && path.compare(begin, end - begin, ".") != 0) {
      parts.push_back(path.substr(begin, end - begin));
    }
    if (slash == std::string::npos) break;
    end = slash;
  }
  return parts;
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Extended attributes by name and value; they carry a file's ACL ("system.posix_acl_access"),
// its capabilities and its security label as well as the "user." attributes.
using Xattrs = std::vector<std::pair<std::string, std::string>>;

// Reads every attribute that list (a listxattr of one file) names through get (a getxattr of the
// same file). A file system without attributes has none. False when one cannot be read.
template <typename List, typename Get>
bool ReadXattrs(List list, Get get, Xattrs& out) {
  out.clear();
  std::vector<char> names;
  for (;;) {  // the list may grow between asking for its size and reading it
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) break;
    const ssize_t n = list(names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) return false;
  }
  names.push_back('\0');  // the last name ends even if the list did not end it
  for (std::size_t start = 0, end = 0; start < names.size(); start = end + 1) {
    end = start;
    while (end < names.size() && names[end] != '\0') ++end;
    if (end == start) continue;
    const char* name = names.data() + start;
    std::vector<char> value;
    for (;;) {
      const ssize_t size = get(name, nullptr, 0);
      if (size < 0 && errno == ENODATA) break;  // removed meanwhile
      if (size < 0) return false;
      value.resize(static_cast<std::size_t>(size));
      const ssize_t n = get(name, value.data(), value.size());
      if (n >= 0) {
        value.resize(static_cast<std::size_t>(n));
        out.emplace_back(name, std::string(value.begin(), value.end()));
        break;
      }
      if (errno == ENODATA) break;
      if (errno != ERANGE) return false;
    }
  }
  return true;
}

bool ReadXattrsOfPath(const std::string& path, Xattrs& out) {
  const char* p = path.c_str();
  return ReadXattrs([p](char* list, std::size_t size) { return llistxattr(p, list, size); },
                    [p](const char* name, void* value, std::size_t size) {
                      return lgetxattr(p, name, value, size);
                    },
                    out);
}

bool ReadXattrsOfFd(int fd, Xattrs& out) {
  return ReadXattrs([fd](char* list, std::size_t size) { return flistxattr(fd, list, size); },
                    [fd](const char* name, void* value, std::size_t size) {
                      return fgetxattr(fd, name, value, size);
                    },
                    out);
}

// Gives the file open at fd exactly the attributes wanted: those it lacks or has with another
// value are set, those beyond them (an ACL inherited from the folder) removed. False when one
// cannot be set or removed.
bool MatchXattrs(int fd, const Xattrs& wanted) {
  Xattrs present;
  if (!ReadXattrsOfFd(fd, present)) return false;
  for (const auto& [name, value] : present) {
    bool keep = false;
    for (const auto& w : wanted) keep = keep || w.first == name;
    if (!keep && fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const auto& [name, value] : wanted) {
    bool same = false;
    for (const auto& p : present) same = same || (p.first == name && p.second == value);
    if (!same && fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Six characters for a temporary name, different at each call (the kernel's random numbers, or
// the clock where those are not to be had).
std::string RandomSuffix(int attempt) {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * 1000003u ^
           static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
           static_cast<std::uint64_t>(attempt);
  }
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kLetters[bits % 62];
    bits /= 62;
  }
  return suffix;
}

// Creates a new file of a name of its own in the folder open at dir, with mode less the umask
// (or as the folder's default ACL says), as open(2) creates files. Its name goes to name.
int CreateTempFile(int dir, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    // A short name, so that a file name near the longest a folder allows still gets one.
    name = ".quorvista-" + RandomSuffix(attempt);
    const int fd =
        openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes the whole file name of the folder dir in place and flushes it to the disk; when a write
// or the flush fails, puts the old contents back. A size beyond the process's file size limit is
// refused before anything is written, and so is a file with other names when onlyName is set.
bool WriteInPlace(int dir, const std::string& name, const char* data, std::size_t size,
                  bool onlyName) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return false;
  }
  const int fd = openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  std::vector<char> old;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (!onlyName || info.st_nlink == 1) &&
            ReadAll(fd, old);
  if (!ok) {
    close(fd);
    return false;
  }
  ok =
      WriteAll(fd, data, size, 0) && ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
  if (!ok) {
    // What the system still allows: the old bytes and the old length, on the disk if it may be.
    if (WriteAll(fd, old.data(), old.size(), 0) &&
        ftruncate(fd, static_cast<off_t>(old.size())) == 0 && fsync(fd) != 0) {
      // Nothing more can be done; the result is false either way.
    }
  }
  ok = (close(fd) == 0) && ok;
  return ok;
}

}  // namespace

bool ResolveFileTarget(const std::string& path, LinkPolicy links, FileTarget& out) {
  if (path.empty()) return false;
  // A name that ends in '/' (after its links) names a folder, never a file to write.
  if (path.back() == '/') return false;
  std::vector<std::string> ahead = PartsLastFirst(path);  // the next part last
  if (ahead.empty()) return false;                        // "." alone
  std::string walked = path[0] == '/' ? "/" : "";         // the parts behind, without links
  std::vector<std::string> followed;
  int hops = 0;
  while (true) {
    const std::string part = ahead.back();
    ahead.pop_back();
    const bool last = ahead.empty();
    const std::string here = Joined(walked, part);
    struct stat info;
    const bool link = (!last || links == LinkPolicy::kFollow) && part != ".." &&
                      lstat(here.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (!link) {
      if (last) {
        out.folder = walked.empty() ? "." : walked;
        out.name = part;
        out.links = std::move(followed);
        return true;
      }
      walked = here;
      continue;
    }
    if (++hops > kMaxLinkHops) return false;  // a loop
    struct stat folderInfo;
    if (stat(walked.empty() ? "." : walked.c_str(), &folderInfo) != 0 ||
        !MayFollowLink(info, folderInfo)) {
      return false;
    }
    std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = readlink(here.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return false;
    const std::string target(text.data(), static_cast<std::size_t>(n));
    if (last && target.back() == '/') return false;
    followed.push_back(here);
    if (target[0] == '/') walked = "/";
    std::vector<std::string> inner = PartsLastFirst(target);
    if (inner.empty()) {
      if (last) return false;  // a link to a folder where a file is to be written
      continue;
    }
    ahead.insert(ahead.end(), inner.begin(), inner.end());
  }
}

bool ReplaceFile(const std::string& path, const void* data, std::size_t size, LinkPolicy links) {
  FileTarget resolved;
  if (!ResolveFileTarget(path, links, resolved)) return false;
  const std::string& folder = resolved.folder;
  const std::string& name = resolved.name;
  const std::string target = Joined(folder, name);

  // The folder is held open: the file is looked at, created, renamed and flushed through it.
  bool folderReadable = true;
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 && errno == EACCES) {
    // A folder that may be searched but not read still takes new files; it is flushed another way.
    folderReadable = false;
    dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (dir < 0) return false;
  FdCloser dirCloser(dir);

  struct stat old;
  const bool exists = fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    if (S_ISLNK(old.st_mode)) {
      if (links == LinkPolicy::kFollow) return false;  // a link that appeared meanwhile
    } else if (!S_ISREG(old.st_mode)) {
      return false;
    } else if (faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0) {
      return false;  // the user may not write this file, whoever may write its folder
    }
  } else if (errno != ENOENT) {
    return false;
  }
  const bool keepMode = exists && S_ISREG(old.st_mode);
  const char* bytes = static_cast<const char*>(data);
  // Where replacing would change more than the contents, the file is written in place -- except a
  // file with other names when the folder's entry is to be replaced: the other names may lie
  // outside the folder, and they keep the old contents.
  const bool shared = keepMode && old.st_nlink > 1;
  const bool onlyName = links == LinkPolicy::kReplace;
  auto inPlace = [&]() {
    return !(shared && onlyName) && WriteInPlace(dir, name, bytes, size, onlyName);
  };
  // A file with more than one name (hard links) is written in place, so that every name sees the
  // new contents.
  if (shared && links == LinkPolicy::kFollow) return inPlace();

  // The extended attributes (the ACL among them) go to the new file; a file with one that cannot
  // be read is written in place.
  Xattrs xattrs;
  if (keepMode && !ReadXattrsOfPath(target, xattrs)) return inPlace();

  // A new file gets what creating it gives (0666 less the umask, or the folder's default ACL);
  // one that replaces a file is its owner's alone until it has the old file's mode.
  std::string temp;
  const int fd = CreateTempFile(dir, keepMode ? 0600 : 0666, temp);
  if (fd < 0) {
    const int why = errno;
    if (keepMode && (why == EACCES || why == EPERM || why == EROFS)) return inPlace();
    return false;
  }
  FdCloser fdCloser(fd);
  auto discard = [&]() {
    const int stillOpen = fdCloser.Release();
    if (stillOpen >= 0) close(stillOpen);
    unlinkat(dir, temp.c_str(), 0);
  };
  if (keepMode && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // This process may not give the new file the old one's owner and group: written in place
    // instead, the file keeps them.
    discard();
    return inPlace();
  }
  if (!WriteAll(fd, bytes, size, 0)) {
    discard();
    return false;
  }
  // The attributes are set after the writes, which clear the file's capabilities, and before the
  // mode, as a read-only mode would keep the user's attributes from being set; the mode after the
  // writes too, which clear the set-id bits of a file written by a process that is not root.
  if (keepMode && !MatchXattrs(fd, xattrs)) {
    discard();
    return inPlace();
  }
  // A folder that could not be opened for reading is flushed with its whole file system, through a
  // second descriptor of the new file.
  FdCloser fileSystem(folderReadable ? -1 : dup(fd));
  if ((keepMode && fchmod(fd, old.st_mode & 07777) != 0) || fsync(fd) != 0 ||
      (!folderReadable && fileSystem.Get() < 0) || close(fdCloser.Release()) != 0) {
    discard();
    return false;
  }
  if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    const int why = errno;
    discard();
    // A folder with the sticky bit (such as /tmp) lets only the file's owner replace it, while the
    // file itself may be writable: in place, then.
    if (keepMode && (why == EPERM || why == EACCES)) return inPlace();
    return false;
  }
  // The new name is on the disk only when the folder is. A file system that cannot flush a folder
  // at all (EINVAL) has nothing to flush.
  if (folderReadable) return fsync(dir) == 0 || errno == EINVAL;
  return syncfs(fileSystem.Get()) == 0;
}
