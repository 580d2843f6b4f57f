// Saving the settings when the file system says no, and saving as a careful editor saves.
//
// For each fault (a file that may not be replaced, a working folder that has been removed, a
// folder where the file should be, a file size limit too small for the file, a flush to the disk
// that fails) SaveSettings must
// report failure -- the dialog then shows "fail to save settings!" -- leave the previous file byte
// for byte as it was, and leave no temporary file behind. A folder nothing may be created in, with
// a file that may be written, is saved in place. A size-limit row with just enough room must
// succeed, which shows that the limit rows fail for the limit and not for the way the test runs.
//
// The careful save: a file the user may not write is refused even where its folder would allow a
// new file in its place; the file keeps its mode, owner and group, its ACL and its extended
// attributes (compared as getfacl prints them); a new file gets what open(2) gives a new file,
// umask and default ACL included, and the umask is never touched; a symbolic link stays a link
// and the file it points to gets the new contents, except through a link another user planted in
// a sticky folder, in the folder part of the path or at its last name, which the kernel's link
// protection would not follow either; a file with hard links, one
// whose owner this user cannot give a new file, one in a folder that refuses new files and one in
// a sticky folder that it may not replace are written in place, all of it or not at all -- but a
// save that replaces the folder's entry (LinkPolicy::kReplace) never writes through a hard link;
// the new file is flushed before it takes the name and the folder after, and a failed flush is a
// failed save; a name near the longest a folder allows is saved.
//
// Flushes cannot be made to fail on demand and happen out of sight, so this program is linked with
// --wrap=fsync and --wrap=umask (see CMakeLists.txt): each fsync and umask call of the save passes
// the watch below first, which records it, and fails it when told to.
//
// The tests run as root in CI, and root ignores permission bits: the rows about what a user may
// not do run the save in a child process that has become the unprivileged user "nobody", and a
// folder or file is made unchangeable even for root with the immutable inode flag (what
// "chattr +i" sets). A row that needs what the machine cannot give is skipped with the reason.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/file_replace.h"
#include "settings/settings_file.h"
#include "support/file_support.h"
#include "support/test_support.h"

