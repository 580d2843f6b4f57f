#pragma once
// Running the command line in a test: its exit status and what it printed on each stream.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/file_support.h"

namespace qvtest {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// CommandLineMain on args (without the program name), its streams caught in temporary files.
inline CliRun RunArgs(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = CommandLineMain(args, out, err);
  return {status, Drain(out), Drain(err)};
}

}  // namespace qvtest
