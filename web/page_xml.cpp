// A page as XML: the entries, each with its cursor, then a page element with the cursors on
// and the flags, in the envelope of every Enum reply with its status element last.
#include "web/page_xml.h"

#include <stdio.h>

#include <cstring>

#include "logstore/code_page_text.h"
#include "web/log_listing.h"
#include "web/method_reply.h"
#include "web/xml_text.h"

namespace zelog {

namespace {

constexpr std::uint32_t kNumberBytes = 16;
constexpr char kReplyOpen[] = "<enum-log-reply xmlns:z=\"zelto-log\">\n";
constexpr char kReplyClose[] = "</enum-log-reply>\n";

void StartXml(BufferedResponse* response) { WriteMethodReplyStart(&response->Part, kReplyOpen); }

// An element written straight into the page's buffer when its text needs no change, as most
// do: the same bytes as WriteXmlElement, without a WriteText call for each of its three parts.
void AppendXmlElement(IWebRequest* out, const char* open, const char* text, const char* close) {
  const std::size_t length = std::strlen(text);
  if (PlainXmlLength(text, length, SystemCodePage()) != length) {
    WriteXmlElement(out, open, text, close);
    return;
  }
  BufferedResponse* response = BufferedResponseOf(out);
  AppendResponseText(response, open);
  AppendResponseBytes(response, text, static_cast<std::uint32_t>(length));
  AppendResponseText(response, close);
}

void WriteXmlEntry(BufferedResponse* response, const LogEntry* entry, const PageCursor& cursor,
                   std::uint32_t) {
  IWebRequest* out = &response->Part;
  char text[kPageCursorTextBytes];
  FormatPageCursor(cursor, text);
  AppendResponseText(response, "<z:entry><z:cursor>");
  AppendResponseText(response, text);
  AppendResponseText(response, "</z:cursor>");
  WriteEntryFields(out, entry, AppendXmlElement);
  AppendResponseText(response, "</z:entry>\n");
}

void WriteCursorElement(IWebRequest* out, const char* open, const PageCursor& cursor,
                        const char* close) {
  char text[kPageCursorTextBytes];
  FormatPageCursor(cursor, text);
  WriteMarkup(out, open);
  WriteMarkup(out, text);
  WriteMarkup(out, close);
}

void EndXml(BufferedResponse* response, const PageSummary* summary) {
  IWebRequest* out = &response->Part;
  char count[kNumberBytes];
  snprintf(count, sizeof(count), "%u", static_cast<unsigned>(summary->Count));
  WriteMarkup(out, summary->Order == kPageFrom ? "<z:page><z:order>oldest-first</z:order>"
                                               : "<z:page><z:order>newest-first</z:order>");
  WriteXmlElement(out, "<z:count>", count, "</z:count>");
  if (summary->HasCursors != 0) {
    WriteCursorElement(out, "<z:older>", summary->Older, "</z:older>");
    WriteCursorElement(out, "<z:newer>", summary->Newer, "</z:newer>");
  }
  WriteMarkup(out, summary->AtStart != 0 ? "<z:at-start>true</z:at-start>"
                                         : "<z:at-start>false</z:at-start>");
  WriteMarkup(out,
              summary->AtEnd != 0 ? "<z:at-end>true</z:at-end>" : "<z:at-end>false</z:at-end>");
  WriteXmlElement(out, "<z:reason>", PageStatusReason(summary->Status), "</z:reason>");
  if (summary->BadParameter != nullptr) {
    WriteXmlElement(out, "<z:parameter>", summary->BadParameter, "</z:parameter>");
  }
  WriteMarkup(out, "</z:page>\n");
  WriteMethodReplyEnd(out, summary->Status, kReplyClose);
}

}  // namespace

const PageFormat XmlPageFormat = {"text/xml", StartXml, WriteXmlEntry, EndXml};

}  // namespace zelog
