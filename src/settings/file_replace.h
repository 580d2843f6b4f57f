#pragma once
// Replacing a file's contents the way a careful editor saves: never half-written, and nothing but
// the contents changes. The new bytes go to a temporary file beside the file, which is flushed to
// the disk and takes the file's name only when every write, the flush and the close succeeded;
// the folder is flushed after the rename, so that a power cut leaves the old file or the new one.
// The file keeps its mode, its extended attributes (its ACL among them) and its owner and group
// where the process may set them; a symbolic link is followed, as the kernel would follow it, and
// the file it points to is replaced, so the link stays a link. Used for everything the program
// writes into files of the user's choosing.
//
// Which file a path reaches is decided in one place, ResolveFileTarget: ReplaceFile writes the file
// it names, and whoever must know beforehand which file a write will change (the command line,
// which refuses two outputs that write one file, or an output that writes a file it reads) asks
// it the same question.
#include <cstddef>
#include <string>
#include <vector>

// What a symbolic link at the path means.
enum class LinkPolicy {
  kFollow,   // replace the file the link points to (created when the link dangles)
  kReplace,  // replace the link itself by the new file: nothing is written outside its folder
};

// The file a write to a path reaches, every link on the way resolved.
struct FileTarget {
  std::string folder;  // the folder the file is written in: "." or a path without links
  std::string name;    // the file's name in that folder (it may not exist yet)
  // Each link followed on the way, as a path without links, in the order followed: a write that
  // replaced one of them would change where this path leads.
  std::vector<std::string> links;
};

// Resolves path as the kernel would for a write, one name at a time: each link in the folder part
// is followed, and the last name too with kFollow (a dangling link leads to the file it would
// create). Each link followed must pass the kernel's link protection (fs.protected_symlinks),
// whatever that setting says: not a link in a sticky folder that everyone may write (such as
// /tmp) that belongs to neither this process's user nor the folder's owner. False, out untouched,
// for such a link, a loop (more than 40 links), a link that cannot be read, and a path that names
// a folder (empty, ".", or ending in '/'). A part that does not exist ends nothing: the write into
// a folder that is missing then fails.
bool ResolveFileTarget(const std::string& path, LinkPolicy links, FileTarget& out);

// Writes size bytes from data to path. The result is false, and an existing file is left exactly
// as it was, when
//  * the file exists but the user may not write it (its permission bits, a read-only file
//    system), or it is not a regular file (a folder, a device, a pipe);
//  * ResolveFileTarget refuses the path: a link on the way, in its folder part or (with kFollow)
//    its last name, that the kernel's link protection would not follow, a loop, or a folder;
//  * the temporary file cannot be created for another reason than the folder's permission, a
//    write fails or comes up short (a full disk, a file size limit), the flush of the temporary
//    file, its close or the rename fails.
// The result is false too when flushing the folder after the rename fails: the file then has its
// new contents, which a power cut may still take back. (A folder that may be searched but not read
// is flushed with its whole file system; one whose file system cannot flush folders, EINVAL,
// counts as flushed.)
// The file is written in place instead of replaced where replacing would change more than its
// contents or is not allowed: when it has other names (hard links; with kFollow only), when this
// process may not give a new file the old one's owner and group or one of the old one's extended
// attributes (or may not read one), and when the folder refuses a new file or the rename (a
// read-only folder, a sticky folder such as /tmp) but the file itself may be written. In place
// means all of it, flushed to the disk, or, when a write or the flush fails, its old contents are
// put back as far as the system allows and the result is false; a size beyond the file size limit
// is refused before anything is written. With kReplace a file with other names is never written:
// its entry in the folder is replaced (the other names keep the old contents), or the result is
// false. A new file gets what creating it gives: 0666 less the umask, or what the folder's default
// ACL says.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size,
                 LinkPolicy links = LinkPolicy::kFollow);
