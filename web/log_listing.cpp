#include "web/log_listing.h"

#include <stdio.h>

#include "common/entry_types.h"
#include "host/module_references.h"
#include "logstore/file_catalog.h"
#include "logstore/line_reader.h"
#include "web/response_headers.h"
#include "web/xml_text.h"

namespace zelog {

namespace {

constexpr std::size_t kStatusTextBytes = 64;

constexpr char kRootOpen[] = "<zelto-log-objects xmlns:z=\"zelto-log\">\n";
constexpr char kRootClose[] = "</zelto-log-objects>\n";

// Answers the status of the entry's last piece: a failure means the host can no longer deliver
// the answer (the client went away or was cut for not reading).
StatusCode WriteEntryElement(IWebRequest* request, const LogEntry* entry) {
  WriteMarkup(request, "<z:entry>\n");
  WriteEntryFields(request, entry, WriteXmlElement);
  return IWebRequest_WriteText(request, "</z:entry>\n");
}

void WriteStatusElement(IWebRequest* request, StatusCode failure) {
  char text[kStatusTextBytes];
  snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(failure));
  WriteMarkup(request, "<z:status>");
  WriteMarkup(request, text);
  WriteMarkup(request, "</z:status>");
}

void WriteStatusAnswer(IWebRequest* request, StatusCode failure) {
  WriteMarkup(request, kXmlDeclaration);
  WriteMarkup(request, kRootOpen);
  WriteStatusElement(request, failure);
  WriteMarkup(request, kRootClose);
}

}  // namespace

void WriteEntryFields(IWebRequest* request, const LogEntry* entry, XmlElementWriter writeElement) {
  writeElement(request, "<z:source-component>", entry->Source, "</z:source-component>");
  // A line without a time text gets an empty element: the record's Time is never filled by the
  // reader, so formatting it would show a time that no one recorded.
  writeElement(request, "<z:creation-time>", entry->CreationTime, "</z:creation-time>");
  writeElement(request, "<z:type>",
               entry->Type < kEntryTypeCount ? EntryTypeNames[entry->Type] : "", "</z:type>");
  writeElement(request, "<z:status>", entry->Status, "</z:status>");
  if (entry->Information[0] != '\0') {
    writeElement(request, "<z:information>", entry->Information, "</z:information>");
  }
}

StatusCode ListLog(IWebRequest* request) { return ListLogFile(request, kCurrentLogFile); }

StatusCode ListLogFile(IWebRequest* request, std::uint32_t fileNumber) {
  IHostServices* host = HostServices;
  auto* entry = static_cast<LogEntry*>(IHostServices_Allocate(host, sizeof(LogEntry)));
  if (entry == nullptr) {
    IWebRequest_SetStatus(request, kHttpServerError);
    return LOG_E_REQUEST_REJECTED;
  }
  SetResponseHeaders(request);

  ReadCursor cursor = 0;
  StatusCode read = ReadNextEntryFrom(fileNumber, &cursor, entry);
  IWebRequest_SetStatus(request, kHttpOk);
  if (IsFailure(read)) {
    WriteStatusAnswer(request, read);
    IHostServices_Free(host, entry);
    return LOG_E_NO_MORE_ENTRIES;
  }

  // Streamed: each entry goes out as soon as it is read, and one record serves them all.
  WriteMarkup(request, kXmlDeclaration);
  WriteMarkup(request, kRootOpen);
  // A listing nobody receives stops: read on, it would hold the worker for every line of the
  // file, for each client that stopped reading.
  do {
    if (IsFailure(WriteEntryElement(request, entry))) break;
    read = ReadNextEntryFrom(fileNumber, &cursor, entry);
  } while (!IsFailure(read));
  // Anything but the end of the file (a position the file cannot be read at, an over-long line,
  // a failed request to the worker) is told after the entries so far, as the status element
  // that answers a listing without any: a listing cut short must not pass for the whole file.
  if (read != LOG_E_NO_MORE_ENTRIES) WriteStatusElement(request, read);
  WriteMarkup(request, kRootClose);
  IHostServices_Free(host, entry);
  return LOG_S_OK;
}

}  // namespace zelog
