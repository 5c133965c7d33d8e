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

// Makes an htdigest password file at path for realm zelto-host, as the README says (htdigest
// without a terminal, under setsid, reads the password twice from standard input).
CommandRun MakePasswordFile(const std::string& path, const std::string& user,
                            const std::string& password);

// What `curl -s` prints for words, each passed to it as one argument.
std::string Curl(const std::vector<std::string>& words);

}  // namespace zelto::testing
