#include "tests/windows/system_programs.h"

#include <vector>

#include "platform/platform.h"

namespace zelto::testing {

// The output goes to a temporary file rather than a pipe: a pipe's reader waits for every
// holder of the write end, and a program may hand it on to processes that outlive it.
ProgramRun RunProgram(const std::string& commandLine) {
  ProgramRun run;
  char directory[MAX_PATH];
  char outputPath[MAX_PATH];
  if (GetTempPathA(MAX_PATH, directory) == 0 ||
      GetTempFileNameA(directory, "zlt", 0, outputPath) == 0) {
    return run;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = CreateFileA(outputPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (output != INVALID_HANDLE_VALUE) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    run.Started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process) != 0;
    CloseHandle(output);
    if (run.Started) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &run.ExitCode);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  if (FILE* written = fopen(outputPath, "rb")) {
    char buffer[4096];
    for (std::size_t read; (read = fread(buffer, 1, sizeof(buffer), written)) > 0;)
      run.Output.append(buffer, read);
    fclose(written);
  }
  DeleteFileA(outputPath);
  return run;
}

}  // namespace zelto::testing