namespace {

using qvtest::Listing;
using qvtest::ReadFile;
using qvtest::SetImmutable;
using qvtest::TempWorkDir;
using qvtest::WriteFile;

// What the save's fsync and umask calls met. The one state the wrappers below share with the
// tests: a test points it at its own record for the save it watches and clears it afterwards.
struct Flush {
  bool folder;           // a folder was flushed, not a file
  std::string contents;  // what the saved file held at that moment
};
struct SaveWatch {
  std::string path;            // the file being saved
  std::vector<Flush> flushes;  // each fsync, in order
  int failingFlush = -1;       // the index of the fsync that fails with EIO
  int umaskCalls = 0;
};
SaveWatch*& WatchedSave() {
  static SaveWatch* watch = nullptr;
  return watch;
}

// Points WatchedSave at watch for the life of the guard.
class Watching {
 public:
  explicit Watching(SaveWatch& watch) { WatchedSave() = &watch; }
  ~Watching() { WatchedSave() = nullptr; }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;
};

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" mode_t __real_umask(mode_t mask);

extern "C" int __wrap_fsync(int fd) {
  SaveWatch* watch = WatchedSave();
  if (watch != nullptr) {
    struct stat info {};
    fstat(fd, &info);
    watch->flushes.push_back({S_ISDIR(info.st_mode), ReadFile(watch->path)});
    if (static_cast<int>(watch->flushes.size()) - 1 == watch->failingFlush) {
      errno = EIO;
      return -1;
    }
  }
  return __real_fsync(fd);
}

extern "C" mode_t __wrap_umask(mode_t mask) {
  if (SaveWatch* watch = WatchedSave()) ++watch->umaskCalls;
  return __real_umask(mask);
}

namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The state whose file is already on disk, and the different one being saved over it.
ViewerState PreviousState() {
  ViewerState s;
  s.m_objectType = 3;
  s.m_camX = -7.25;
  s.m_imageWidth = 800;
  return s;
}
ViewerState NewState() {
  ViewerState s;
  s.m_objectType = 0;
  s.m_camX = 1e6;
  s.m_tilt = -89.5;
  return s;
}

enum class Fault {
  kFolderImmutable,  // nothing may be created in the working folder
  kFileImmutable,    // the old file may not be replaced
  kFolderRemoved,    // the working folder has been removed (it is still the working directory)
  kFileIsAFolder,    // "settings.cfg" is a folder holding a file
  kSizeLimit,        // RLIMIT_FSIZE of sizeLimit bytes, SIGXFSZ ignored
  kFlushFails,       // the flush of the new file to the disk fails
};

struct FaultCase {
  const char* name;
  Fault fault;
  long sizeLimit;     // kSizeLimit only: the limit in bytes,
  bool fromFileSize;  // ... added to the size of the new file
  bool saved;         // the expected result of SaveSettings
};

const FaultCase kFaults[] = {
    // The folder refuses the temporary file, the file itself may be written: saved in place.
    {"FolderImmutable", Fault::kFolderImmutable, 0, false, true},
    {"FileImmutable", Fault::kFileImmutable, 0, false, false},
    {"FolderRemoved", Fault::kFolderRemoved, 0, false, false},
    {"SettingsFileIsAFolder", Fault::kFileIsAFolder, 0, false, false},
    {"SizeLimitZero", Fault::kSizeLimit, 0, false, false},
    {"SizeLimitOneLine", Fault::kSizeLimit, 2, false, false},
    {"SizeLimitOneByteShort", Fault::kSizeLimit, -1, true, false},
    {"SizeLimitJustEnough", Fault::kSizeLimit, 0, true, true},
    {"FlushFails", Fault::kFlushFails, 0, false, false},
};

// Runs SaveSettings(state, path) in a child process under a file size limit, with SIGXFSZ ignored
// as the program ignores it, so that an oversized write fails instead of ending the process.
// Returns 1 for true, 0 for false, -1 when the child did not finish normally.
int SaveUnderSizeLimit(const ViewerState& state, const std::string& path, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
    _exit(SaveSettings(state, path) ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code <= 1 ? code : -1;
}

class SaveUnderFault : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    folder_ = work_.path() + "/work";
    file_ = folder_ + "/settings.cfg";
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    previous_ = FormatSettings(PreviousState());
    WriteFile(file_, previous_);
    ASSERT_EQ(ReadFile(file_), previous_);
  }

  void TearDown() override {
    // Whatever happened, nothing may stay immutable: the temporary folder must go.
    for (const std::string& path : immutable_) SetImmutable(path, false);
  }

  TempWorkDir work_;
  std::string folder_;
  std::string file_;
  std::string previous_;
  std::vector<std::string> immutable_;
};

