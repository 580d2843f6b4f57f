// Running a parse on a thread of its own stack: the thread's stack, as the C library reports it
// from inside the thread (pthread_getattr_np), holds at least what was asked, whatever the size
// (the size a 1 MiB text gets is some 513 MiB, reserved and not filled); the work's value and its
// exception reach the caller; a stack that cannot be had is a false, with the work not run.
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "settings/stack_thread.h"

namespace {

// The size of the stack of the calling thread.
std::size_t OwnStackBytes() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  void* base = nullptr;
  pthread_attr_getstack(&attributes, &base, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(RunWithStack, TheWorkRunsOnAStackOfAtLeastTheSizeAskedAndItsValueComesBack) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t sizes[] = {0, kMiB + 1, 64 * kMiB, ParserStackBytes(kMiB, 512)};
  for (const std::size_t asked : sizes) {
    SCOPED_TRACE(asked);
    std::size_t got = 0;
    ASSERT_TRUE(RunWithStack(
        asked, []() { return OwnStackBytes(); }, got));
    EXPECT_GE(got, asked);
  }
}

TEST(RunWithStack, AnExceptionOfTheWorkReachesTheCaller) {
  int value = 7;
  try {
    RunWithStack(
        std::size_t{1} << 20, []() -> int { throw std::range_error("deep"); }, value);
    ADD_FAILURE() << "no exception";
  } catch (const std::range_error& e) {
    EXPECT_EQ(std::string(e.what()), "deep");
  }
  EXPECT_EQ(value, 7);
}

TEST(RunWithStack, AStackThatCannotBeHadIsRefusedAndTheWorkDoesNotRun) {
  bool ran = false;
  EXPECT_FALSE(RunWithStack(std::size_t{1} << 62, [&ran]() { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(RunWithStack(std::numeric_limits<std::size_t>::max(), [&ran]() { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(ParserStackBytes, AMegabyteAndTheBytesPerByteOfTheTextSaturating) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t text;
    std::size_t perByte;
    std::size_t stack;
  };
  const Case cases[] = {
      {0, 512, std::size_t{1} << 20},   {std::size_t{1} << 20, 512, (std::size_t{1} << 20) * 513},
      {kMost / 512, 512, kMost},        {kMost, 1, kMost},
      {kMost, 0, std::size_t{1} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text) + " x " + std::to_string(c.perByte));
    EXPECT_EQ(ParserStackBytes(c.text, c.perByte), c.stack);
  }
}

}  // namespace
