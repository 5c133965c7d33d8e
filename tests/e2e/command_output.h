// Programs the tests run through the shell: what they print and how they end.
#pragma once

#include <string>
#include <vector>

namespace zelto::testing {

struct CommandRun {
  std::string output;  // standard output, and standard error where the command sends it there
  int exit = -1;       // the exit code, 128 + the signal that ended it, or -1 when it never ran
};

// Runs command with /bin/sh and waits for it.
CommandRun RunCommand(const std::string& command);

// What `curl -s` prints for words, each passed to it as one argument.
std::string Curl(const std::vector<std::string>& words);

}  // namespace zelto::testing
