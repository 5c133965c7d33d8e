// A stop while followers wait and clients post over kept-alive connections: it ends at once,
// every follower gets its page, a POST is answered 200 only when every entry of it is in the
// file, and a POST that was not taken is told so (503 with Retry-After) or gets no answer at
// all, never one that says it was written.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/services/mutex.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/platform_root.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Twice the kPosters * kLinesPerPost = 400 entries that one round of posts carries is not the
// measure here: followers only wait, while the load comes from the 8 posters sending 50 entries at
// a time.
constexpr int kFollowers = 200;
constexpr int kPosters = 8;
constexpr int kLinesPerPost = 50;

// The status fields of the log's entries: each is "id-<poster>-<post>-<line>".
std::set<std::string> LoggedIds(const std::filesystem::path& state) {
  std::set<std::string> ids;
  const auto directory = state / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    const std::string bytes = ReadFileBytes(file.path());
    // The loop has no step of its own: each pass moves to the quote that closes the id. If no
    // quote follows, the rest of the file is taken as the id, and the next search, started at
    // npos, finds nothing and ends the loop.
    for (std::size_t at = 0; (at = bytes.find("id-", at)) != std::string::npos;) {
      const std::size_t end = bytes.find('"', at);
      ids.insert(bytes.substr(at, end - at));
      at = end;
    }
  }
  return ids;
}

// What one POST was answered: the ids it carried and how it ended.
struct Post {
  std::vector<std::string> ids;
  int status = 0;  // 0: no answer, the connection ended
  std::string body;
  bool retry_after = false;
  bool closes = false;
};

// Shared by the poster threads, which add, and the test's thread, which polls Taken() during the
// load and reads All() after joining them.
class Posts {
 public:
  void Add(Post post) {
    MutexLock guard(lock_);
    // Counts entries, not posts: one 200 adds 50. The ids must be counted before the move on the
    // next line empties them.
    if (post.status == 200) taken_ += post.ids.size();
    posts_.push_back(std::move(post));
  }
  std::size_t Taken() {
    MutexLock guard(lock_);
    return taken_;
  }
  std::vector<Post> All() {
    MutexLock guard(lock_);
    return posts_;
  }

 private:
  Mutex lock_;
  std::vector<Post> posts_ GUARDED_BY(lock_);
  std::size_t taken_ GUARDED_BY(lock_) = 0;
};

