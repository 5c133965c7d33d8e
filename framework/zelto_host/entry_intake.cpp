#include "framework/zelto_host/entry_intake.h"

#include <mutex>
#include <utility>
#include <vector>

#include "framework/services/status_text.h"
#include "framework/zelto_host/entry_line.h"
#include "host/status.h"

namespace zelto {

namespace {

// The module may copy from the texts but the type says it may write: hand it a copy, made in a
// buffer that each thread keeps for the next entry, every text followed by its NUL.
struct EntryTexts {
  zelog::CountedString source{};
  zelog::CountedString status{};
  zelog::CountedString information{};
};

EntryTexts CopyTexts(const EntryLine& entry) {
  thread_local std::string buffer;
  buffer.clear();
  const std::string_view texts[] = {entry.source, entry.status, entry.information.value_or("")};
  for (std::string_view text : texts) buffer.append(text).push_back('\0');
  EntryTexts copy;
  char* at = buffer.data();
  for (auto [text, counted] : {std::pair{texts[0], &copy.source}, std::pair{texts[1], &copy.status},
                               std::pair{texts[2], &copy.information}}) {
    counted->Length = static_cast<std::uint16_t>(text.size());
    counted->MaximumLength = static_cast<std::uint16_t>(text.size() + 1);
    counted->Buffer = at;
    at += text.size() + 1;
  }
  return copy;
}

std::string LineError(std::size_t number, std::string_view why) {
  return "error: line " + std::to_string(number) + ": " + std::string(why);
}

}  // namespace

std::optional<std::string> CheckEntryLine(const SplitLine& line, std::size_t number,
                                          EntryLine* entry) {
  if (line.too_long) return LineError(number, "too long");
  std::string error;
  if (!ParseEntryLine(line.text, entry, &error)) return LineError(number, error);
  return std::nullopt;
}

EntryIntake::LineAnswer EntryIntake::WriteEntry(const EntryLine& entry, std::size_t number) {
  EntryTexts texts = CopyTexts(entry);

  ReaderLock lock(gate_);
  if (closed_) {
    return LineAnswer{.text = LineError(number, "zelto-host is shutting down"),
                      .refused = true,
                      .resend_later = true};
  }
  const zelog::StatusCode written =
      sink_->Vtbl->WriteEntry(sink_, entry.type, &texts.source, &texts.status,
                              entry.information ? &texts.information : nullptr);
  LineAnswer answer{.text = StatusText(written)};
  if (zelog::IsFailure(written)) {
    answer.refused = true;
    answer.resend_later = written == zelog::LOG_E_NO_MEMORY;
  } else if (entry.type < 32 && (limits_.switched_off_types >> entry.type & 1) != 0) {
    // The module takes it and writes nothing, as the configuration says: 0x00000000 is
    // WriteEntry's status, and the note says what became of the entry.
    answer.switched_off = true;
    answer.text += kSwitchedOffNote;
  } else {
    answer.taken = true;
  }
  return answer;
}

std::optional<EntryIntake::LineAnswer> EntryIntake::ReportLine(const SplitLine& line,
                                                               std::size_t number) {
  if (!line.too_long && line.text.empty()) return std::nullopt;
  EntryLine entry;
  if (std::optional<std::string> error = CheckEntryLine(line, number, &entry)) {
    return LineAnswer{std::move(*error), true, false};
  }
  return WriteEntry(entry, number);
}

EntryIntake::BatchAnswer EntryIntake::ReportLines(std::string_view body) {
  struct Checked {
    std::size_t number;
    EntryLine entry;
  };
  BatchAnswer batch;
  std::vector<Checked> entries;
  std::size_t number = 0;
  EntryLineSplitter splitter;
  // The line a splitter hands out may live in its own storage only until its next call, and
  // only the last line of a body is ever carried: every other entry points into body.
  std::string last;
  const auto check = [&](const SplitLine& line, bool is_last) {
    ++number;
    if (!line.too_long && line.text.empty()) return;
    ++batch.lines;
    EntryLine entry;
    SplitLine kept = line;
    if (is_last) {
      last.assign(line.text);
      kept.text = last;
    }
    if (std::optional<std::string> error = CheckEntryLine(kept, number, &entry)) {
      ++batch.malformed;
      batch.text += *error;
      batch.text += '\n';
    } else if (batch.malformed == 0) {
      entries.push_back({number, entry});
    }
  };
  while (const std::optional<SplitLine> line = splitter.Next(&body)) check(*line, false);
  if (const std::optional<SplitLine> line = splitter.Finish()) check(*line, true);
  // One malformed line and nothing of the body is written: a client that sends it again once
  // corrected must not write its good lines twice.
  if (batch.malformed != 0) return batch;

  const std::size_t places =
      unwritten_.Take(entries.size(), std::chrono::steady_clock::now() + limits_.post_wait);
  if (places == 0 && !entries.empty()) {
    batch.busy = true;
    batch.text = "error: zelto-host holds " + std::to_string(unwritten_.Most()) +
                 " entries not yet written; nothing of this body was written, send it again "
                 "later\n";
    return batch;
  }
  const WriteLosses::Mark mark = LossMark();
  bool taken = false;
  for (const Checked& checked : entries) {
    const LineAnswer answer = WriteEntry(checked.entry, checked.number);
    taken = taken || answer.taken;
    batch.switched_off += answer.switched_off ? 1 : 0;
    batch.refused += answer.refused ? 1 : 0;
    batch.refused_for_now += answer.resend_later ? 1 : 0;
    batch.text += answer.text;
    batch.text += '\n';
  }
  if (taken && !ConfirmWritten(std::chrono::steady_clock::now() + limits_.confirm_wait)) {
    batch.unconfirmed = true;
    batch.text += "error: the log file did not confirm these entries within " +
                  std::to_string(limits_.confirm_wait.count()) + " ms; they may still be written\n";
  } else if (taken && MayHaveLost(mark)) {
    batch.lost = true;
    batch.text =
        "error: the log file could not be written while these entries were on their way (see "
        "zelto-host's standard error); some or all of them are not in it, and sending the body "
        "again may log some twice\n";
  }
  unwritten_.Give(places);
  return batch;
}

void EntryIntake::Close() {
  WriterLock lock(gate_);
  closed_ = true;
}

}  // namespace zelto
