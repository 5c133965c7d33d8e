// Entries reported from outside the process, handed to the module's ILogSink one line at a
// time, from standard input and from POST /entries alike.
#pragma once

#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "host/log_sink.h"

namespace zelto {

class EntryIntake {
 public:
  // sink must outlive the intake; the intake adds no reference.
  explicit EntryIntake(zelog::ILogSink* sink) : sink_(sink) {}

  struct LineAnswer {
    std::string text;  // "0x00000000" (WriteEntry's status) or "error: line N: ..."
    bool malformed = false;
  };
  // Reports one line; number is its place in its batch, for the error text. nullopt for a
  // blank line, which reports nothing.
  std::optional<LineAnswer> ReportLine(std::string_view line, std::size_t number);

  struct BatchAnswer {
    std::string text;  // one answer per non-blank line, each ending in a line feed
    std::size_t lines = 0;
    std::size_t malformed = 0;
  };
  // Every line of body (separated by LF, CR LF too) in order.
  BatchAnswer ReportLines(std::string_view body);

  // Once Close returns, no WriteEntry is in progress and none starts; later lines are answered
  // with an error.
  void Close();

 private:
  zelog::ILogSink* sink_;
  std::shared_mutex gate_;
  bool closed_ = false;  // guarded by gate_
};

}  // namespace zelto
