#pragma once
// Small helpers shared by the fuzz targets: a private scratch folder that lives as long as the
// fuzzing process, file writing, and a check that stops the run with a message (a finding).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv_fuzz {

// Prints what went wrong and aborts, which libFuzzer reports as a crash with the input saved.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qv_fuzz

// QV_CHECK(condition, what[, detail]): fails the run with the message what when condition does
// not hold. detail (a std::string expression) is evaluated only then, so that building a long
// description costs nothing on the millions of passing checks.
#define QV_CHECK(condition, ...)                    \
  do {                                              \
    if (!(condition)) ::qv_fuzz::Fail(__VA_ARGS__); \
  } while (false)

namespace qv_fuzz {

// A folder of its own under $TMPDIR (or /tmp), emptied and removed when the process ends. Every
// file a fuzz target writes goes in here.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qv_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a scratch folder", pattern);
    path_ = pattern;
  }
  ~ScratchDir() {
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The process-wide scratch folder (created on first use, removed at exit).
inline const ScratchDir& Scratch() {
  static const ScratchDir dir;
  return dir;
}

inline void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot create a scratch file", path);
  const bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size);
  if (std::fclose(file) != 0 || !ok) Fail("cannot write a scratch file", path);
}

inline std::string ReadFile(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Whether two doubles have the same bits (NaN equals itself, -0 differs from 0).
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace qv_fuzz
