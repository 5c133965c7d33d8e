#include "logstore/line_reader.h"

#include <cstring>

#include "common/entry_types.h"
#include "common/record_tags.h"
#include "host/module_references.h"
#include "logstore/code_page_text.h"
#include "logstore/file_catalog.h"
#include "logstore/file_set_internal.h"
#include "platform/platform.h"

namespace zelog {

namespace {

// One line in the line buffer: Text[End] stands for what ended it (its line feed, or the end of
// the file), and no scan passes it.
struct LineScan {
  char* Text;
  std::uint32_t End;
  std::uint32_t Position;
};

struct Field {
  const char* Text;       // NUL-terminated, doubled quotes made single
  std::uint32_t Length;   // of Text
  std::uint32_t Closing;  // where the field ended: its closing quote, or End
};

// Takes the field at Position up to the next lone double quote or the line's end, turns each
// doubled quote into one (older lines have none, and read as before), NUL-terminates it in
// place and moves on past the closing quote, the comma and the next opening quote. The bytes
// between quotes are found a run at a time, and move only after a doubled quote.
Field TakeField(LineScan& scan) {
  std::uint32_t read = scan.Position;
  std::uint32_t write = scan.Position;
  while (read < scan.End) {
    const void* quote = std::memchr(scan.Text + read, '"', scan.End - read);
    const std::uint32_t runEnd =
        quote != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(quote) - scan.Text)
                         : scan.End;
    if (write != read) std::memmove(scan.Text + write, scan.Text + read, runEnd - read);
    write += runEnd - read;
    read = runEnd;
    if (read + 1 < scan.End && scan.Text[read + 1] == '"') {
      scan.Text[write++] = '"';
      read += 2;
      continue;
    }
    break;
  }
  Field field = {scan.Text + scan.Position, write - scan.Position, read};
  scan.Text[write] = '\0';
  scan.Position = read + 3 < scan.End ? read + 3 : scan.End;
  return field;
}

void CopyField(char* destination, std::uint32_t destinationBytes, const Field& field) {
  CopyTextIntoField(destination, destinationBytes, field.Text, field.Length);
}

void CopyText(char* destination, std::uint32_t destinationBytes, const char* text) {
  CopyTextIntoField(destination, destinationBytes, text,
                    static_cast<std::uint32_t>(lstrlenA(text)));
}

void ParseLine(LineScan& scan, LogEntry* entry) {
  if (scan.End > 0 && scan.Text[0] == '"') scan.Position = 1;
  CopyField(entry->CreationTime, sizeof(entry->CreationTime), TakeField(scan));
  CopyField(entry->Source, sizeof(entry->Source), TakeField(scan));
  entry->Type = EntryTypeFromName(TakeField(scan).Text);
  Field status = TakeField(scan);
  CopyField(entry->Status, sizeof(entry->Status), status);
  if (status.Closing >= scan.End || status.Closing + 1 >= scan.End) {
    entry->Information[0] = '\0';
    return;
  }
  CopyField(entry->Information, sizeof(entry->Information), TakeField(scan));
}

// Reads the line at the request's cursor in stream into the request's own entry.
StatusCode ReadLineInto(ReadRequest* request, FILE* stream, char* line) {
  if (stream == nullptr) return LOG_E_FAILURE;
  const std::uint64_t start = request->Cursor;
  // A cursor that is not just past a line feed points into a file that was cleared and written
  // anew since the listing began: what it would read there is the tail of some other line.
  const std::uint64_t from = start > 0 ? start - 1 : 0;
  // Positions of 64 bits: a log file grows past 2 GiB, where long (and the old 32-bit cursor)
  // ends. A position the stream cannot reach is a failure, never a quiet end of the file.
  if (from > static_cast<std::uint64_t>(INT64_MAX)) return LOG_E_FAILURE;
  if (_fseeki64(stream, static_cast<std::int64_t>(from), SEEK_SET) != 0) return LOG_E_FAILURE;

  // One lock of the stream for the whole line rather than one for each character.
  _lock_file(stream);
  if (start > 0 && _getc_nolock(stream) != '\n') {
    _unlock_file(stream);
    return LOG_E_NO_MORE_ENTRIES;
  }
  std::uint32_t count = 0;
  bool atEnd = false;
  while (count < kLineBufferBytes) {
    // The int, not the byte, tells the end: a byte 0xFF is text in a Windows code page.
    const int character = _getc_nolock(stream);
    atEnd = character == EOF;
    line[count++] = atEnd ? '\n' : static_cast<char>(character);
    if (atEnd || character == '\n') break;
  }
  _unlock_file(stream);
  if (count == kLineBufferBytes) return LOG_E_FAILURE;
  if (count == 1 && atEnd) return LOG_E_NO_MORE_ENTRIES;
  // Text mode drops the CR before each line feed, so the line is one byte longer on disk.
  request->Cursor = start + count + 1;
  LineScan scan = {line, count - 1, 0};
  ParseLine(scan, &request->Parsed);
  return LOG_S_OK;
}

// Another file than the current one is read through a stream of its own, opened and closed
// around this one line: no stream on it outlives the request, so nothing keeps that file from
// being deleted or chosen anew by a later start.
StatusCode ReadLineFromFile(ReadRequest* request, char* line) {
  if (request->FileNumber == kCurrentLogFile) return ReadLineInto(request, ReadStream, line);
  FILE* stream = OpenLogFileForReading(request->FileNumber);
  if (stream == nullptr) return LOG_E_NOT_FOUND;
  StatusCode status = ReadLineInto(request, stream, line);
  fclose(stream);
  return status;
}

void CopyEntryOut(const LogEntry& parsed, LogEntry* entry) {
  entry->Type = parsed.Type;
  CopyText(entry->CreationTime, sizeof(entry->CreationTime), parsed.CreationTime);
  CopyText(entry->Source, sizeof(entry->Source), parsed.Source);
  CopyText(entry->Status, sizeof(entry->Status), parsed.Status);
  CopyText(entry->Information, sizeof(entry->Information), parsed.Information);
}

}  // namespace

