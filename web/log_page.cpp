#include "web/log_page.h"

#include <cstring>

#include "host/module_references.h"
#include "host/web_request_deferral.h"
#include "logstore/block_reader.h"
#include "logstore/change_count.h"
#include "logstore/file_catalog.h"
#include "web/entry_filter.h"
#include "web/file_listing.h"
#include "web/page_format.h"
#include "web/page_json.h"
#include "web/page_xml.h"
#include "web/response_headers.h"
#include "web/word_scan.h"

namespace zelog {

namespace {

// A page reads at most this many blocks (16 MiB), so that a filter that matches little
// answers soon, with the cursors to go on from, rather than scan a whole large file at once.
constexpr std::uint32_t kMostBlocksPerPage = 256;
// A waiting read looks at the change count this often, and asks the worker again at least
// this often for a file that another process writes.
constexpr std::uint32_t kFollowPollTicks = 50'000;         // 5 ms
constexpr std::uint64_t kFollowRecheckTicks = 10'000'000;  // 1 s
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

struct PageScan {
  const PageQuery* Query;
  const PageFormat* Format;
  BufferedResponse* Response;
  LogEntry* Entry;
  std::uint32_t Started;   // whether the document's start is written
  std::uint32_t Identity;  // of the file the cursors belong to; 0 until known
  PageSummary Summary;
  LogBlockRequest* Ahead;  // the next block, asked for while this one is parsed; or null
};

void StartDocument(PageScan* scan) {
  if (scan->Started != 0) return;
  scan->Format->Start(scan->Response);
  scan->Started = 1;
}

// Parses the line [start, end) of the block, end just past its line feed; false, with the
// status set, when it is longer than the reader's limit.
bool ParseBlockLine(PageScan* scan, LogBlockRequest* block, std::uint32_t start,
                    std::uint32_t end) {
  std::uint32_t length = end - 1 - start;
  if (length > 0 && block->Bytes[end - 2] == '\r') --length;
  if (length + 1 >= kLineBufferBytes) {
    scan->Summary.Status = LOG_E_LINE_TOO_LONG;
    return false;
  }
  ParseLogLine(block->Bytes + start, length, scan->Entry);
  return true;
}

// Writes the entry just parsed when the page asks for it; true when the page is full.
bool TakeEntry(PageScan* scan, std::uint64_t offset) {
  if (!EntryMatches(scan->Query, scan->Entry)) return false;
  StartDocument(scan);
  const PageCursor cursor = {offset, scan->Identity};
  scan->Format->Entry(scan->Response, scan->Entry, cursor, scan->Summary.Count++);
  return scan->Summary.Count >= scan->Query->MostEntries;
}

// The block must come from the file the scan's cursors belong to.
bool SameFile(PageScan* scan, const LogBlockRequest* block) {
  if (scan->Identity != 0 && block->Identity != scan->Identity) {
    scan->Summary.Status = LOG_E_FILE_CLEARED;
    return false;
  }
  scan->Identity = block->Identity;
  return true;
}

// The block at offset: the one read ahead when it was asked for there, else read now.
StatusCode TakeBlock(PageScan* scan, std::uint32_t backward, std::uint64_t offset,
                     LogBlockRequest** block) {
  LogBlockRequest* ahead = scan->Ahead;
  scan->Ahead = nullptr;
  if (ahead == nullptr || ahead->Offset != offset || ahead->Backward != backward) {
    ReleaseLogBlock(ahead);
    return ReadLogBlock(scan->Query->FileNumber, backward, offset, block);
  }
  const StatusCode status = AwaitLogBlock(ahead);
  if (IsFailure(status)) {
    ReleaseLogBlock(ahead);
    *block = nullptr;
    return status;
  }
  *block = ahead;
  return LOG_S_OK;
}

// Just past the last line feed in [low, high) of the block, or low when there is none.
std::uint32_t LineStartBefore(const LogBlockRequest* block, std::uint32_t low, std::uint32_t high) {
  const char* bytes = block->Bytes;
  while (high > low) {
    if (high - low >= 8 && !WordHasByte(bytes + high - 8, '\n')) {
      high -= 8;
      continue;
    }
    if (bytes[high - 1] == '\n') return high;
    --high;
  }
  return low;
}

// The line feeds in [from, end) of the block, counted up to most.
std::uint32_t CountLineFeeds(const LogBlockRequest* block, std::uint32_t from, std::uint32_t end,
                             std::uint32_t most) {
  std::uint32_t count = 0;
  while (from < end && count < most) {
    const void* feed = std::memchr(block->Bytes + from, '\n', end - from);
    if (feed == nullptr) break;
    from = static_cast<std::uint32_t>(static_cast<const char*>(feed) - block->Bytes) + 1;
    ++count;
  }
  return count;
}

// Asks the worker for the block at offset while the lines [from, end) of this one are parsed
// and sent, when the page is sure to need it: they are fewer than the page still wants entries
// (a filter only makes that surer), and the page may read one block more. A page that this
// block completes never costs the worker a read in vain.
void ReadAheadIfNeeded(PageScan* scan, std::uint32_t backward, std::uint64_t offset,
                       std::uint32_t blocks, const LogBlockRequest* block, std::uint32_t from,
                       std::uint32_t end) {
  const std::uint32_t wanted = scan->Query->MostEntries - scan->Summary.Count;
  if (blocks + 1 >= kMostBlocksPerPage || scan->Ahead != nullptr) return;
  if (CountLineFeeds(block, from, end, wanted) >= wanted) return;
  // A block that cannot be asked for ahead is asked for when it is due.
  StartLogBlock(scan->Query->FileNumber, backward, offset, &scan->Ahead);
}

bool HasLineFeed(const LogBlockRequest* block, std::uint32_t from) {
  return from < block->Length &&
         std::memchr(block->Bytes + from, '\n', block->Length - from) != nullptr;
}

// Oldest first from the cursor on.
void ScanForward(PageScan* scan, PageCursor from) {
  PageSummary& summary = scan->Summary;
  std::uint64_t offset = from.Offset;
  for (std::uint32_t blocks = 0; blocks < kMostBlocksPerPage; ++blocks) {
    LogBlockRequest* block = nullptr;
    summary.Status = TakeBlock(scan, 0, offset, &block);
    if (IsFailure(summary.Status)) return;
    if (!SameFile(scan, block)) {
      ReleaseLogBlock(block);
      return;
    }
    if (offset > block->FileSize) {
      summary.Status = LOG_E_CURSOR_PAST_END;
    } else if (offset > 0 && (block->Length == 0 || block->Bytes[0] != '\n')) {
      summary.Status = LOG_E_CURSOR_NOT_LINE_START;
    }
    if (IsFailure(summary.Status)) {
      ReleaseLogBlock(block);
      return;
    }
    if (blocks == 0) {
      summary.HasCursors = 1;
      summary.Older = {from.Offset, scan->Identity};
      summary.Newer = summary.Older;
    }

    const std::uint32_t first = static_cast<std::uint32_t>(offset - block->BlockStart);
    if (block->BlockStart + block->Length < block->FileSize) {
      const std::uint32_t lastEnd = LineStartBefore(block, first, block->Length);
      if (lastEnd > first) {
        ReadAheadIfNeeded(scan, 0, block->BlockStart + lastEnd, blocks, block, first, lastEnd);
      }
    }
    std::uint32_t position = first;
    bool full = false;
    while (!full && position < block->Length) {
      const void* feed = std::memchr(block->Bytes + position, '\n', block->Length - position);
      if (feed == nullptr) break;  // the line goes on in the next block, or is being written
      const auto end =
          static_cast<std::uint32_t>(static_cast<const char*>(feed) - block->Bytes) + 1;
      const std::uint64_t lineOffset = block->BlockStart + position;
      if (!ParseBlockLine(scan, block, position, end)) break;
      position = end;
      summary.Newer = {block->BlockStart + position, scan->Identity};
      full = TakeEntry(scan, lineOffset);
    }
    const bool reachesEnd = block->BlockStart + block->Length == block->FileSize;
    if (IsFailure(summary.Status) || full) {
      summary.AtEnd = !IsFailure(summary.Status) && reachesEnd && !HasLineFeed(block, position);
      ReleaseLogBlock(block);
      return;
    }
    if (reachesEnd) {
      summary.AtEnd = 1;  // every whole line is read; a line still being written waits
      ReleaseLogBlock(block);
      return;
    }
    if (position == first) {
      summary.Status = LOG_E_LINE_TOO_LONG;  // longer than a whole block
      ReleaseLogBlock(block);
      return;
    }
    offset = block->BlockStart + position;
    ReleaseLogBlock(block);
  }
}

// The lines of a backward block that end at or before end: from its first line start (the
// block's own start only at the start of the file) to end, newest first.
void ScanBackward(PageScan* scan, bool fromCursor, PageCursor before) {
  PageSummary& summary = scan->Summary;
  std::uint64_t offset = fromCursor ? before.Offset : kPastEveryLogFile;
  for (std::uint32_t blocks = 0; blocks < kMostBlocksPerPage; ++blocks) {
    LogBlockRequest* block = nullptr;
    summary.Status = TakeBlock(scan, 1, offset, &block);
    if (IsFailure(summary.Status)) return;
    if (!SameFile(scan, block)) {
      ReleaseLogBlock(block);
      return;
    }
    std::uint32_t end = block->Length;
    if (blocks == 0) {
      if (fromCursor && before.Offset > block->FileSize) {
        summary.Status = LOG_E_CURSOR_PAST_END;
      } else if (fromCursor && before.Offset > 0 && block->Bytes[end - 1] != '\n') {
        summary.Status = LOG_E_CURSOR_NOT_LINE_START;
      }
      if (IsFailure(summary.Status)) {
        ReleaseLogBlock(block);
        return;
      }
      // The newest page leaves out a last line that is still being written.
      while (!fromCursor && end > 0 && block->Bytes[end - 1] != '\n') --end;
      summary.HasCursors = 1;
      summary.Newer = {block->BlockStart + end, scan->Identity};
      summary.Older = summary.Newer;
      summary.AtEnd = !fromCursor || before.Offset == block->FileSize;
    }
    std::uint32_t lowest = 0;
    if (block->BlockStart != 0) {
      const auto* feed = static_cast<const char*>(std::memchr(block->Bytes, '\n', end));
      lowest = feed != nullptr ? static_cast<std::uint32_t>(feed - block->Bytes) + 1 : end;
      if (lowest >= end) {
        summary.Status = LOG_E_LINE_TOO_LONG;  // longer than a whole block
        ReleaseLogBlock(block);
        return;
      }
      ReadAheadIfNeeded(scan, 1, block->BlockStart + lowest, blocks, block, lowest, end);
    }
    std::uint32_t lineEnd = end;
    while (lineEnd > lowest) {
      const std::uint32_t start = LineStartBefore(block, lowest, lineEnd - 1);
      if (!ParseBlockLine(scan, block, start, lineEnd)) {
        ReleaseLogBlock(block);
        return;
      }
      lineEnd = start;
      summary.Older = {block->BlockStart + start, scan->Identity};
      if (TakeEntry(scan, block->BlockStart + start)) {
        summary.AtStart = summary.Older.Offset == 0;
        ReleaseLogBlock(block);
        return;
      }
    }
    offset = block->BlockStart + lowest;
    ReleaseLogBlock(block);
    if (offset == 0) {
      summary.AtStart = 1;
      return;
    }
  }
}

void RunScan(PageScan* scan) {
  const PageQuery* query = scan->Query;
  if (query->Order == kPageFrom) {
    scan->Identity = query->Cursor.Offset > 0 ? query->Cursor.Identity : 0;
    scan->Summary.AtStart = query->Cursor.Offset == 0;
    ScanForward(scan, query->Cursor);
  } else {
    const bool fromCursor = query->Order == kPageBefore;
    scan->Identity = fromCursor && query->Cursor.Offset > 0 ? query->Cursor.Identity : 0;
    ScanBackward(scan, fromCursor, query->Cursor);
  }
}

std::uint64_t Now() {
  std::uint64_t time = 0;
  IHostServices_GetTime(HostServices, &time);
  return time;
}

// Whether a page that found nothing yet waits, and where.
enum class FollowPlace { kHost, kHere, kNowhere };

// The host's offer to park the request, or null when it makes none. A page is the same for
// every request with its query at one moment, so the host is told it may share it.
IWebRequestDeferral* OfferedDeferral(IWebRequest* request) {
  void* offered = nullptr;
  if (IsFailure(IWebRequest_QueryInterface(request, &IID_IWebRequestDeferral, &offered))) {
    return nullptr;
  }
  auto* deferral = static_cast<IWebRequestDeferral*>(offered);
  if (deferral != nullptr) IWebRequestDeferral_ShareAnswer(deferral);
  return deferral;
}

// A host that parks waiting requests calls again once the log changes, so no thread of either
// side waits meanwhile; one that does not offer that leaves the wait to this call. A host that
// offers it but refuses this request (its wait is up, or the host is stopping) is answered now.
// So is a page that read past entries its filter left out: the host's next call would read
// them again from the same cursor, so the page answers them now, empty, with the cursor after
// them.
FollowPlace DeferToHost(IWebRequestDeferral* deferral, std::uint32_t changesBefore,
                        std::uint32_t waitSeconds, bool linesPassed) {
  if (deferral == nullptr) return FollowPlace::kHere;
  if (linesPassed) return FollowPlace::kNowhere;
  const StatusCode deferred = IWebRequestDeferral_DeferUntilChange(
      deferral, LogChanges(), changesBefore, waitSeconds * kTicksPerSecond, kFollowRecheckTicks);
  return IsFailure(deferred) ? FollowPlace::kNowhere : FollowPlace::kHost;
}

bool NothingToShowYet(const PageSummary& summary) {
  return summary.Count == 0 && !IsFailure(summary.Status) && summary.AtEnd != 0;
}

// At the end of the file with nothing to show, a read with wait asks again whenever an entry
// was queued or the file cleared, until one comes or the time is up; the web thread waits,
// never the worker, which serves everyone else in between.
void FollowUntilEntry(PageScan* scan, std::uint32_t changesBefore) {
  IHostServices* host = HostServices;
  const std::uint64_t started = Now();
  const std::uint64_t deadline = started + scan->Query->WaitSeconds * kTicksPerSecond;
  std::uint64_t asked = started;
  std::uint32_t seen = changesBefore;
  const PageCursor older = scan->Summary.Older;
  // Each sleep lasts at least its ticks, so this many are the whole wait even if the clock,
  // which is the wall clock, is set back meanwhile.
  const std::uint64_t mostSleeps = (deadline - started) / kFollowPollTicks + 1;
  std::uint64_t sleeps = 0;
  while (NothingToShowYet(scan->Summary)) {
    std::uint64_t now = Now();
    if (now >= deadline || ++sleeps > mostSleeps) return;
    IHostServices_Sleep(host, kFollowPollTicks, 0);
    now = Now();
    const std::uint32_t changes = LogChangeCount();
    if (changes == seen && now - asked < kFollowRecheckTicks && now < deadline) continue;
    seen = changes;
    asked = now;
    const PageCursor next = scan->Summary.Newer;
    scan->Summary.AtEnd = 0;
    ScanForward(scan, next);
    scan->Summary.Older = older;
  }
}

std::uint32_t PageFileNumber(const char16_t* path) {
  if (NamesCurrentFile(path)) return kCurrentLogFile;
  const std::uint32_t number = LogFileNumberFromName(path);
  return number != 0 ? number : kLogFileCount + 1;
}

}  // namespace

void AnswerLogPage(IWebRequest* request, ListLinks* parameters, const char16_t* path) {
  IHostServices* host = HostServices;
  auto* query = static_cast<PageQuery*>(IHostServices_Allocate(host, sizeof(PageQuery)));
  auto* entry = static_cast<LogEntry*>(IHostServices_Allocate(host, sizeof(LogEntry)));
  auto* response =
      static_cast<BufferedResponse*>(IHostServices_Allocate(host, sizeof(BufferedResponse)));
  if (query == nullptr || entry == nullptr || response == nullptr) {
    IWebRequest_SetStatus(request, kHttpServerError);
  } else {
    const std::uint32_t fileNumber = PageFileNumber(path);
    StatusCode parsed = ParsePageQuery(parameters, fileNumber, query);
    if (!IsFailure(parsed) && fileNumber > kLogFileCount) {
      std::memcpy(query->BadParameter, "path", sizeof("path"));
      parsed = LOG_E_INVALID_PARAMETER;
    }
    const PageFormat* format = query->Json != 0 ? &JsonPageFormat : &XmlPageFormat;
    IWebRequestDeferral* deferral = OfferedDeferral(request);
    SetResponseHeadersFor(request, format->ContentType);
    IWebRequest_SetStatus(request, kHttpOk);
    StartBufferedResponse(response, request);

    PageScan scan = {};
    FollowPlace follow = FollowPlace::kNowhere;
    scan.Query = query;
    scan.Format = format;
    scan.Response = response;
    scan.Entry = entry;
    scan.Summary.Order = query->Order;
    if (IsFailure(parsed)) {
      scan.Summary.Status = parsed;
      scan.Summary.BadParameter = query->BadParameter;
    } else {
      const std::uint32_t changes = LogChangeCount();
      RunScan(&scan);
      if (query->WaitSeconds != 0 && NothingToShowYet(scan.Summary)) {
        const bool linesPassed = scan.Summary.Newer.Offset != query->Cursor.Offset;
        follow = DeferToHost(deferral, changes, query->WaitSeconds, linesPassed);
        if (follow == FollowPlace::kHere) FollowUntilEntry(&scan, changes);
      }
    }
    PageSummary& summary = scan.Summary;
    // After a clear or a failed read the old cursors lead nowhere; a line too long still
    // tells where it stands.
    if (IsFailure(summary.Status) && summary.Status != LOG_E_LINE_TOO_LONG) {
      summary.HasCursors = 0;
      summary.AtStart = 0;
      summary.AtEnd = 0;
    }
    ReleaseLogBlock(scan.Ahead);  // asked for, and not needed after all
    // A deferred request is answered by the host's later call; this one writes nothing.
    if (follow != FollowPlace::kHost) {
      StartDocument(&scan);
      format->End(response, &summary);
      FlushBufferedResponse(response);
    }
    if (deferral != nullptr) IWebRequestDeferral_Release(deferral);
  }
  if (response != nullptr) IHostServices_Free(host, response);
  if (entry != nullptr) IHostServices_Free(host, entry);
  if (query != nullptr) IHostServices_Free(host, query);
}

}  // namespace zelog
