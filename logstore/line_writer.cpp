#include "logstore/line_writer.h"

#include <cstring>

#include "common/entry_types.h"
#include "host/module_references.h"
#include "logstore/code_page_text.h"
#include "logstore/file_set_internal.h"
#include "logstore/line_reader.h"
#include "logstore/pending_entry.h"
#include "platform/platform.h"

namespace zelog {

namespace {

// What the reader can take before a line's line feed: its buffer less the line feed and the
// one byte that would mark the line too long.
constexpr std::uint32_t kLongestLineText = kLineBufferBytes - 2;
// The quotes and commas of a five-field line: "a","b","c","d","e"
constexpr std::uint32_t kFiveFieldPunctuation = 2 + 4 * 3;

constexpr std::uint32_t kTimeTextLength = 64;
// Every field but the information, written in full: each byte may become two.
constexpr std::uint32_t kEscapedTimeBytes = 2 * kTimeTextLength + 1;
constexpr std::uint32_t kEscapedSourceBytes = 2 * (kPendingSourceBytes - 1) + 1;
constexpr std::uint32_t kEscapedStatusBytes = 2 * (kPendingStatusBytes - 1) + 1;

// The reader ends a field at a lone double quote and a line at a line feed; text mode reads
// CR LF as a line feed and Ctrl-Z as the end of the file, which would hide every later line.
// So a quote is doubled and these bytes become spaces; every other byte is text and is kept
// (0xFF too: the reader tells the end of the file from a byte by fgetc's int).
constexpr unsigned char kCtrlZ = 0x1Au;
bool EndsLine(char byte) {
  return byte == '\r' || byte == '\n' || static_cast<unsigned char>(byte) == kCtrlZ;
}

// Whether any of the eight bytes in word is a given one (or, below, one that EscapeText
// changes): texts are scanned a word at a time, since the bytes looked for are rare.
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kEveryHighBit = 0x8080808080808080u;
bool HoldsByte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t matches = word ^ (kEveryByte * byte);  // 0 where the byte is
  return ((matches - kEveryByte) & ~matches & kEveryHighBit) != 0;
}
bool HoldsByteToEscape(std::uint64_t word) {
  return HoldsByte(word, '"') || HoldsByte(word, '\r') || HoldsByte(word, '\n') ||
         HoldsByte(word, kCtrlZ);
}

std::uint32_t TextLength(const char* text, std::uint32_t limit) {
  std::uint32_t length = 0;
  while (length + sizeof(std::uint64_t) <= limit) {
    std::uint64_t word = 0;
    std::memcpy(&word, text + length, sizeof word);
    if (HoldsByte(word, '\0')) break;
    length += sizeof word;
  }
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// Writes the escaped form of the longest prefix of text whose escaped form fits room bytes and
// which ends at a character boundary, then a NUL (not counted in room). Gives the bytes written.
std::uint32_t EscapeText(const char* text, std::uint32_t length, char* out, std::uint32_t room) {
  // Nearly every text fits and holds nothing to escape: one pass copies it, where measuring,
  // cutting and copying took three and a quarter of the worker's time.
  if (length <= room) {
    std::uint32_t copied = 0;
    while (copied + sizeof(std::uint64_t) <= length) {
      std::uint64_t word = 0;
      std::memcpy(&word, text + copied, sizeof word);
      if (HoldsByteToEscape(word)) break;
      std::memcpy(out + copied, &word, sizeof word);
      copied += sizeof word;
    }
    while (copied < length && text[copied] != '"' && !EndsLine(text[copied])) {
      out[copied] = text[copied];
      ++copied;
    }
    if (copied == length) {
      out[copied] = '\0';
      return copied;
    }
  }
  std::uint32_t fitting = 0;
  std::uint32_t escaped = 0;
  while (fitting < length) {
    std::uint32_t width = text[fitting] == '"' ? 2 : 1;
    if (escaped + width > room) break;
    escaped += width;
    ++fitting;
  }
  fitting = FittingLength(text, length, fitting);
  std::uint32_t written = 0;
  for (std::uint32_t index = 0; index < fitting; ++index) {
    char byte = text[index];
    if (byte == '"') out[written++] = '"';
    out[written++] = EndsLine(byte) ? ' ' : byte;
  }
  out[written] = '\0';
  return written;
}

// The time text the formatter gives, NUL-terminated in a buffer of kTimeTextBytes.
void FormatEntryTime(const std::uint64_t* time, char* buffer) {
  CountedString text = {kTimeTextLength, kTimeTextLength + 1, buffer};
  // A failed format leaves an empty time rather than whatever the buffer held.
  if (TimeFormatter == nullptr ||
      IsFailure(ITimeFormatter_FormatTime(TimeFormatter, time, &text))) {
    text.Length = 0;
  }
  // The formatter is trusted to keep within MaximumLength, but not past the buffer.
  buffer[text.Length <= kTimeTextLength ? text.Length : kTimeTextLength] = '\0';
}

// Quotes, commas and the line feed, as the two line formats have them.
constexpr char kFieldStart[] = "\"";
constexpr char kFieldSeparator[] = "\",\"";
constexpr char kLineEnd[] = "\"\n";

char* PutText(char* at, const char* text) {
  while (*text != '\0') *at++ = *text++;
  return at;
}

// The line is put together in one buffer and handed to the stream in one piece: the bytes of
// "\"%s\",\"%s\",\"%s\",\"%s\"[,\"%s\"]\n" without the cost of formatting them.
bool WriteEntryLine(const PendingEntry* entry) {
  char timeText[kTimeTextBytes];
  FormatEntryTime(&entry->Time, timeText);
  const char* type = EntryTypeNameForWriting(entry->Type);

  char line[kEscapedTimeBytes + kEscapedSourceBytes + kEscapedStatusBytes + kLineBufferBytes +
            kFiveFieldPunctuation + 1];
  char* at = PutText(line, kFieldStart);
  at += EscapeText(timeText, TextLength(timeText, kTimeTextLength), at, kEscapedTimeBytes - 1);
  at = PutText(at, kFieldSeparator);
  at += EscapeText(entry->Source, TextLength(entry->Source, kPendingSourceBytes - 1), at,
                   kEscapedSourceBytes - 1);
  at = PutText(at, kFieldSeparator);
  at = PutText(at, type);
  at = PutText(at, kFieldSeparator);
  at += EscapeText(entry->Status, TextLength(entry->Status, kPendingStatusBytes - 1), at,
                   kEscapedStatusBytes - 1);
  if (entry->Information.Length != 0) {
    // One large entry must not make the line unreadable and so hide every later line.
    const auto used = static_cast<std::uint32_t>(at - line) - 10;  // the texts without quotes
    const std::uint32_t room = kLongestLineText - kFiveFieldPunctuation - used;
    // EscapeText reads no further than one byte past its room, so a long information is
    // measured only that far.
    const std::uint32_t scanned =
        entry->Information.Length < room + 1 ? entry->Information.Length : room + 1;
    at = PutText(at, kFieldSeparator);
    at += EscapeText(entry->Information.Buffer, TextLength(entry->Information.Buffer, scanned), at,
                     room);
  }
  at = PutText(at, kLineEnd);
  const auto length = static_cast<std::size_t>(at - line);
  // Each line is in the file before the next work item runs, so a read sees every earlier line.
  return fwrite(line, 1, length, AppendStream) == length && fflush(AppendStream) == 0;
}

// Entries lost since the last line that could be written; the worker's alone.
std::uint32_t LinesLost;

// A full disk would otherwise lose entries without a word: the first loss of a run of them
// says so, and the first line written after them (or the stop) gives their count.
void NoteLineWritten(bool written) {
  if (!written) {
    if (LinesLost++ == 0) {
      OutputDebugStringA("ZELOG: cannot write to the log file; entries are being lost\n");
    }
    return;
  }
  ReportLinesLost();
}

}  // namespace

void ReportLinesLost() {
  if (LinesLost == 0) return;
  char text[kLostReportBytes];
  snprintf(text, sizeof(text), "ZELOG: %u entries could not be written to the log file\n",
           static_cast<unsigned>(LinesLost));
  OutputDebugStringA(text);
  LinesLost = 0;
}

void WritePendingEntry(void* data) {
  PendingEntry* entry = static_cast<PendingEntry*>(data);
  // A set left closed by a failed clear is opened again, so logging goes on.
  NoteLineWritten(EnsureAppendStream() && WriteEntryLine(entry));
  DiscardPendingEntry(entry);
}

void DiscardPendingEntry(void* data) { IHostServices_Free(HostServices, data); }

}  // namespace zelog