TEST_P(SaveUnderFault, SavesWhollyOrKeepsThePreviousFile) {
  const FaultCase& c = GetParam();
  const std::string text = FormatSettings(NewState());
  ASSERT_NE(text, previous_);

  bool saved = false;
  switch (c.fault) {
    case Fault::kFolderImmutable:
    case Fault::kFileImmutable: {
      const std::string target = c.fault == Fault::kFolderImmutable ? folder_ : file_;
      const std::string problem = SetImmutable(target, true);
      if (!problem.empty()) GTEST_SKIP() << "cannot make " << target << " immutable: " << problem;
      immutable_.push_back(target);
      saved = SaveSettings(NewState(), file_);
      break;
    }
    case Fault::kFolderRemoved: {
      // The program saves to "settings.cfg" in its working directory; here that directory is
      // gone, with everything that was in it.
      ASSERT_EQ(chdir(folder_.c_str()), 0);
      ASSERT_EQ(unlink(file_.c_str()), 0);
      ASSERT_EQ(rmdir(folder_.c_str()), 0);
      saved = SaveSettings(NewState());
      ASSERT_EQ(chdir(work_.path().c_str()), 0);
      EXPECT_FALSE(IsFolder(folder_)) << "nothing may bring the removed folder back";
      EXPECT_EQ(Listing(work_.path()), std::vector<std::string>{});
      EXPECT_EQ(saved, c.saved);
      return;  // there is no previous file left to compare
    }
    case Fault::kFileIsAFolder: {
      ASSERT_EQ(unlink(file_.c_str()), 0);
      ASSERT_EQ(mkdir(file_.c_str(), 0755), 0);
      WriteFile(file_ + "/inside.txt", previous_);
      saved = SaveSettings(NewState(), file_);
      EXPECT_TRUE(IsFolder(file_));
      EXPECT_EQ(Listing(file_), std::vector<std::string>{"inside.txt"});
      EXPECT_EQ(ReadFile(file_ + "/inside.txt"), previous_);
      EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"}) << "a stray file";
      EXPECT_EQ(saved, c.saved);
      return;
    }
    case Fault::kSizeLimit: {
      const long limit = c.sizeLimit + (c.fromFileSize ? static_cast<long>(text.size()) : 0);
      const int result = SaveUnderSizeLimit(NewState(), file_, static_cast<rlim_t>(limit));
      ASSERT_NE(result, -1) << "the saving child did not finish normally";
      saved = result == 1;
      break;
    }
    case Fault::kFlushFails: {
      SaveWatch watch;
      watch.path = file_;
      watch.failingFlush = 0;
      {
        Watching watching(watch);
        saved = SaveSettings(NewState(), file_);
      }
      EXPECT_EQ(watch.flushes.size(), 1u) << "nothing is flushed after a failed flush";
      break;
    }
  }

  EXPECT_EQ(saved, c.saved);
  // On failure the previous file is untouched; on success it holds exactly the new text.
  EXPECT_EQ(ReadFile(file_), c.saved ? text : previous_);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"})
      << "no temporary file may be left behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveUnderFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// --- The careful save ---------------------------------------------------------------------------

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs SaveSettings(NewState(), path) in a child process as the user "nobody" (when we are root;
// a process that is no root already runs as itself). Optionally under a file size limit.
// Returns 1 for true, 0 for false, -1 when the child did not finish normally.
int SaveAsUser(const std::string& path, rlim_t sizeLimit = RLIM_INFINITY) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{sizeLimit, sizeLimit};
    if (sizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
    if (geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
          setresuid(kNobody, kNobody, kNobody) != 0) {
        _exit(4);
      }
    }
    _exit(SaveSettings(NewState(), path) ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code <= 1 ? code : -1;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

class CarefulSave : public testing::Test {
 protected:
  void SetUp() override {
    // Everyone may reach the folder, so that "nobody" can too.
    ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
    folder_ = work_.path() + "/work";
    file_ = folder_ + "/settings.cfg";
    ASSERT_EQ(mkdir(folder_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    previous_ = FormatSettings(PreviousState());
    text_ = FormatSettings(NewState());
  }
  void TearDown() override {
    for (const std::string& path : immutable_) SetImmutable(path, false);
    chmod(folder_.c_str(), 0777);
  }
  void WritePrevious(const std::string& path, mode_t mode) {
    WriteFile(path, previous_);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  TempWorkDir work_;
  std::string folder_;
  std::string file_;
  std::string previous_;
  std::string text_;
  std::vector<std::string> immutable_;
};

TEST_F(CarefulSave, RefusesAFileTheUserMayNotWriteThoughTheFolderWouldAllowIt) {
  WritePrevious(file_, 0444);
  const struct stat before = StatOf(file_);
  EXPECT_EQ(SaveAsUser(file_), 0);
  EXPECT_EQ(ReadFile(file_), previous_);
  EXPECT_EQ(StatOf(file_).st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(StatOf(file_).st_mode & 07777, 0444u);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, KeepsModeOwnerAndGroup) {
  WritePrevious(file_, 0640);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file_.c_str(), kNobody, kNogroup), 0);
  }
  const struct stat before = StatOf(file_);
  ASSERT_TRUE(SaveSettings(NewState(), file_));
  const struct stat after = StatOf(file_);
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, FollowsASymbolicLinkAndKeepsIt) {
  // A link to a file in another folder, given relative to the link's own folder; and a link
  // whose file does not exist yet, which the save creates.
  ASSERT_EQ(mkdir((work_.path() + "/real").c_str(), 0755), 0);
  const std::string real = work_.path() + "/real/kept.cfg";
  WritePrevious(real, 0600);
  for (const char* name : {"kept.cfg", "new.cfg"}) {
    SCOPED_TRACE(name);
    unlink(file_.c_str());
    ASSERT_EQ(symlink((std::string("../real/") + name).c_str(), file_.c_str()), 0);
    ASSERT_TRUE(SaveSettings(NewState(), file_));
    EXPECT_TRUE(S_ISLNK(StatOf(file_).st_mode)) << "the link became a file";
    EXPECT_EQ(ReadFile(work_.path() + "/real/" + name), text_);
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
  }
  EXPECT_EQ(StatOf(real).st_mode & 07777, 0600u);
  EXPECT_EQ(Listing(work_.path() + "/real"), (std::vector<std::string>{"kept.cfg", "new.cfg"}));
}

TEST_F(CarefulSave, WritesInPlaceWhereTheFolderRefusesANewFile) {
  WritePrevious(file_, 0666);
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  const struct stat before = StatOf(file_);
  EXPECT_EQ(SaveAsUser(file_), 1);
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_EQ(StatOf(file_).st_ino, before.st_ino);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, AFailedWriteInPlacePutsTheOldContentsBack) {
  // The folder takes no new file, and the file may grow no further than its old size.
  WritePrevious(file_, 0666);
  ASSERT_GT(text_.size(), previous_.size());
  const std::string problem = SetImmutable(folder_, true);
  if (!problem.empty()) GTEST_SKIP() << "cannot make " << folder_ << " immutable: " << problem;
  immutable_.push_back(folder_);
  EXPECT_EQ(SaveAsUser(file_, static_cast<rlim_t>(previous_.size())), 0);
  EXPECT_EQ(ReadFile(file_), previous_);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, HardLinksKeepSharingTheFile) {
  WritePrevious(file_, 0644);
  const std::string other = work_.path() + "/other_name.cfg";
  ASSERT_EQ(link(file_.c_str(), other.c_str()), 0);
  ASSERT_TRUE(SaveSettings(NewState(), file_));
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_EQ(ReadFile(other), text_);
  EXPECT_EQ(StatOf(file_).st_ino, StatOf(other).st_ino);
}

TEST_F(CarefulSave, AnOwnerTheUserCannotGiveIsKeptByWritingInPlace) {
  // Owned by root, writable by the group "nogroup", which the saving user is in; the folder lets
  // the user create files, but a new file could not be given to root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another owner";
  WritePrevious(file_, 0664);
  ASSERT_EQ(chown(file_.c_str(), 0, kNogroup), 0);
  const struct stat before = StatOf(file_);
  EXPECT_EQ(SaveAsUser(file_), 1);
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_EQ(StatOf(file_).st_uid, 0u);
  EXPECT_EQ(StatOf(file_).st_gid, kNogroup);
  EXPECT_EQ(StatOf(file_).st_ino, before.st_ino);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, AStickyFolderGetsTheFileWrittenInPlace) {
  // Like /tmp: everyone may create files, only a file's owner may replace it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own the file another user saves";
  WritePrevious(file_, 0666);
  ASSERT_EQ(chmod(folder_.c_str(), 01777), 0);
  const struct stat before = StatOf(file_);
  EXPECT_EQ(SaveAsUser(file_), 1);
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_EQ(StatOf(file_).st_ino, before.st_ino);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, AFolderThatMayNotBeReadStillTakesAFileAndIsFlushed) {
  // Write and search permission without read: the folder cannot be opened to be flushed, and the
  // save flushes the file system instead of failing.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder its user may not read";
  ASSERT_EQ(chmod(folder_.c_str(), 0333), 0);
  EXPECT_EQ(SaveAsUser(file_), 1);
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, ANameNearTheLongestAFolderAllowsIsSaved) {
  const std::string name = std::string(250, 'a') + ".cfg";  // 254 of the 255 bytes allowed
  ASSERT_TRUE(SaveSettings(NewState(), folder_ + "/" + name));
  EXPECT_EQ(ReadFile(folder_ + "/" + name), text_);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{name});
}

// What getfacl (of the package acl) prints for path: its ACL, or the mode as one where it has
// none, without the comment lines that name the file. Empty when getfacl cannot be run.
std::string Getfacl(const std::string& path) {
  std::string text;
  if (std::FILE* pipe = popen(("getfacl -c -- '" + path + "' 2>&1").c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (pclose(pipe) != 0) text.clear();
  }
  return text;
}

// Runs setfacl with the given options on path; true when it succeeded.
bool Setfacl(const std::string& options, const std::string& path) {
  return std::system(("setfacl " + options + " -- '" + path + "' 2>/dev/null").c_str()) == 0;
}

std::string Xattr(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

TEST_F(CarefulSave, KeepsTheAclAndTheExtendedAttributes) {
  // The group may not touch the file, the user "nobody" may read and write it: the mode alone
  // would give the group the mask's access.
  WritePrevious(file_, 0640);
  if (!Setfacl("-m u:nobody:rw,g::---", file_)) {
    GTEST_SKIP() << "setfacl cannot give " << file_
                 << " an ACL (is the package acl installed, does the file system keep ACLs?)";
  }
  if (setxattr(file_.c_str(), "user.origin", "camera 7", 8, 0) != 0) {
    GTEST_SKIP() << "the file system keeps no user attributes: " << std::strerror(errno);
  }
  const std::string acl = Getfacl(file_);
  ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
  ASSERT_NE(acl.find("group::---"), std::string::npos) << acl;
  const struct stat before = StatOf(file_);
  ASSERT_TRUE(SaveSettings(NewState(), file_));
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_EQ(Getfacl(file_), acl);
  EXPECT_EQ(Xattr(file_, "user.origin"), "camera 7");
  EXPECT_EQ(StatOf(file_).st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, ANewFileGetsWhatCreatingItGivesAndTheUmaskIsLeftAlone) {
  // Next to each saved file one created by open(2): the kernel's own answer for the mode, from
  // the umask, or from the folder's default ACL where it has one. The umask is process-wide, and
  // the program's other threads may create files meanwhile: the save must not even set it back.
  const mode_t previousMask = __real_umask(027);
  const std::string aclFolder = work_.path() + "/with_default_acl";
  ASSERT_EQ(mkdir(aclFolder.c_str(), 0755), 0);
  const bool defaultAcl = Setfacl("-d -m u:nobody:rw", aclFolder);
  std::vector<std::string> folders = {folder_};
  if (defaultAcl) folders.push_back(aclFolder);
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string reference = folder + "/created.cfg";
    const int fd = open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string saved = folder + "/saved.cfg";
    SaveWatch watch;
    watch.path = saved;
    {
      Watching watching(watch);
      ASSERT_TRUE(SaveSettings(NewState(), saved));
    }
    EXPECT_EQ(watch.umaskCalls, 0);
    EXPECT_EQ(ReadFile(saved), text_);
    EXPECT_EQ(StatOf(saved).st_mode & 07777, StatOf(reference).st_mode & 07777);
    EXPECT_EQ(Getfacl(saved), Getfacl(reference));
  }
  EXPECT_EQ(StatOf(folder_ + "/saved.cfg").st_mode & 07777, 0640u);
  EXPECT_EQ(__real_umask(previousMask), 027u);
  if (!defaultAcl) {
    GTEST_SKIP() << "the umask row passed; the default-ACL row did not run: setfacl cannot give "
                 << aclFolder << " a default ACL (package acl, a file system that keeps ACLs)";
  }
}

TEST_F(CarefulSave, FollowsALinkOnlyWhereTheKernelsLinkProtectionWould) {
  // A link in a sticky folder that everyone may write, such as /tmp, owned by another user and
  // pointing at a file of root's, or at a folder holding one: root saving through it would
  // overwrite that file. The kernel follows such a link only for its owner or the folder's owner
  // (fs.protected_symlinks), at each link of the path, in its folder part as at its last name; so
  // does the save, whatever the machine's setting, whether it follows the last name or replaces it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  struct LinkStep {
    const char* name;
    const char* points;
    uid_t owner;
  };
  struct LinkCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    std::vector<LinkStep> chain;  // the first is saved to, or through
    const char* below;            // what the path names below the first link ("" for it)
    LinkPolicy links;
    bool saved;
  };
  constexpr LinkPolicy kFollow = LinkPolicy::kFollow;
  constexpr LinkPolicy kReplace = LinkPolicy::kReplace;
  // clang-format off
  const LinkCase cases[] = {
      {"AnotherUsersLinkInAStickyFolder", 01777, 0, {{"x.cfg", "../victim.cfg", kNobody}}, "",
       kFollow, false},
      {"OwnLinkInAStickyFolder", 01777, 0, {{"x.cfg", "../victim.cfg", 0}}, "", kFollow, true},
      {"TheFolderOwnersLink", 01777, kNobody, {{"x.cfg", "../victim.cfg", kNobody}}, "", kFollow,
       true},
      {"AnotherUsersLinkInAFolderNotSticky", 0777, 0, {{"x.cfg", "../victim.cfg", kNobody}}, "",
       kFollow, true},
      {"AnotherUsersLinkFurtherAlong", 01777, 0,
       {{"x.cfg", "y.cfg", 0}, {"y.cfg", "../victim.cfg", kNobody}}, "", kFollow, false},
      // Links to the folder that holds the victim, in the folder part of the path.
      {"AnotherUsersFolderLink", 01777, 0, {{"d", "..", kNobody}}, "/victim.cfg", kFollow, false},
      {"AnotherUsersFolderLinkReplacing", 01777, 0, {{"d", "..", kNobody}}, "/victim.cfg",
       kReplace, false},
      {"OwnFolderLink", 01777, 0, {{"d", "..", 0}}, "/victim.cfg", kFollow, true},
      {"AnotherUsersFolderLinkFurtherAlong", 01777, 0, {{"d", "e", 0}, {"e", "..", kNobody}},
       "/victim.cfg", kFollow, false},
      {"AnotherUsersLinkBehindFolderLinks", 01777, 0,
       {{"d", "sub", 0}, {"sub", ".", 0}, {"x.cfg", "../victim.cfg", kNobody}}, "/x.cfg",
       kFollow, false},
  };
  // clang-format on
  const std::string victim = work_.path() + "/victim.cfg";
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    WritePrevious(victim, 0644);
    const std::string folder = work_.path() + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    std::vector<std::string> names;
    for (const LinkStep& step : c.chain) {
      const std::string link = folder + "/" + step.name;
      ASSERT_EQ(symlink(step.points, link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), step.owner, 0), 0);
      names.push_back(step.name);
    }
    std::sort(names.begin(), names.end());
    const std::string first = folder + "/" + c.chain[0].name;
    const std::string path = first + c.below;
    EXPECT_EQ(ReplaceFile(path, text_.data(), text_.size(), c.links), c.saved);
    EXPECT_EQ(ReadFile(victim), c.saved ? text_ : previous_);
    EXPECT_TRUE(S_ISLNK(StatOf(first).st_mode)) << "the link became a file";
    EXPECT_EQ(Listing(folder), names);
  }
}

TEST_F(CarefulSave, AReplacingSaveNeverWritesThroughAHardLink) {
  // What --frames asks for: nothing written outside the folder, though the folder's name for a
  // file be a hard link to a file elsewhere. The folder's entry is replaced, the other name keeps
  // the old contents.
  WritePrevious(file_, 0640);
  const std::string outside = work_.path() + "/outside.cfg";
  ASSERT_EQ(link(file_.c_str(), outside.c_str()), 0);
  const struct stat before = StatOf(file_);
  ASSERT_TRUE(ReplaceFile(file_, text_.data(), text_.size(), LinkPolicy::kReplace));
  EXPECT_EQ(ReadFile(outside), previous_);
  EXPECT_EQ(ReadFile(file_), text_);
  EXPECT_NE(StatOf(file_).st_ino, before.st_ino);
  EXPECT_EQ(StatOf(file_).st_mode & 07777, 0640u);
  EXPECT_EQ(StatOf(outside).st_nlink, 1u);
  EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
}

TEST_F(CarefulSave, FlushesTheNewFileBeforeItTakesTheNameAndTheFolderAfter) {
  // A replaced file: the temporary file is flushed while the name still holds the old contents,
  // the folder once it holds the new. A file with another name is written in place and flushed.
  // A failed flush is a failed save: before the rename the old file stays; after it the file is
  // already new, and the save still says it failed; in place the old contents are put back.
  struct FlushCase {
    const char* name;
    bool hardLink;
    int failingFlush;
    bool saved;
    std::vector<bool> flushedFolders;  // one per flush: a folder, not a file
    std::vector<bool> flushedNew;      // one per flush: the name held the new contents
    bool endsNew;
  };
  // clang-format off
  const FlushCase cases[] = {
      {"Replaced", false, -1, true, {false, true}, {false, true}, true},
      {"FolderFlushFails", false, 1, false, {false, true}, {false, true}, true},
      {"InPlace", true, -1, true, {false}, {true}, true},
      // The old contents put back are flushed too.
      {"InPlaceFlushFails", true, 0, false, {false, false}, {true, false}, false},
  };
  // clang-format on
  const std::string other = work_.path() + "/other_name.cfg";
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(other.c_str());
    unlink(file_.c_str());
    WritePrevious(file_, 0644);
    if (c.hardLink) {
      ASSERT_EQ(link(file_.c_str(), other.c_str()), 0);
    }
    SaveWatch watch;
    watch.path = file_;
    watch.failingFlush = c.failingFlush;
    bool saved = false;
    {
      Watching watching(watch);
      saved = SaveSettings(NewState(), file_);
    }
    EXPECT_EQ(saved, c.saved);
    std::vector<bool> folders;
    std::vector<bool> news;
    for (const Flush& flush : watch.flushes) {
      folders.push_back(flush.folder);
      EXPECT_TRUE(flush.contents == text_ || flush.contents == previous_) << flush.contents;
      news.push_back(flush.contents == text_);
    }
    EXPECT_EQ(folders, c.flushedFolders);
    EXPECT_EQ(news, c.flushedNew);
    EXPECT_EQ(ReadFile(file_), c.endsNew ? text_ : previous_);
    if (c.hardLink) {
      EXPECT_EQ(ReadFile(other), c.endsNew ? text_ : previous_);
    }
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{"settings.cfg"});
  }
}

}  // namespace
