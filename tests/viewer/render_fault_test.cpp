// "--render OUT.png" when the picture cannot be written whole: a file size limit too small for it
// (SIGXFSZ ignored, as the program ignores it), an existing picture that may not be replaced. Each
// must end with exit status 1 and the message "cannot write the image", leave an existing file of
// that name byte for byte as it was, and leave no temporary file behind. A folder nothing may be
// created in gets the existing picture overwritten in place, whole. (A full disk fails the same way
// as the size limit.) The last row gives the limit just enough room for the picture and must
// succeed, which shows that the limit rows fail for the limit and not for the way the test runs
// them.
//
// The tests run as root in CI, whom permission bits do not stop, so the immutable inode flag
// (what "chattr +i" sets) stands in for them; those rows are skipped, saying why, where it cannot
// be set.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/file_support.h"
#include "support/image_support.h"
#include "support/test_support.h"
#include "viewer/viewer.h"

namespace {

using qvtest::Listing;
using qvtest::ReadFile;
using qvtest::SetImmutable;
using qvtest::TempWorkDir;
using qvtest::WriteFile;

const char kPrevious[] = "the previous picture, which must survive a failed render";
const char kMessage[] = "quorvista: cannot write the image 'out.png'\n";

struct Outcome {
  int status = -1;  // -1: the child did not finish normally
  std::string err;
};

// Runs "--render out.png" in a child process with the given file size limit (none when negative)
// and SIGXFSZ ignored; stderr comes back through a pipe, which no size limit applies to.
Outcome RenderInChild(long sizeLimit) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    if (sizeLimit >= 0) {
      const rlimit r{static_cast<rlim_t>(sizeLimit), static_cast<rlim_t>(sizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(100);
    }
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* err = fdopen(pipeFds[1], "w");
    if (out == nullptr || err == nullptr) _exit(101);
    const int status = CommandLineMain({"--render", "out.png"}, out, err);
    std::fflush(err);
    _exit(status);
  }
  close(pipeFds[1]);
  Outcome outcome;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.err.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  return outcome;
}

enum class Fault { kSizeLimit, kFolderImmutable, kFileImmutable };

struct RenderFault {
  const char* name;
  Fault fault;
  long sizeLimit;    // kSizeLimit: bytes,
  bool fromPngSize;  // ... added to the size of the encoded picture
  bool written;      // whether the render succeeds
};

const RenderFault kFaults[] = {
    {"SizeLimitZero", Fault::kSizeLimit, 0, false, false},
    {"SizeLimitHeaderOnly", Fault::kSizeLimit, 100, false, false},
    {"SizeLimitOneByteShort", Fault::kSizeLimit, -1, true, false},
    // The folder refuses the temporary file but the old picture may be written: in place.
    {"FolderImmutable", Fault::kFolderImmutable, 0, false, true},
    {"PreviousPictureImmutable", Fault::kFileImmutable, 0, false, false},
    {"SizeLimitJustEnough", Fault::kSizeLimit, 0, true, true},
};

class RenderUnderFault : public testing::TestWithParam<RenderFault> {
 protected:
  void TearDown() override {
    for (const std::string& path : immutable_) SetImmutable(path, false);
  }

  TempWorkDir dir_;
  std::vector<std::string> immutable_;
};

TEST_P(RenderUnderFault, WritesWhollyOrReportsAndKeepsThePreviousFile) {
  const RenderFault& c = GetParam();
  // The picture of an empty folder is the start-up picture.
  ViewerState state;
  ASSERT_TRUE(StartViewer(state, nullptr, nullptr));
  std::vector<uchar> png;
  ASSERT_TRUE(cv::imencode(".png", state.m_image, png));
  WriteFile("out.png", kPrevious);

  long limit = -1;
  if (c.fault == Fault::kSizeLimit) {
    limit = c.sizeLimit + (c.fromPngSize ? static_cast<long>(png.size()) : 0);
  } else {
    const std::string target = c.fault == Fault::kFolderImmutable ? dir_.path() : "out.png";
    const std::string problem = SetImmutable(target, true);
    if (!problem.empty()) GTEST_SKIP() << "cannot make " << target << " immutable: " << problem;
    immutable_.push_back(target);
  }
  const Outcome run = RenderInChild(limit);

  if (c.written) {
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.err, "");
    const cv::Mat written = cv::imread("out.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.type(), CV_8UC1);
    EXPECT_TRUE(qvtest::SameImage(written, state.m_image));
  } else {
    EXPECT_EQ(run.status, kExitFileError);
    EXPECT_EQ(run.err, kMessage);
    EXPECT_EQ(ReadFile("out.png"), kPrevious) << "a failed render may not touch the old file";
  }
  EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"out.png"})
      << "no temporary file may be left behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, RenderUnderFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<RenderFault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
