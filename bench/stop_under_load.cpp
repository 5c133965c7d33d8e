/*
 * Stops a loaded host and checks its answers against its log. Followers wait at the end of a file
 * while poster threads send batches whose lines carry unique ids, each thread recording how its
 * batches were answered. The posters go on after SIGTERM until the process has exited; only then
 * are they joined, the followers' answers read and the log files searched for the ids. Comparing
 * the two shows entries answered as written but missing, and entries written though refused or
 * unanswered.
 */
#include "bench/stop_under_load.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bench/bench_root.h"
#include "bench/fresh_host.h"
#include "bench/http_get.h"
#include "bench/listing.h"
#include "bench/milliseconds.h"
#include "bench/paged_read.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/file_bytes.h"
#include "tests/support/open_files.h"

namespace zelto::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFollowers = 1000;
constexpr std::uint32_t kFollowerSource = 0x7F000002;  // 127.0.0.2: the posters have their own
constexpr int kPosters = 8;
constexpr std::uint32_t kLinesPerPost = 200;
constexpr auto kLoadBeforeStop = 2s;
constexpr double kStopGoalMs = 2000;
// Must appear in a 200 answer's body once for each line posted.
constexpr const char* kTaken = "0x00000000";

// The entry of line `line` of a poster's run carries "id-<poster>-<line>" as its status.
std::string Id(int poster, std::uint32_t line) {
  return "id-" + std::to_string(poster) + "-" + std::to_string(line);
}

// Taken is a 200 for all lines, Refused a 503, and Unanswered a connection that gave no response;
// the lines of the last two must not be in the log.
enum class Outcome { Taken, Refused, Unanswered };

// One POST: its lines are first .. first + kLinesPerPost - 1 of its poster's run.
struct Post {
  std::uint32_t first = 0;
  Outcome outcome = Outcome::Unanswered;
};

// Posts bodies on kept-alive connections until told to stop, a new connection whenever one
// ends, and keeps each POST's lines and how it was answered.
void PostUntilStopped(int port, int poster, const std::atomic<bool>& stop,
                      std::vector<Post>* posts) {
  std::uint32_t next = 0;
  auto connection = std::make_unique<testing::HttpConnection>(port);
  while (!stop.load()) {
    if (!connection->Connected()) {
      // Refused: the listener closed; nothing was sent, so nothing is kept.
      std::this_thread::sleep_for(1ms);
      connection = std::make_unique<testing::HttpConnection>(port);
      continue;
    }
    Post post{.first = next};
    std::string body;
    for (std::uint32_t line = 0; line < kLinesPerPost; ++line)
      body += "1\tbench-stop\t" + Id(poster, next + line) + "\n";
    next += kLinesPerPost;
    const std::optional<testing::HttpResponse> answer =
        connection->Exchange(KeptAlivePostText(port, "/entries", body));
    if (answer && answer->status == 200) {
      std::size_t taken = 0;
      for (std::size_t at = 0; (at = answer->body.find(kTaken, at)) != std::string::npos; ++at)
        ++taken;
      // A 200 that covers only some of the lines would leave the outcome of the others unknown, so
      // it ends the run.
      if (taken != kLinesPerPost) Fail("a POST was answered 200 with: " + answer->body);
      post.outcome = Outcome::Taken;
    } else if (answer && answer->status == 503) {
      post.outcome = Outcome::Refused;
    } else if (answer) {
      Fail("a POST was answered " + std::to_string(answer->status) + ": " + answer->body);
    }
    posts->push_back(post);
    // Only a taken POST on a connection that the host keeps open lets the next one reuse it.
    if (!answer || post.outcome != Outcome::Taken || answer->Header("Connection") == "close")
      connection = std::make_unique<testing::HttpConnection>(port);
  }
}

// Which lines of each poster's run are in the log files: the status field (the fourth of the
// quoted CSV fields) of each line.
std::vector<std::vector<bool>> LoggedLines(const std::filesystem::path& directory) {
  std::vector<std::vector<bool>> logged(kPosters);
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    if (!file.path().filename().string().starts_with("zeerror")) continue;
    const std::string bytes = testing::ReadFileBytes(file.path());
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\n', start);
      // A last line without its line feed is still examined.
      if (end == std::string::npos) end = bytes.size();
      std::size_t field = start;
      // Steps over three separators to the start of the fourth field. The search matches the
      // quotes as well as the comma, so a bare comma inside a field does not count. On a short
      // line it can run into a later one, which the check against end below rejects.
      for (int separator = 0; separator < 3 && field != std::string::npos; ++separator) {
        field = bytes.find("\",\"", field);
        if (field != std::string::npos) field += 3;
      }
      if (field != std::string::npos && field < end && bytes.compare(field, 3, "id-") == 0) {
        char* dash = nullptr;
        // For "id-3-417" this reads 3 and leaves dash at the second '-'; the number after it is
        // 417.
        const long poster = std::strtol(bytes.c_str() + field + 3, &dash, 10);
        const unsigned long line = std::strtoul(dash + 1, nullptr, 10);
        if (poster >= 0 && poster < kPosters) {
          std::vector<bool>& lines = logged[static_cast<std::size_t>(poster)];
          if (line >= lines.size()) lines.resize(line + 1);
          lines[line] = true;
        }
      }
      start = end + 1;
    }
  }
  return logged;
}

}  // namespace

