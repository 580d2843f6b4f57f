#include <string>
#include <vector>

#include "viewer/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return CommandLineMain(args, stdout, stderr);
}
