#include "framework/zelto_host/stdin_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/services/mutex.h"
#include "framework/zelto_host/entry_line.h"
#include "framework/zelto_host/host_messages.h"

namespace zelto {

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;
constexpr std::size_t kPlacesTakenAhead = 256;
constexpr std::chrono::seconds kConfirmRound{30};

// Answers that wait for their entries to be confirmed in the file. The reader goes on reading
// and reporting while the answerer waits for the barrier, so the module's worker always has
// the next entries at hand.
struct PendingAnswers {
  Mutex lock;
  CondVar changed;
  std::string text GUARDED_BY(lock);
  bool taken GUARDED_BY(lock) = false;  // an entry among them was taken
  // Taken before the first of their entries was reported, and for each answer line of text,
  // the number of its input line when it answers a taken entry, else 0.
  WriteLosses::Mark mark GUARDED_BY(lock);
  std::vector<std::size_t> taken_lines GUARDED_BY(lock);
  std::size_t places GUARDED_BY(lock) = 0;  // the places among the unwritten entries they hold
  bool ended GUARDED_BY(lock) = false;      // standard input has ended
};

// The answers of entries that may not have reached the file, each taken one said again as an
// error; the others (malformed lines, refused entries) as they were.
std::string MayBeLost(std::string_view text, const std::vector<std::size_t>& taken_lines) {
  std::string said;
  for (const std::size_t number : taken_lines) {
    const std::size_t end = text.find('\n');
    if (number == 0) {
      said.append(text.substr(0, end + 1));
    } else {
      said += "error: line " + std::to_string(number) +
              ": may not be in the log file: a write to it failed meanwhile\n";
    }
    text.remove_prefix(end + 1);
  }
  return said;
}

void WriteAnswers(PendingAnswers* pending, EntryIntake* intake, std::mutex* output) {
  for (;;) {
    std::string text;
    bool taken = false;
    bool ended = false;
    std::size_t places = 0;
    WriteLosses::Mark mark;
    std::vector<std::size_t> taken_lines;
    {
      MutexLock lock(pending->lock);
      while (pending->text.empty() && !pending->ended) pending->changed.Wait(pending->lock);
      text.swap(pending->text);
      taken = std::exchange(pending->taken, false);
      places = std::exchange(pending->places, 0);
      ended = pending->ended;
      mark = pending->mark;
      taken_lines.swap(pending->taken_lines);
    }
    // Nobody waits for an answer that says less than it should: keep trying.
    while (taken && !intake->ConfirmWritten(std::chrono::steady_clock::now() + kConfirmRound)) {
    }
    if (taken && intake->MayHaveLost(mark)) text = MayBeLost(text, taken_lines);
    intake->Unwritten().Give(places);
    if (!text.empty()) {
      std::lock_guard guard(*output);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
    if (ended) return;
  }
}

}  // namespace

void ReadStandardInput(EntryIntake* intake, std::mutex* output) {
  PendingAnswers pending;
  std::thread answerer(WriteAnswers, &pending, intake, output);
  EntryLineSplitter splitter;
  std::string buffer(kReadBytes, '\0');
  std::size_t number = 0;
  std::size_t malformed = 0;
  std::string answers;
  std::vector<std::size_t> taken_lines;   // as PendingAnswers has them
  std::optional<WriteLosses::Mark> mark;  // taken before the first of these answers' entries
  bool taken = false;
  std::size_t places = 0;
  const auto hand_over = [&](bool ended) {
    {
      MutexLock guard(pending.lock);
      // Answers the answerer has not taken yet keep the earlier mark.
      if (pending.text.empty() && mark) pending.mark = *mark;
      pending.text += answers;
      pending.taken_lines.insert(pending.taken_lines.end(), taken_lines.begin(), taken_lines.end());
      pending.taken = pending.taken || taken;
      pending.places += places;
      pending.ended = ended;
    }
    pending.changed.Signal();
    answers.clear();
    taken_lines.clear();
    mark.reset();
    taken = false;
    places = 0;
  };
  UnwrittenEntries& unwritten = intake->Unwritten();
  // Places taken ahead for the next lines, so that a line costs no lock of its own.
  std::size_t reserve = 0;
  const auto report = [&](const SplitLine& line) {
    if (reserve == 0) reserve = unwritten.TryTake(kPlacesTakenAhead);
    if (reserve == 0) {
      // Further input waits while the bound is reached; what was reported so far goes to the
      // answerer first, since only its confirmation frees places.
      hand_over(false);
      while ((reserve = unwritten.Take(
                  1, std::chrono::steady_clock::now() + std::chrono::hours(1))) == 0) {
      }
    }
    --reserve;
    if (!mark) mark = intake->LossMark();
    const auto answer = intake->ReportLine(line, ++number);
    if (answer && answer->taken) {
      ++places;
      taken = true;
    } else {
      ++reserve;
    }
    if (!answer) return;
    if (answer->malformed) ++malformed;
    taken_lines.push_back(answer->taken ? number : 0);
    answers += answer->text;
    answers += '\n';
  };
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
    while (const std::optional<SplitLine> line = splitter.Next(&bytes)) report(*line);
    if (!answers.empty()) hand_over(false);
  }
  if (const std::optional<SplitLine> line = splitter.Finish()) report(*line);
  hand_over(true);
  unwritten.Give(reserve);
  answerer.join();
  // A service's standard input is empty: that it ended says nothing an operator needs.
  Say(number == 0 ? Priority::kDebug : Priority::kNotice,
      "standard input ended after " + std::to_string(number) + " lines, " +
          std::to_string(malformed) + " malformed; still serving");
}

}  // namespace zelto
