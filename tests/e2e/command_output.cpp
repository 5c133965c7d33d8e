/*
 * Runs shell commands for the tests and collects their output and exit status; the curl and
 * htdigest helpers just build a command line for RunCommand.
 */
#include "tests/e2e/command_output.h"

#include <sys/wait.h>

#include <cstdio>

namespace zelto::testing {

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) return run;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;) {
    run.output.append(buffer, got);
  }
  const int status = ::pclose(output);
  // A shell killed by signal 9 gives 137, while a command that exits with 3 gives 3.
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string Curl(const std::vector<std::string>& words) {
  std::string command = "curl -s";
  // Single quotes keep every word one argument; the tests' words hold none themselves.
  for (const std::string& word : words) command += " '" + word + "'";
  return RunCommand(command).output;
}

CommandRun MakePasswordFile(const std::string& path, const std::string& user,
                            const std::string& password) {
  // The umask leaves the file readable by its owner alone. With -w, setsid waits and passes on
  // htdigest's exit code, which becomes the result.
  return RunCommand("(umask 077; printf '" + password + "\\n" + password +
                    "\\n' | setsid -w htdigest -c '" + path + "' zelto-host " + user + ") 2>&1");
}

}  // namespace zelto::testing
