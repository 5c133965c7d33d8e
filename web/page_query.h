// The paged read's parameters: Enum's further parameters, parsed and checked before any file
// is touched.
#pragma once

#include <cstdint>

#include "common/list.h"
#include "host/status.h"

namespace zelog {

constexpr std::uint32_t kPageDefaultEntries = 1000;
constexpr std::uint32_t kPageMostEntries = 10000;
constexpr std::uint32_t kPageMostWaitSeconds = 60;
constexpr std::uint32_t kPageMostSources = 8;
constexpr std::uint32_t kPageSourceBytes = 64;  // a LogEntry's Source
constexpr std::uint32_t kPageTextBytes = 1025;  // 1,024 bytes decoded, and a NUL
constexpr std::uint32_t kPageTimeBytes = 32;    // a LogEntry's CreationTime
constexpr std::uint32_t kPageCursorTextBytes = 32;
constexpr std::uint32_t kPageParameterNameBytes = 16;

// Where a page starts: the byte offset of a line start and, for offsets after the first line,
// the identity of the file it was handed out for.
struct PageCursor {
  std::uint64_t Offset;
  std::uint32_t Identity;  // 0: not known, not checked
};

enum PageOrder : std::uint32_t {
  kPageNewest = 0,  // neither from nor before: the newest entries, newest first
  kPageFrom = 1,    // from: the entries from the cursor on, oldest first
  kPageBefore = 2,  // before: the entries that end before the cursor, newest first
};

struct PageQuery {
  std::uint32_t FileNumber;  // kCurrentLogFile or 1 to 10
  std::uint32_t Order;
  PageCursor Cursor;
  std::uint32_t MostEntries;
  std::uint32_t TypeMask;  // bit 1 << type for each type asked for; 0 when all
  std::uint32_t SourceCount;
  char Sources[kPageMostSources][kPageSourceBytes];
  char Text[kPageTextBytes];   // in the system code page, ASCII letters in lower case
  char Since[kPageTimeBytes];  // without a trailing Z; empty when not bounded
  char Until[kPageTimeBytes];
  std::uint32_t Json;
  std::uint32_t WaitSeconds;
  char BadParameter[kPageParameterNameBytes];  // the parameter that was refused, if one was
};

// Whether path is "current", in any case: the file being written.
bool NamesCurrentFile(const char16_t* path);

// Whether Enum's parameters (path among them) ask for a page rather than the whole listing:
// path=current always does, a file name with any of the page's parameters.
bool IsPageRequest(ListLinks* parameters, const char16_t* path);

// Fills *query for file fileNumber from every parameter but path. LOG_E_INVALID_PARAMETER,
// with BadParameter naming the first parameter at fault, for a parameter that is unknown,
// given twice (all but source, which takes one name each time, up to kPageMostSources) or
// whose value is malformed; max and wait above their ceilings are cut to them.
// Json is set as early as it can be, so that even a refusal answers in the format asked for.
StatusCode ParsePageQuery(ListLinks* parameters, std::uint32_t fileNumber, PageQuery* query);

// "offset" for a cursor at the start of the file, else "offset-identity" (eight hexadecimal
// digits), into text of kPageCursorTextBytes.
void FormatPageCursor(const PageCursor& cursor, char* text);

}  // namespace zelog
