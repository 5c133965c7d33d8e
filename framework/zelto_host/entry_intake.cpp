#include "framework/zelto_host/entry_intake.h"

#include <mutex>

#include "framework/services/status_text.h"
#include "framework/zelto_host/entry_line.h"
#include "host/status.h"

namespace zelto {

namespace {

// The module may copy from the text but the type says it may write: hand it a copy.
struct OwnedText {
  explicit OwnedText(std::string_view text) : bytes(text) {
    counted.Length = static_cast<std::uint16_t>(bytes.size());
    counted.MaximumLength = static_cast<std::uint16_t>(bytes.size() + 1);
    counted.Buffer = bytes.data();
  }
  std::string bytes;
  zelog::CountedString counted{};
};

}  // namespace

std::optional<EntryIntake::LineAnswer> EntryIntake::ReportLine(std::string_view line,
                                                              std::size_t number) {
  if (line.empty()) return std::nullopt;
  const auto failure = [number](std::string_view why, bool malformed) {
    return LineAnswer{"error: line " + std::to_string(number) + ": " + std::string(why), malformed};
  };
  EntryLine entry;
  std::string error;
  if (!ParseEntryLine(line, &entry, &error)) return failure(error, true);

  OwnedText source(entry.source);
  OwnedText status(entry.status);
  std::optional<OwnedText> information;
  if (entry.information) information.emplace(*entry.information);

  std::shared_lock lock(gate_);
  if (closed_) return failure("zelto-host is shutting down", false);
  const zelog::StatusCode written = sink_->Vtbl->WriteEntry(
      sink_, entry.type, &source.counted, &status.counted,
      information ? &information->counted : nullptr);
  return LineAnswer{StatusText(written), false, !zelog::IsFailure(written)};
}

EntryIntake::BatchAnswer EntryIntake::ReportLines(std::string_view body) {
  BatchAnswer batch;
  std::size_t number = 0;
  bool taken = false;
  EntryLineSplitter splitter;
  const auto report = [&](std::string_view line) {
    const std::optional<LineAnswer> answer = ReportLine(line, ++number);
    if (!answer) return;
    ++batch.lines;
    if (answer->malformed) ++batch.malformed;
    taken = taken || answer->taken;
    batch.text += answer->text;
    batch.text += '\n';
  };
  while (const std::optional<std::string_view> line = splitter.Next(&body)) report(*line);
  if (const std::optional<std::string_view> line = splitter.Finish()) report(*line);
  if (taken && !ConfirmWritten(std::chrono::steady_clock::now() + kConfirmTimeout)) {
    batch.unconfirmed = true;
    batch.text += "error: the log file did not confirm these entries within " +
                  std::to_string(kConfirmTimeout.count()) + " s; they may still be written\n";
  }
  return batch;
}

void EntryIntake::Close() {
  std::unique_lock lock(gate_);
  closed_ = true;
}

}  // namespace zelto