// Sends no Connection header, so under HTTP/1.1 the connection stays open for the next post unless
// the host closes it.
std::string PostText(int port, const std::string& body) {
  return "POST /entries HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The page summary of an XML Enum answer.
const XmlElement* PageSummary(const XmlParse& parse) {
  return parse.Root.ChildrenNamed("enum-log-reply").at(0)->ChildrenNamed("z:page").at(0);
}

TEST(StopUnderLoad, FollowersAreAnsweredAtOnceAndNoPostIsToldItWasWrittenWhenItWasNot) {
  // Both runs use this one directory, so the second host finds the log the first one left.
  TemporaryDirectory state;
  const std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                              state.Path().string()};
  // A first run leaves zeerror1.log behind, which nothing writes in the second: its followers
  // wait their whole minute unless the stop answers them.
  {
    HostProcess first(arguments);
    ASSERT_TRUE(first.WaitUntilListening()) << first.ErrorOutput();
    ASSERT_EQ(HttpPost(first.Port(), "/entries", "1\tstop-test\tfirst run\n").status, 200);
    first.Signal(SIGTERM);
    ASSERT_EQ(first.Wait(), 0) << first.ErrorOutput();
  }
  HostProcess host(arguments);
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  const int port = host.Port();
  const XmlParse old =
      ParseXml(HttpGet(port, "/zelto-log?x=Enum&path=zeerror1.log&format=xml").body);
  ASSERT_TRUE(old.WellFormed) << old.Error;
  // The cursor past the last entry of the old file. Asking from here leaves a follower nothing to
  // read, so its request has to wait.
  const std::string end = *PageSummary(old)->TextOf("z:newer");

  std::vector<std::unique_ptr<HttpConnection>> followers;
  for (int i = 0; i < kFollowers; ++i) {
    followers.push_back(std::make_unique<HttpConnection>(port));
    followers.back()->Send(
        GetRequestText(port, "/zelto-log?x=Enum&path=zeerror1.log&from=" + end + "&wait=60"));
  }

  Posts posts;
  std::atomic<bool> stopped{false};
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    // The poster number is captured by value because the loop changes it while the thread runs.
    // Everything else is by reference and outlives the threads, which are joined below.
    posters.emplace_back([&, poster] {
      auto connection = std::make_unique<HttpConnection>(port);
      // The number keeps rising across reconnections, so no id is used twice. The loop also ends
      // when a fresh connection cannot be made, as once the host has gone.
      for (int number = 0; !stopped.load() && connection->Connected(); ++number) {
        Post post;
        std::string body;
        for (int line = 0; line < kLinesPerPost; ++line) {
          post.ids.push_back("id-" + std::to_string(poster) + "-" + std::to_string(number) + "-" +
                             std::to_string(line));
          body += "1\tstop-test\t" + post.ids.back() + "\n";
        }
        // With no answer the post keeps status 0 and is still recorded, so its entries are checked
        // against the log too.
        const std::optional<HttpResponse> response = connection->Exchange(PostText(port, body));
        if (response) {
          post.status = response->status;
          post.body = response->body;
          post.retry_after = response->Header("Retry-After").has_value();
          post.closes = response->Header("Connection") == "close";
        }
        const bool go_on = response && !post.closes;
        posts.Add(std::move(post));
        if (!go_on) connection = std::make_unique<HttpConnection>(port);
      }
    });
  }

  // 20000 entries are 400 posts answered 200, about 50 from each poster. After 30 seconds the stop
  // is sent anyway, under whatever load was reached.
  const auto busy_by = Clock::now() + 30s;
  while (posts.Taken() < 20000 && Clock::now() < busy_by) std::this_thread::sleep_for(1ms);
  const auto stopping = Clock::now();
  host.Signal(SIGTERM);
  const std::optional<int> code = host.Wait();
  const auto stop_took = Clock::now() - stopping;
  // Set only after the host has ended, so that posts keep arriving throughout the stop.
  stopped = true;
  for (std::thread& poster : posters) poster.join();
  EXPECT_EQ(code, 0) << host.ErrorOutput();
  RecordProperty(
      "stop ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(stop_took).count()));
  // A stop that waited for the followers would take their minute.
  EXPECT_LT(stop_took, 20s);

  int empty_pages = 0;
  for (auto& follower : followers) {
    follower->ReadToEnd(10s);
    const HttpResponse response = ParseHttpResponse(follower->Received());
    ASSERT_EQ(response.status, 200) << follower->Received();
    const XmlParse page = ParseXml(response.body);
    ASSERT_TRUE(page.WellFormed) << page.Error;
    const XmlElement* answer = PageSummary(page);
    if (*answer->TextOf("z:count") == "0") {
      ++empty_pages;
      EXPECT_EQ(*answer->TextOf("z:newer"), end) << "an empty page keeps its cursor";
    }
  }
  // Nothing was added to the old file, so a page with entries in it would mean a follower had read
  // from the wrong place.
  EXPECT_EQ(empty_pages, kFollowers);

  // Read once the host has exited, when nothing more can be written by it.
  const std::set<std::string> logged = LoggedIds(state.Path());
  std::size_t taken = 0;
  std::size_t refused = 0;
  std::size_t unanswered = 0;
  for (const Post& post : posts.All()) {
    std::size_t present = 0;
    // The log's ids are a set, so each id adds 0 or 1 and a whole post comes to 50.
    for (const std::string& id : post.ids) present += logged.count(id);
    if (post.status == 200) {
      ++taken;
      EXPECT_EQ(present, post.ids.size()) << "answered 200, not all written";
      EXPECT_EQ(post.body.find("error"), std::string::npos) << post.body;
    } else if (post.status == 503) {
      ++refused;
      EXPECT_TRUE(post.retry_after && post.closes) << post.body;
      EXPECT_EQ(present, 0u) << "answered 503, written all the same";
    } else {
      // A status other than 200, 503 or 0, such as 500, fails here.
      EXPECT_EQ(post.status, 0) << post.body;
      ++unanswered;
      EXPECT_EQ(present, 0u) << "no answer, written all the same: a retry would write it twice";
    }
  }
  RecordProperty("posts taken", static_cast<int>(taken));
  RecordProperty("posts refused", static_cast<int>(refused));
  RecordProperty("posts unanswered", static_cast<int>(unanswered));
  // Without a taken post the check of 200 answers would have passed without running. Refused and
  // unanswered posts depend on timing, so they are recorded but not required.
  EXPECT_GT(taken, 0u);
}

}  // namespace
}  // namespace zelto::testing
