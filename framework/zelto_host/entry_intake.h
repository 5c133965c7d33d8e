// Entries reported from outside the process, handed to the module's ILogSink one line at a
// time, from standard input and from POST /entries alike. An answer of 0x00000000 is given
// only once the entry is in the log file: the caller confirms through the write barrier
// before it sends the answers of what it reported.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/services/mutex.h"
#include "framework/zelto_host/entry_line.h"
#include "framework/zelto_host/unwritten_entries.h"
#include "framework/zelto_host/write_barrier.h"
#include "framework/zelto_host/write_losses.h"
#include "host/log_sink.h"

namespace zelto {

struct IntakeLimits {
  // Entries taken but not yet confirmed in the file, over standard input and every POST. With
  // a line of about 100 bytes the module holds some 320 bytes for each.
  std::size_t most_unwritten = 65536;
  // How long a POST waits for room among them before it is refused with 503.
  std::chrono::milliseconds post_wait{10000};
  // How long a POST waits for the log file to confirm its entries before it says it could not.
  std::chrono::milliseconds confirm_wait{30000};
  // Bit t set: the configuration switches entries of type t off (config_check.h), so the
  // module takes them and writes nothing. Their answers say so.
  std::uint32_t switched_off_types = 0;
};

class EntryIntake {
 public:
  // sink, barrier and losses must outlive the intake; the intake adds no reference.
  EntryIntake(zelog::ILogSink* sink, WriteBarrier* barrier, WriteLosses* losses,
              IntakeLimits limits = {})
      : sink_(sink),
        barrier_(barrier),
        losses_(losses),
        unwritten_(limits.most_unwritten),
        limits_(limits) {}

  struct LineAnswer {
    // WriteEntry's status ("0x00000000"), that status and kSwitchedOffNote for a type switched
    // off, or "error: line N: ...".
    std::string text;
    bool malformed = false;
    // WriteEntry took it: it is in the file once ConfirmWritten returns.
    bool taken = false;
    bool switched_off = false;  // taken, and by the configuration's choice never written
    bool refused = false;       // WriteEntry or the intake refused it: nothing was written
    bool resend_later = false;  // refused for memory, or at a stop: it may be sent again
  };
  static constexpr std::string_view kSwitchedOffNote = " switched off: not written";
  // Reports one line as the splitter gave it; number is its place in its input, for the
  // error text. nullopt for a blank line, which reports nothing.
  std::optional<LineAnswer> ReportLine(const SplitLine& line, std::size_t number);

  struct BatchAnswer {
    std::string text;  // one answer per non-blank line, each ending in a line feed
    std::size_t lines = 0;
    std::size_t malformed = 0;
    // Some entries were taken but the log file did not confirm them in time (they may still be
    // written); the text then says so on its last line.
    bool unconfirmed = false;
    // No room among the unwritten entries came within the wait: nothing was written, and the
    // text says so.
    bool busy = false;
    // A write to the log file failed while these entries were on their way (WriteLosses):
    // some or all of them may be missing from it. The text then holds only that.
    bool lost = false;
    // Lines taken whose type the configuration switches off, and lines refused (of which for
    // memory, or because zelto-host stops: worth sending again).
    std::size_t switched_off = 0;
    std::size_t refused = 0;
    std::size_t refused_for_now = 0;
  };
  // A body is all or nothing: when any line is malformed, nothing of it is written and the
  // text holds only the errors, one per malformed line. Otherwise every line is reported, in
  // order, and the answer comes once every entry taken is in the file. A body waits first for
  // room for its entries among the unwritten ones (IntakeLimits).
  BatchAnswer ReportLines(std::string_view body);

  // The bound that standard input also takes its places from, one per line.
  UnwrittenEntries& Unwritten() { return unwritten_; }

  // True once every entry taken by this thread so far is written and flushed; false when the
  // module did not confirm it by deadline.
  bool ConfirmWritten(std::chrono::steady_clock::time_point deadline) {
    return barrier_->WaitForEarlierEntries(deadline);
  }
  // A mark taken before entries are reported, and whether, once ConfirmWritten returned true
  // for them, some of them may not be in the file all the same (a write failed meanwhile).
  WriteLosses::Mark LossMark() { return losses_->Now(); }
  bool MayHaveLost(WriteLosses::Mark since) { return losses_->MayHaveLostSince(since); }

  // Once Close returns, no WriteEntry is in progress and none starts; later lines are answered
  // with an error.
  void Close();

 private:
  LineAnswer WriteEntry(const EntryLine& entry, std::size_t number);

  zelog::ILogSink* sink_;
  WriteBarrier* barrier_;
  WriteLosses* losses_;
  UnwrittenEntries unwritten_;
  const IntakeLimits limits_;
  SharedMutex gate_;
  bool closed_ GUARDED_BY(gate_) = false;
};

// nullopt when line holds an entry, which is then in *entry; otherwise the error answer,
// "error: line N: why".
std::optional<std::string> CheckEntryLine(const SplitLine& line, std::size_t number,
                                          EntryLine* entry);

}  // namespace zelto
