// A page as JSON: one object, UTF-8, with the entries first (they are streamed as they are
// read) and the page's outcome and cursors after them.
#include "web/page_json.h"

#include <stdio.h>

#include <cstring>

#include "common/entry_types.h"
#include "web/json_text.h"

namespace zelog {

namespace {

constexpr std::uint32_t kNumberBytes = 16;

void Append(BufferedResponse* response, const char* text) {
  AppendResponseBytes(response, text, static_cast<std::uint32_t>(std::strlen(text)));
}

void WriteMember(BufferedResponse* response, const char* name, const char* text) {
  Append(response, name);
  WriteJsonString(response, text);
}

void StartJson(BufferedResponse* response) { Append(response, "{\"entries\":["); }

void WriteJsonEntry(BufferedResponse* response, const LogEntry* entry, const PageCursor& cursor,
                    std::uint32_t index) {
  char text[kPageCursorTextBytes];
  FormatPageCursor(cursor, text);
  Append(response, index == 0 ? "\n{\"cursor\":\"" : ",\n{\"cursor\":\"");
  Append(response, text);
  WriteMember(response, "\",\"time\":", entry->CreationTime);
  WriteMember(response, ",\"source\":", entry->Source);
  WriteMember(response,
              ",\"type\":", entry->Type < kEntryTypeCount ? EntryTypeNames[entry->Type] : "");
  WriteMember(response, ",\"status\":", entry->Status);
  WriteMember(response, ",\"information\":", entry->Information);
  Append(response, "}");
}

void WriteCursorMember(BufferedResponse* response, const char* name, const PageSummary* summary,
                       const PageCursor& cursor) {
  Append(response, name);
  if (summary->HasCursors == 0) {
    Append(response, "null");
    return;
  }
  char text[kPageCursorTextBytes];
  FormatPageCursor(cursor, text);
  WriteJsonString(response, text);
}

void EndJson(BufferedResponse* response, const PageSummary* summary) {
  char number[kNumberBytes];
  Append(response, summary->Order == kPageFrom ? "\n],\"order\":\"oldest-first\""
                                               : "\n],\"order\":\"newest-first\"");
  snprintf(number, sizeof(number), ",\"count\":%u", static_cast<unsigned>(summary->Count));
  Append(response, number);
  WriteCursorMember(response, ",\"older\":", summary, summary->Older);
  WriteCursorMember(response, ",\"newer\":", summary, summary->Newer);
  Append(response, summary->AtStart != 0 ? ",\"atStart\":true" : ",\"atStart\":false");
  Append(response, summary->AtEnd != 0 ? ",\"atEnd\":true" : ",\"atEnd\":false");
  snprintf(number, sizeof(number), "%x", static_cast<unsigned>(summary->Status));
  WriteMember(response, ",\"status\":", number);
  WriteMember(response, ",\"reason\":", PageStatusReason(summary->Status));
  if (summary->BadParameter != nullptr) {
    WriteMember(response, ",\"parameter\":", summary->BadParameter);
  } else {
    Append(response, ",\"parameter\":null");
  }
  Append(response, "}\n");
}

}  // namespace

const PageFormat JsonPageFormat = {"application/json", StartJson, WriteJsonEntry, EndJson};

}  // namespace zelog