void ParseLogLine(char* text, std::uint32_t length, LogEntry* entry) {
  LineScan scan = {text, length, 0};
  ParseLine(scan, entry);
}

void ReadLine(void* data) {
  ReadRequest* request = static_cast<ReadRequest*>(data);
  char* line = static_cast<char*>(IHostServices_Allocate(HostServices, kLineBufferBytes));
  StatusCode status = LOG_E_NO_MEMORY;
  if (line != nullptr) {
    status = ReadLineFromFile(request, line);
    IHostServices_Free(HostServices, line);
  }
  request->Header.Status = status;
  CompleteRequest(&request->Header);
  // Lets the requester go on before the worker takes its next item.
  IHostServices_Sleep(HostServices, 0, 0);
}

StatusCode ReadNextEntry(ReadCursor* cursor, LogEntry* entry) {
  return ReadNextEntryFrom(kCurrentLogFile, cursor, entry);
}

StatusCode ReadNextEntryFrom(std::uint32_t fileNumber, ReadCursor* cursor, LogEntry* entry) {
  RequestHeader* block = AllocateRequest(sizeof(ReadRequest), TAG_READ_REQUEST, LOG_E_FAILURE);
  if (block == nullptr) return LOG_E_NO_MEMORY;
  ReadRequest* request = reinterpret_cast<ReadRequest*>(block);
  request->Cursor = *cursor;
  request->Entry = entry;
  request->FileNumber = fileNumber;
  StatusCode status = RunRequest(block, ReadLine, kHostTimeoutRequest);
  // The entry is parsed into the request's own storage and copied out only after the worker
  // is done with it, so a read that outlives its wait writes into nothing the caller freed.
  if (!IsFailure(status)) {
    if (IsFailure(block->Status)) {
      status = block->Status;
    } else {
      *cursor = request->Cursor;
      CopyEntryOut(request->Parsed, entry);
    }
  }
  ReleaseRequest(block);
  return status;
}

}  // namespace zelog
