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

// name is raw JSON that goes out unescaped, with the punctuation before the key and the colon
// after it; only text is quoted and escaped.
void WriteMember(BufferedResponse* response, const char* name, const char* text) {
  AppendResponseText(response, name);
  WriteJsonString(response, text);
}

// The array stays open until EndJson closes it, so a page without entries still gives a valid
// empty array.
void StartJson(BufferedResponse* response) { AppendResponseText(response, "{\"entries\":["); }

void WriteJsonEntry(BufferedResponse* response, const LogEntry* entry, const PageCursor& cursor,
                    std::uint32_t index) {
  char text[kPageCursorTextBytes];
  FormatPageCursor(cursor, text);
  // The comma goes before an entry, not after it, because a streamed page cannot tell which entry
  // is its last: index 0 gets none, index 1 starts with one.
  AppendResponseText(response, index == 0 ? "\n{\"cursor\":\"" : ",\n{\"cursor\":\"");
  AppendResponseText(response, text);
  // The first quote here closes the cursor's string, opened by hand above.
  WriteMember(response, "\",\"time\":", entry->CreationTime);
  WriteMember(response, ",\"source\":", entry->Source);
  WriteMember(response,
              ",\"type\":", entry->Type < kEntryTypeCount ? EntryTypeNames[entry->Type] : "");
  WriteMember(response, ",\"status\":", entry->Status);
  // Written even when empty, unlike in the XML listing, so that each entry has the same members.
  WriteMember(response, ",\"information\":", entry->Information);
  AppendResponseText(response, "}");
}

void WriteCursorMember(BufferedResponse* response, const char* name, const PageSummary* summary,
                       const PageCursor& cursor) {
  AppendResponseText(response, name);
  // A page that read nothing holds zeroed cursors, and offset 0 would pass for the start of the
  // file; null tells the two apart.
  if (summary->HasCursors == 0) {
    AppendResponseText(response, "null");
    return;
  }
  char text[kPageCursorTextBytes];
  FormatPageCursor(cursor, text);
  WriteJsonString(response, text);
}

void EndJson(BufferedResponse* response, const PageSummary* summary) {
  char number[kNumberBytes];
  // The bracket closes the entries array. Only kPageFrom scans forward; any other order is read
  // backward.
  AppendResponseText(response, summary->Order == kPageFrom ? "\n],\"order\":\"oldest-first\""
                                                           : "\n],\"order\":\"newest-first\"");
  snprintf(number, sizeof(number), ",\"count\":%u", static_cast<unsigned>(summary->Count));
  AppendResponseText(response, number);
  WriteCursorMember(response, ",\"older\":", summary, summary->Older);
  WriteCursorMember(response, ",\"newer\":", summary, summary->Newer);
  AppendResponseText(response, summary->AtStart != 0 ? ",\"atStart\":true" : ",\"atStart\":false");
  AppendResponseText(response, summary->AtEnd != 0 ? ",\"atEnd\":true" : ",\"atEnd\":false");
  // Hexadecimal has to travel as a string: a status of 26 gives 1a, which is no JSON number.
  snprintf(number, sizeof(number), "%x", static_cast<unsigned>(summary->Status));
  WriteMember(response, ",\"status\":", number);
  WriteMember(response, ",\"reason\":", PageStatusReason(summary->Status));
  if (summary->BadParameter != nullptr) {
    WriteMember(response, ",\"parameter\":", summary->BadParameter);
  } else {
    AppendResponseText(response, ",\"parameter\":null");
  }
  AppendResponseText(response, "}\n");
}

}  // namespace

// The initializers are positional and must follow the order of PageFormat's fields.
const PageFormat JsonPageFormat = {"application/json", StartJson, WriteJsonEntry, EndJson};

}  // namespace zelog
