#include "logstore/file_set.h"

#include <limits>

#include "host/module_references.h"
#include "logstore/file_set_internal.h"
#include "platform/platform.h"

namespace zelog {

char LogDirectory[kLogDirectoryBytes];
char CurrentLogPath[kCurrentLogPathBytes];

namespace {

constexpr char kLogDirectorySuffix[] = "\\LogFiles\\Zelto";

// Picks the number of the file to log into; when every file holds lines, the oldest is deleted
// so that the append open makes it anew. Leaves that file's name in name.
StatusCode ChooseLogFileNumber(char* name) {
  LogFileStatus table[kLogFileCount] = {};
  for (std::uint32_t number = 1; number <= kLogFileCount; ++number) {
    if (!FormatLogFileName(name, number)) return LOG_E_FAILURE;
    LogFileStatus& entry = table[number - 1];
    if (IsFailure(StatFile(name, &entry))) return LOG_S_OK;
    // Anything but a regular file is no log: it goes first, deleted and made anew as one (a
    // link is removed, never followed).
    if (entry.Regular == 0) {
      entry.Size = UINT64_MAX;
      entry.ModificationTime = std::numeric_limits<std::int64_t>::min();
    }
  }
  for (std::uint32_t number = 1; number <= kLogFileCount; ++number) {
    if (table[number - 1].Size == 0) {
      return FormatLogFileName(name, number) ? LOG_S_OK : LOG_E_FAILURE;
    }
  }
  std::uint32_t oldest = 1;
  for (std::uint32_t number = 2; number <= kLogFileCount; ++number) {
    if (table[number - 1].ModificationTime < table[oldest - 1].ModificationTime) oldest = number;
  }
  if (!FormatLogFileName(name, oldest)) return LOG_E_FAILURE;
  // A file that cannot be deleted is still chosen; the append open then adds to it.
  _unlink(name);
  return LOG_S_OK;
}

}  // namespace

bool FormatLogFileLeaf(char* leaf, std::uint32_t bytes, std::uint32_t number) {
  int length = snprintf(leaf, bytes, "zeerror%u.log", number);
  return length > 0 && static_cast<std::uint32_t>(length) < bytes;
}

bool FormatLogFileName(char* name, std::uint32_t number) {
  char leaf[kLogFileLeafBytes];
  if (!FormatLogFileLeaf(leaf, sizeof(leaf), number)) return false;
  int length = snprintf(name, kLogFileNameBytes, "%s\\%s", LogDirectory, leaf);
  return length > 0 && static_cast<std::uint32_t>(length) < kLogFileNameBytes;
}

StatusCode PrepareLogDirectory(char* destination) {
  char systemDirectory[kSystemDirectoryChars];
  UINT length = GetSystemDirectoryA(systemDirectory, kSystemDirectoryChars);
  // A longer directory makes the call answer the size it needs; it has no room here either.
  if (length == 0 || length >= kSystemDirectoryChars) return LOG_E_NOT_FOUND;
  snprintf(destination, kLogDirectoryBytes, "%s%s", systemDirectory, kLogDirectorySuffix);
  // Only the last component is made. An existing directory is the normal case, and a missing
  // parent makes the append open fail, which is where it is reported.
  CreateDirectoryA(destination, nullptr);
  return LOG_S_OK;
}

StatusCode StatFile(const char* path, LogFileStatus* status) {
  struct _stat facts;
  if (_stat(path, &facts) != 0) return LOG_E_NOT_FOUND;
  status->ModificationTime = static_cast<std::int64_t>(facts.st_mtime);
  status->Size = facts.st_size > 0 ? static_cast<std::uint64_t>(facts.st_size) : 0u;
  status->Regular = (facts.st_mode & _S_IFMT) == _S_IFREG ? 1u : 0u;
  return LOG_S_OK;
}

StatusCode ChooseLogFile(char* destination) {
  char* name = static_cast<char*>(IHostServices_Allocate(HostServices, kLogFileNameBytes));
  if (name == nullptr) return LOG_E_NO_MEMORY;
  StatusCode status = ChooseLogFileNumber(name);
  if (!IsFailure(status)) {
    int length = snprintf(destination, kCurrentLogPathBytes, "%s", name);
    if (length < 0 || static_cast<std::uint32_t>(length) >= kCurrentLogPathBytes) {
      destination[0] = '\0';
      status = LOG_E_FAILURE;
    }
  }
  IHostServices_Free(HostServices, name);
  return status;
}

}  // namespace zelog