std::vector<Target> MeasureStop() {
  // Each follower holds a socket open in this process until the end of the measurement.
  testing::RaiseOpenFileLimit();
  // The followers wait at the end of an earlier run's file, which nothing writes: the current
  // file's posted entries would answer them at once, and the stop would find none waiting.
  FreshHost host(HostProgram(), 1);
  const int port = host.Port();
  if (HttpPost(port, "/entries", "1\tbench-stop\tfirst\n", kTaken).Count != 1)
    Fail("the first entry was not taken");
  // The newer cursor of this page is where the followers start to wait.
  const std::string end =
      Between(HttpGet(port, "/zelto-log?x=Enum&path=zeerror1.log&format=json&max=1", "").Tail,
              kJsonPages.Newer, kJsonPages.Close);
  if (end.empty()) Fail("the earlier file's page has no newer cursor");
  std::vector<std::unique_ptr<testing::HttpConnection>> followers;
  for (int i = 0; i < kFollowers; ++i) {
    followers.push_back(std::make_unique<testing::HttpConnection>(port, kFollowerSource));
    followers.back()->Send(testing::GetRequestText(
        port, "/zelto-log?x=Enum&path=zeerror1.log&format=json&from=" + end + "&wait=60"));
  }

  std::atomic<bool> stop{false};
  // Each thread appends only to its own vector, and the vectors are read after the join, so they
  // need no lock. The outer vector must not be resized while the threads hold pointers into it.
  std::vector<std::vector<Post>> posts(kPosters);
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back(PostUntilStopped, port, poster, std::cref(stop),
                         &posts[static_cast<std::size_t>(poster)]);
  }
  std::this_thread::sleep_for(kLoadBeforeStop);
  const auto signalled = Clock::now();
  host.Process().Signal(SIGTERM);
  const std::optional<int> code = host.Process().Wait();
  const double stopMs = Milliseconds(Clock::now() - signalled);
  // Set only after the process has exited, so that the posters keep up their load, and try to
  // connect again, through the whole stop.
  stop = true;
  for (std::thread& poster : posters) poster.join();
  // An empty code, when Wait gave no exit code, also differs from 0 and fails here.
  if (code != 0) {
    Fail("zelto-host's stop ended with " + (code ? std::to_string(*code) : "no exit") + ": " +
         host.Process().ErrorOutput());
  }

  // Every Enum answer is 200, a failed page too: the page's own status says it is a page.
  int answered = 0;
  for (auto& follower : followers) {
    // The host has exited by now, so this can only yield what it sent before its end.
    follower->ReadToEnd(10s);
    const testing::HttpResponse answer = testing::ParseHttpResponse(follower->Received());
    answered += answer.status == 200 && Between(answer.body, "\"status\":\"", '"') == "0" ? 1 : 0;
  }
  if (answered != kFollowers) {
    Fail(std::to_string(kFollowers - answered) + " of " + std::to_string(kFollowers) +
         " followers got no page from the stop");
  }

  const std::vector<std::vector<bool>> logged = LoggedLines(host.LogDirectory());
  std::size_t taken = 0, refused = 0, unanswered = 0;
  std::uint64_t missing = 0, writtenAnyway = 0;
  for (int poster = 0; poster < kPosters; ++poster) {
    const std::vector<bool>& lines = logged[static_cast<std::size_t>(poster)];
    for (const Post& post : posts[static_cast<std::size_t>(poster)]) {
      std::uint32_t present = 0;
      // A line past the end of the poster's vector was never found in the log and counts as
      // absent.
      for (std::uint32_t line = post.first; line < post.first + kLinesPerPost; ++line)
        present += line < lines.size() && lines[line] ? 1 : 0;
      if (post.outcome == Outcome::Taken) {
        ++taken;
        // With 198 of a taken POST's 200 lines in the log, this adds 2.
        missing += kLinesPerPost - present;
      } else {
        (post.outcome == Outcome::Refused ? refused : unanswered) += 1;
        writtenAnyway += present;
      }
    }
  }
  std::printf(
      "\nstop under load: SIGTERM after %lld s of %d clients POSTing bodies of %u lines on\n"
      "kept-alive connections, %d followers waiting (wait=60)\n"
      "  the stop took %.1f ms until the process had exited (exit code 0)\n"
      "  posts taken %zu, refused (503) %zu, unanswered %zu; every follower answered 200 with a "
      "page\n"
      "  entries answered as written but missing: %llu; refused or unanswered but written: %llu\n",
      static_cast<long long>(kLoadBeforeStop.count()), kPosters, kLinesPerPost, kFollowers, stopMs,
      taken, refused, unanswered, static_cast<unsigned long long>(missing),
      static_cast<unsigned long long>(writtenAnyway));
  // Such an entry would be logged twice if its client sent it again, so one is enough to end the
  // run; missing entries are passed on as a target instead.
  if (writtenAnyway > 0) {
    Fail(std::to_string(writtenAnyway) +
         " entries that were refused or got no answer are in the log all the same");
  }
  return {
      {"stop_ms_1000_followers_8_posters", stopMs, kStopGoalMs, true},
      {"stop_answered_but_missing", static_cast<double>(missing), 1, true},
  };
}

}  // namespace zelto::bench
