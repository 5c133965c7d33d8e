// The system's own programs, run the way an administrator runs them, with their output.
#pragma once

#include <string>

namespace zelto::testing {

struct ProgramRun {
  bool Started = false;
  unsigned long ExitCode = 0;
  std::string Output;  // standard output and standard error, as written
};

// Runs commandLine (found along the system's search path) to its end.
ProgramRun RunProgram(const std::string& commandLine);

}  // namespace zelto::testing
