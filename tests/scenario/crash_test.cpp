// zelto-host killed with SIGKILL at random moments while entries stream in on its standard
// input, or through POST /entries from eight clients at once. After each kill the file holds
// whole lines of ours (only its very end may be a line the kill cut while the kernel copied
// it), every entry that was answered 0x00000000 is there, every entry that was in the file
// shortly before the kill is still there, the entries written are the first ones reported, in
// order, and the next start picks its file by the ten-file rule.
// ZELOG_CRASH_KILLS sets the number of kills (scripts/crash-test.sh runs 20), ZELOG_CRASH_SEED
// the random moments.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/platform_root.h"

namespace zelto::testing {
namespace {

namespace fs = std::filesystem;

fs::path LogFile(const fs::path& directory, int number) {
  return directory / ("zeerror" + std::to_string(number) + ".log");
}

// The first file that does not exist; else the first empty one; else the oldest, by the
// whole seconds that _stat gives, the first of equals.
int NextFile(const fs::path& directory) {
  for (int n = 1; n <= 10; ++n) {
    if (!fs::exists(LogFile(directory, n))) return n;
  }
  for (int n = 1; n <= 10; ++n) {
    if (fs::file_size(LogFile(directory, n)) == 0) return n;
  }
  const auto seconds = [&](int n) {
    return std::chrono::floor<std::chrono::seconds>(fs::last_write_time(LogFile(directory, n)));
  };
  int oldest = 1;
  for (int n = 2; n <= 10; ++n) {
    if (seconds(n) < seconds(oldest)) oldest = n;
  }
  return oldest;
}

int KillCount() {
  const char* kills = std::getenv("ZELOG_CRASH_KILLS");
  return kills != nullptr ? std::atoi(kills) : 3;
}

unsigned KillSeed() {
  const char* seed = std::getenv("ZELOG_CRASH_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::atoi(seed)) : std::random_device{}();
}

// Reports "entry-<run>-<n>" for n = 0, 1, ... in batches until the host stops answering.
class Feeder {
 public:
  Feeder(HostProcess& host, int run) : thread_([this, &host, run] { Feed(host, run); }) {}
  ~Feeder() { thread_.join(); }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  int Answered() const { return answered_; }
  bool Started() const { return answered_ > 0; }

 private:
  void Feed(HostProcess& host, int run) {
    constexpr int kBatch = 8;
    for (int next = 0;; next += kBatch) {
      std::string batch;
      for (int i = next; i < next + kBatch; ++i) {
        batch += std::to_string(i % 4) + "\tcrash\tentry-" + std::to_string(run) + "-" +
                 std::to_string(i) + "\n";
      }
      host.Write(batch);
      for (int i = 0; i < kBatch; ++i) {
        const std::optional<std::string> answer = host.ReadLine(std::chrono::seconds(10));
        if (!answer) return;
        if (*answer != "0x00000000") {
          ADD_FAILURE() << "answered " << *answer;
          return;
        }
        ++answered_;
      }
    }
  }
  std::atomic<int> answered_{0};
  std::thread thread_;
};

// The entry numbers of the file's lines, which must all be whole and ours; -1 at a bad line.
// tail: what follows the last line feed.
std::vector<int> LineNumbers(const std::string& bytes, int run, std::string* bad,
                             std::string* tail) {
  const std::string prefix = "\",\"crash\",\"";
  const std::string status = "\",\"entry-" + std::to_string(run) + "-";
  std::vector<int> numbers;
  std::size_t at = 0;
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = bytes.substr(at, end - at);
    const std::size_t source = line.find(prefix);
    const std::size_t number = line.find(status);
    if (line.front() != '"' || line.back() != '"' || source == std::string::npos ||
        number == std::string::npos) {
      *bad = line;
      numbers.push_back(-1);
      continue;
    }
    numbers.push_back(std::atoi(line.c_str() + number + status.size()));
  }
  *tail = bytes.substr(at);
  return numbers;
}

TEST(CrashDurability, EveryKillKeepsWhatWasWrittenInWholeLines) {
  ::signal(SIGPIPE, SIG_IGN);  // the feeder may write to a host that has just died
  const int kills = KillCount();
  const unsigned seed = KillSeed();
  std::mt19937 random(seed);
  std::printf("crash test: %d kills, seed %u\n", kills, seed);
  TemporaryDirectory state;
  const fs::path directory = state.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
  int mostLost = 0, totalWritten = 0, totalAnswered = 0, tornTails = 0;

  for (int run = 0; run < kills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    const int expected = fs::exists(directory) ? NextFile(directory) : 1;
    HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
    ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
    const fs::path file = LogFile(directory, expected);
    std::string before;
    int answered = 0;
    {
      Feeder feeder(host, run);
      // The moment is the point of the test: a random one while the load runs.
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 700)(random)));
      before = ReadFileBytes(file);
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
      host.Signal(SIGKILL);
      ASSERT_EQ(host.Wait(), 128 + SIGKILL);
      answered = feeder.Answered();
    }
    ASSERT_TRUE(fs::exists(file)) << "the start did not pick zeerror" << expected << ".log";
    for (int n = 1; n <= 10; ++n) {
      if (n != expected && fs::exists(LogFile(directory, n))) {
        EXPECT_LT(fs::last_write_time(LogFile(directory, n)), fs::last_write_time(file))
            << "zeerror" << n << ".log changed where zeerror" << expected << ".log was due";
      }
    }
    const std::string after = ReadFileBytes(file);
    EXPECT_EQ(after.compare(0, before.size(), before), 0)
        << "what was written before the kill changed";
    std::string bad, tail;
    const std::vector<int> numbers = LineNumbers(after, run, &bad, &tail);
    EXPECT_TRUE(bad.empty()) << bad;
    // A kill that lands while the kernel copies a line across a page boundary of the file cuts
    // that line there: only the last one, only as the start of a line of ours.
    if (!tail.empty()) {
      ++tornTails;
      EXPECT_TRUE(tail.front() == '"' && tail.find('\n') == std::string::npos) << tail;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      ASSERT_EQ(numbers[i], static_cast<int>(i)) << "entries written out of order or with a gap";
    }
    const int written = static_cast<int>(numbers.size());
    EXPECT_LE(LineNumbers(before, run, &bad, &tail).size(), numbers.size());
    EXPECT_GE(written, answered) << "entries answered 0x00000000 are missing from the file";
    mostLost = std::max(mostLost, answered - written);
    totalWritten += written;
    totalAnswered += answered;
  }
  std::printf(
      "crash test: %d entries answered, %d in the files, at most %d lost at one kill, "
      "%d files ending in a cut line\n",
      totalAnswered, totalWritten, mostLost, tornTails);
}

