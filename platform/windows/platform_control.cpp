// What a test sets up around the platform, on Windows, where the platform is the real system:
// the system directory and the registry cannot move, so the root only holds the caller's own
// files (the configuration), and preparing it empties the system's log folder instead, which
// gives every test the fresh set of log files a new root gives it on POSIX.
//
// Debug output is read the way a debugger reads it: OutputDebugStringA raises
// DBG_PRINTEXCEPTION_C with the text before the system's own handler swallows it, and a
// vectored handler sees that first.
#include <deque>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/posix/platform_control.h"

namespace {

std::mutex controlGuard;
// Every root ever set stays alive, so a pointer PlatformGetRoot handed out never dangles when a
// later call sets another. Never destroyed: other threads may read it while the process exits.
std::deque<std::string>& Roots() {  // guarded by controlGuard
  static auto* roots = new std::deque<std::string>{"."};
  return *roots;
}
std::string debugOutput;     // guarded by controlGuard
bool debugToStderr = false;  // guarded by controlGuard

LONG CALLBACK CaptureDebugOutput(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    std::lock_guard guard(controlGuard);
    debugOutput += text;
    if (debugToStderr) fputs(text, stderr);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Installed before main, so the attach line of a module loaded by any test is seen.
const void* const captureHandler = AddVectoredExceptionHandler(1, CaptureDebugOutput);

std::string SystemDirectory() {
  char directory[MAX_PATH];
  const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(directory, length) : std::string();
}

// The folder with everything in it; true when it is gone.
bool RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveFolder(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  if (RemoveDirectoryA(folder.c_str())) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

extern "C" {

void PlatformSetRoot(const char* directory) {
  std::lock_guard guard(controlGuard);
  Roots().emplace_back(directory != nullptr ? directory : ".");
}

const char* PlatformGetRoot() {
  std::lock_guard guard(controlGuard);
  return Roots().back().c_str();
}

int PlatformPrepareRoot() {
  (void)captureHandler;
  // A death test's child runs its test again from the start, up to the statement it checks,
  // in a process of its own; the folder its parent prepared is the one it must write into.
  if (strstr(GetCommandLineA(), "--gtest_internal_run_death_test") != nullptr) return 0;
  const std::string system = SystemDirectory();
  if (system.empty()) return -1;
  const std::string logFiles = system + "\\LogFiles";
  if (!CreateDirectoryA(logFiles.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return -1;
  return RemoveFolder(logFiles + "\\Zelto") ? 0 : -1;
}

std::size_t PlatformTakeDebugOutput(char* buffer, std::size_t size) {
  std::lock_guard guard(controlGuard);
  const std::size_t length = debugOutput.size();
  if (buffer != nullptr && size > 0) {
    const std::size_t copied = length < size - 1 ? length : size - 1;
    debugOutput.copy(buffer, copied);
    buffer[copied] = '\0';
  }
  debugOutput.clear();
  return length;
}

void PlatformSetDebugToStderr(int enabled) {
  std::lock_guard guard(controlGuard);
  debugToStderr = enabled != 0;
}

}  // extern "C"
