/*
 * Strict parsers for option values, and the means to tell whether two paths lead to one file. The
 * parsers report failure by their result and leave the wording to the caller, apart from
 * TakePngPath. IdentityOf looks a path up on disk once, and SameFile and WritesALinkOf then
 * compare the stored results without touching the disk again.
 */
#include "cli/options.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "settings/message_text.h"

bool ParseWholeInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 64) return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // The end test refuses trailing text such as "12x". The INT_MIN and INT_MAX tests are needed
  // where long is wider than int: 3000000000 fits a 64-bit long without ERANGE.
  if (end != text.c_str() + text.size() || errno == ERANGE || parsed < INT_MIN ||
      parsed > INT_MAX) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// Splits at the first 'x': "640x480x2" leaves "480x2" as the height, which the digit test refuses.
// That test also keeps out signs, which ParseWholeInt would take. Zero passes, so a caller that
// needs a lower bound checks it itself. On "640x99999999999" width is already set to 640 when the
// result is false.
bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const std::string w = text.substr(0, x);
  const std::string h = text.substr(x + 1);
  auto digits = [](const std::string& part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
  };
  return digits(w) && digits(h) && ParseWholeInt(w, width) && ParseWholeInt(h, height);
}

bool EndsWith(const std::string& path, const std::string& suffix) {
  if (path.size() <= suffix.size()) return false;
  std::string tail = path.substr(path.size() - suffix.size());
  // The cast matters for bytes above 127: tolower is undefined for a negative char.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == suffix;
}

bool TakePngPath(const std::string& option, const std::string& value, std::string& path,
                 std::string& error) {
  if (!EndsWith(value, ".png")) {
    error = option + " needs a file name ending in .png, not '" + PrintableText(value) + "'";
    return false;
  }
  path = value;
  return true;
}

namespace {

// The folder part of path ("." when it has none) and its last name.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  // Trailing slashes go first, so "/a/b/" splits into "/a" and "b". The size test keeps "/" itself
  // from becoming empty.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = trimmed;
  } else {
    folder = slash == 0 ? "/" : trimmed.substr(0, slash);
    name = trimmed.substr(slash + 1);
  }
}

// The entry of path: its folder's real absolute name (the name as given when it cannot be
// resolved: a folder that does not exist makes every write into it fail anyway) and its last name.
std::string EntryOf(const std::string& path) {
  std::string folder;
  std::string name;
  SplitPath(path, folder, name);
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved != nullptr) {
    folder = resolved;
    std::free(resolved);
  }
  return (folder == "/" ? folder : folder + "/") + name;
}

}  // namespace

FileIdentity IdentityOf(const std::string& path, LinkPolicy links) {
  FileIdentity identity;
  FileTarget target;
  struct stat info;
  if (ResolveFileTarget(path, links, target)) {
    const std::string reached =
        (target.folder == "/" ? target.folder : target.folder + "/") + target.name;
    identity.entry = EntryOf(reached);
    for (const std::string& link : target.links) identity.links.push_back(EntryOf(link));
    // The links on the way are resolved by now, so lstat looks at the entry itself. info is read
    // below only if one of the stat calls filled it.
    identity.hasInode = lstat(reached.c_str(), &info) == 0;
  } else {
    identity.entry = EntryOf(path);
    identity.hasInode = stat(path.c_str(), &info) == 0;
  }
  if (links == LinkPolicy::kReplace) identity.hasInode = false;
  if (identity.hasInode) {
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  // Entries are compared first because a file still to be created has no inode; two outputs naming
  // it match here.
  if (a.entry == b.entry) return true;
  return a.hasInode && b.hasInode && a.device == b.device && a.inode == b.inode;
}

bool WritesALinkOf(const FileIdentity& written, const FileIdentity& path) {
  for (const std::string& link : path.links) {
    if (link == written.entry) return true;
  }
  return false;
}