// Eight clients, each posting bodies of "entry-<run>-<client>-<n>" lines one after another
// until the host stops answering; counts the entries answered 0x00000000.
class PostingClients {
 public:
  static constexpr int kClients = 8;
  static constexpr int kBodyLines = 500;

  PostingClients(int port, int run) {
    for (int client = 0; client < kClients; ++client) {
      threads_.emplace_back([this, port, run, client] { Post(port, run, client); });
    }
  }
  ~PostingClients() {
    for (std::thread& thread : threads_) thread.join();
  }
  PostingClients(const PostingClients&) = delete;
  PostingClients& operator=(const PostingClients&) = delete;
  int Answered(int client) const { return answered_[client].load(); }

 private:
  void Post(int port, int run, int client) {
    std::string expected;
    for (int i = 0; i < kBodyLines; ++i) expected += "0x00000000\n";
    for (int next = 0;; next += kBodyLines) {
      std::string body;
      for (int i = next; i < next + kBodyLines; ++i) {
        body += std::to_string(i % 4) + "\tcrash\tentry-" + std::to_string(run) + "-" +
                std::to_string(client) + "-" + std::to_string(i) + "\n";
      }
      const HttpResponse response = HttpPost(port, "/entries", body);
      // A kill ends the connection before the answer: that body counts as not answered.
      if (response.status != 200 || response.body != expected) return;
      answered_[client] += kBodyLines;
    }
  }
  std::atomic<int> answered_[kClients] = {};
  std::vector<std::thread> threads_;
};

TEST(CrashDurability, NoEntryAnsweredThroughPostIsLostAtAKill) {
  const int kills = KillCount();
  const unsigned seed = KillSeed();
  std::mt19937 random(seed);
  std::printf("crash test through POST: %d kills, seed %u\n", kills, seed);
  TemporaryDirectory state;
  const fs::path directory = state.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
  long totalAnswered = 0, totalWritten = 0;
  for (int run = 0; run < kills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    const int expected = fs::exists(directory) ? NextFile(directory) : 1;
    HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
    ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
    std::vector<int> answered(PostingClients::kClients);
    {
      PostingClients clients(host.Port(), run);
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 900)(random)));
      host.Signal(SIGKILL);
      ASSERT_EQ(host.Wait(), 128 + SIGKILL);
      for (int client = 0; client < PostingClients::kClients; ++client) {
        answered[client] = clients.Answered(client);
      }
    }
    // Each client's entries are in the file in the order it sent them, from its first on.
    const std::string bytes = ReadFileBytes(LogFile(directory, expected));
    const std::string prefix = "\",\"entry-" + std::to_string(run) + "-";
    std::vector<int> written(PostingClients::kClients);
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = bytes.substr(at, end - at);
      const std::size_t found = line.find(prefix);
      ASSERT_NE(found, std::string::npos) << line;
      const char* text = line.c_str() + found + prefix.size();
      char* rest = nullptr;
      const long client = std::strtol(text, &rest, 10);
      ASSERT_TRUE(client >= 0 && client < PostingClients::kClients && *rest == '-') << line;
      ASSERT_EQ(std::atoi(rest + 1), written[client]) << "written out of order or with a gap";
      ++written[client];
    }
    for (int client = 0; client < PostingClients::kClients; ++client) {
      EXPECT_GE(written[client], answered[client])
          << "client " << client << ": entries answered 0x00000000 are missing from the file";
      totalAnswered += answered[client];
      totalWritten += written[client];
    }
  }
  std::printf("crash test through POST: %ld entries answered, %ld in the files\n", totalAnswered,
              totalWritten);
}

}  // namespace
}  // namespace zelto::testing
