/*
 * Answers a path with XML about the log files or with the entries of one. AnswerLogPath makes the
 * choice, and LogFileNumberFromName reduces a name to a number, so the caller's text is only
 * compared and never passed on. Both replies built here run in one order: headers, opening tag,
 * any file elements, then the status with the closing tag.
 */
#include "web/file_listing.h"

#include <stdio.h>

#include <cinttypes>

#include "host/module_references.h"
#include "logstore/file_catalog.h"
#include "web/log_listing.h"
#include "web/method_reply.h"
#include "web/response_headers.h"
#include "web/xml_text.h"

namespace zelog {

namespace {

constexpr char kReplyOpen[] = "<enum-log-reply xmlns:z=\"zelto-log\">\n";
constexpr char kReplyClose[] = "</enum-log-reply>\n";

// Host times count 100-ns intervals from 1601-01-01 UTC; file times count seconds from 1970.
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr std::uint64_t kHostTicksPerSecond = 10'000'000;
constexpr std::uint16_t kModificationTimeBytes = 64;
// Room enough: the fixed markup takes 63 characters, the longest name 13 and a 64-bit size up to
// 20, so 96 and the NUL.
constexpr std::size_t kFileElementStartBytes = 128;

// Through the host's formatter, so a file's time reads like the times of its entries.
void WriteModificationTime(IWebRequest* request, std::int64_t seconds) {
  ITimeFormatter* formatter = TimeFormatter;
  // Without a formatter the time element stays in the reply, but empty.
  if (formatter == nullptr) return;
  // The shift to 1601 is done while the value is still signed, so times before 1970 work too: 0
  // seconds gives 116444736000000000, and -1 gives 116444735990000000.
  const std::uint64_t time =
      static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kHostTicksPerSecond;
  char buffer[kModificationTimeBytes];
  CountedString text = {0, kModificationTimeBytes, buffer};
  ITimeFormatter_FormatTime(formatter, &time, &text);
  // The text is counted, so the NUL is set here: a length of 23 puts it at index 23, while 64 or
  // more puts it at 63, over the last character. A length left at 0 gives an empty text.
  buffer[text.Length < kModificationTimeBytes ? text.Length : kModificationTimeBytes - 1] = '\0';
  WriteXmlText(request, buffer);
}

void WriteFileElement(IWebRequest* request, std::uint32_t number, const LogFileFacts& facts,
                      bool current) {
  char leaf[kLogFileLeafBytes];
  // Leaves before any markup is written, so a number without a name cannot leave an element half
  // open.
  if (!FormatLogFileLeaf(leaf, sizeof(leaf), number)) return;
  char start[kFileElementStartBytes];
  snprintf(start, sizeof(start),
           "<z:file><z:name>%s</z:name><z:size>%" PRIu64 "</z:size><z:modification-time>", leaf,
           facts.Size);
  WriteMarkup(request, start);
  WriteModificationTime(request, facts.ModificationTime);
  WriteMarkup(request, current ? "</z:modification-time><z:current>true</z:current></z:file>\n"
                               : "</z:modification-time><z:current>false</z:current></z:file>\n");
}

// The files that exist, in the order of their numbers; a failed request to the worker leaves
// only its status.
void AnswerFileCatalog(IWebRequest* request) {
  SetResponseHeaders(request);
  LogFileCatalog catalog;
  const StatusCode status = CatalogLogFiles(&catalog);
  WriteMethodReplyStart(request, kReplyOpen);
  if (!IsFailure(status)) {
    for (std::uint32_t number = 1; number <= kLogFileCount; ++number) {
      // File numbers start at 1 and the array at 0, so file 10 is Files[9].
      const LogFileFacts& facts = catalog.Files[number - 1];
      if (facts.Exists != 0)
        WriteFileElement(request, number, facts, number == catalog.CurrentNumber);
    }
  }
  WriteMethodReplyEnd(request, status, kReplyClose);
}

// The same reply as the catalog's but with no file elements, built without asking the worker.
void AnswerRejectedPath(IWebRequest* request) {
  SetResponseHeaders(request);
  WriteMethodReplyStart(request, kReplyOpen);
  WriteMethodReplyEnd(request, LOG_E_INVALID_PARAMETER, kReplyClose);
}

}  // namespace

// Tries each number's name in turn: "ZEERROR3.LOG" fails against 1 and 2 and returns 3. Since
// numbers start at 1, 0 is free to mean no match.
std::uint32_t LogFileNumberFromName(const char16_t* name) {
  IHostServices* host = HostServices;
  CountedWideString given;
  IHostServices_InitCountedWideString(host, &given, name);
  for (std::uint32_t number = 1; number <= kLogFileCount; ++number) {
    // The names are the log store's own, so that they can never differ from the files'.
    char leaf[kLogFileLeafBytes];
    if (!FormatLogFileLeaf(leaf, sizeof(leaf), number)) continue;
    char16_t wide[kLogFileLeafBytes];
    std::uint32_t length = 0;
    // The cast keeps a byte above 0x7F from being sign-extended; wide is as long as leaf, so the
    // terminator fits as well.
    for (; leaf[length] != '\0'; ++length) wide[length] = static_cast<unsigned char>(leaf[length]);
    wide[length] = u'\0';
    CountedWideString candidate;
    IHostServices_InitCountedWideString(host, &candidate, wide);
    if (IHostServices_EqualCountedWideStrings(host, &given, &candidate, 1) == 1) return number;
  }
  return 0;
}

void AnswerLogPath(IWebRequest* request, const char16_t* path) {
  // The second character is read only after a star, so an empty path is fine here; it then matches
  // no name and is rejected. "*.log" is not the list either.
  if (path[0] == u'*' && path[1] == u'\0') {
    AnswerFileCatalog(request);
    return;
  }
  const std::uint32_t number = LogFileNumberFromName(path);
  if (number == 0) {
    AnswerRejectedPath(request);
    return;
  }
  ListLogFile(request, number);
}

}  // namespace zelog
