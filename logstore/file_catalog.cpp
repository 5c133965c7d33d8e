#include "logstore/file_catalog.h"

#include "common/record_tags.h"
#include "logstore/file_set_internal.h"
#include "platform/platform.h"

namespace zelog {

namespace {

// Before logging has started there is no directory, and a name formatted from the empty one
// would point at the root of the drive.
bool FormatLogFileNameInDirectory(char* name, std::uint32_t number) {
  if (LogDirectory[0] == '\0' || number < 1 || number > kLogFileCount) return false;
  return FormatLogFileName(name, number);
}

}  // namespace

void StatLogFiles(void* data) {
  auto* request = static_cast<CatalogRequest*>(data);
  if (request->Header.Tag != TAG_FILE_REQUEST) return;
  LogFileCatalog& catalog = request->Catalog;
  catalog.CurrentNumber = 0;
  char name[kLogFileNameBytes];
  for (std::uint32_t number = 1; number <= kLogFileCount; ++number) {
    LogFileFacts& facts = catalog.Files[number - 1];
    facts = {};
    if (!FormatLogFileNameInDirectory(name, number)) continue;
    LogFileStatus status;
    // A link or anything else that is not a regular file is no log file and is not shown.
    if (!IsFailure(StatFile(name, &status)) && status.Regular != 0) {
      facts.Exists = 1;
      facts.ModificationTime = status.ModificationTime;
      facts.Size = status.Size;
    }
    if (CurrentLogPath[0] != '\0' && _stricmp(name, CurrentLogPath) == 0) {
      catalog.CurrentNumber = number;
    }
  }
  request->Header.Status = LOG_S_OK;
  CompleteRequest(&request->Header);
}

StatusCode CatalogLogFiles(LogFileCatalog* catalog) {
  RequestHeader* block = AllocateRequest(sizeof(CatalogRequest), TAG_FILE_REQUEST, LOG_E_PENDING);
  if (block == nullptr) return LOG_E_NO_MEMORY;
  StatusCode status = RunRequest(block, StatLogFiles, kHostTimeoutRequest);
  if (!IsFailure(status)) status = block->Status;
  if (!IsFailure(status)) *catalog = reinterpret_cast<CatalogRequest*>(block)->Catalog;
  ReleaseRequest(block);
  return status;
}

FILE* OpenLogFileForReading(std::uint32_t number) {
  char name[kLogFileNameBytes];
  if (!FormatLogFileNameInDirectory(name, number)) return nullptr;
  return OpenTextStream(name, "r");
}

}  // namespace zelog
