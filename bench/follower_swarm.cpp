#include "bench/follower_swarm.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "bench/bench_root.h"
#include "bench/paged_read.h"
#include "bench/process_cpu.h"
#include "tests/e2e/http_client.h"

namespace zelto::bench {
namespace {

constexpr const char* kStatusPrefix = "entry-";
constexpr std::uint32_t kFirstSource = 0x7F000002;  // 127.0.0.2

// Whether received holds a whole answer. Told cheaply, as an answer most often comes in a few
// pieces (head, chunk, last chunk) and the one thread reads them all: by Content-Length, or
// by the last chunk, since a JSON page never holds a raw CR LF.
bool Whole(const std::string& received) {
  const std::size_t headEnd = received.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  const std::string_view head(received.data(), headEnd);
  constexpr std::string_view kLength = "\r\ncontent-length:";
  const auto length = std::search(head.begin(), head.end(), kLength.begin(), kLength.end(),
                                  [](char a, char b) { return std::tolower(a) == b; });
  if (length == head.end()) return received.ends_with("\r\n0\r\n\r\n");
  const std::size_t bytes = std::strtoul(&*length + kLength.size(), nullptr, 10);
  return received.size() >= headEnd + 4 + bytes;
}

}  // namespace

std::string FollowedStatus(int n) { return kStatusPrefix + std::to_string(n); }

FollowerSwarm::FollowerSwarm(int port, int followers, int addresses, const std::string& cursor,
                             int entries, int threads)
    : port_(port),
      entries_(entries),
      followers_(static_cast<std::size_t>(followers)),
      reached_(static_cast<std::size_t>(followers) * static_cast<std::size_t>(entries)) {
  for (int thread = 0; thread < std::max(threads, 1); ++thread) {
    epolls_.push_back(::epoll_create1(EPOLL_CLOEXEC));
    if (epolls_.back() < 0) Fail("no epoll instance for the followers");
  }
  for (int index = 0; index < followers; ++index) {
    Follower& follower = followers_[static_cast<std::size_t>(index)];
    follower.source = kFirstSource + static_cast<std::uint32_t>(index % addresses);
    follower.cursor = cursor;
    Connect(index);
    Ask(index);
  }
}

FollowerSwarm::~FollowerSwarm() {
  for (const int epoll : epolls_) ::close(epoll);
}

int FollowerSwarm::EpollOf(int index) const {
  return epolls_[static_cast<std::size_t>(index) % epolls_.size()];
}

void FollowerSwarm::Connect(int index) {
  Follower& follower = followers_[static_cast<std::size_t>(index)];
  // A blocking connect, as loopback answers at once; what follows waits without blocking.
  follower.socket = std::make_unique<testing::LoopbackSocket>(port_, follower.source);
  const int socket = follower.socket->Descriptor();
  if (!follower.socket->Connected() ||
      ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK) != 0) {
    Fail("follower " + std::to_string(index) + " could not connect");
  }
  epoll_event watch{.events = EPOLLIN, .data = {.u32 = static_cast<std::uint32_t>(index)}};
  if (::epoll_ctl(EpollOf(index), EPOLL_CTL_ADD, socket, &watch) != 0) Fail("epoll_ctl failed");
  follower.received.clear();
  follower.unsent.clear();
  follower.writable = false;
}

void FollowerSwarm::Ask(int index) {
  Follower& follower = followers_[static_cast<std::size_t>(index)];
  follower.unsent = testing::KeptAliveGetText(
      port_, "/zelto-log?x=Enum&path=current&format=json&from=" + follower.cursor + "&wait=60");
  Flush(index);
}

void FollowerSwarm::Flush(int index) {
  Follower& follower = followers_[static_cast<std::size_t>(index)];
  const int socket = follower.socket->Descriptor();
  const ssize_t sent = ::send(socket, follower.unsent.data(), follower.unsent.size(), MSG_NOSIGNAL);
  if (sent > 0) {
    follower.unsent.erase(0, static_cast<std::size_t>(sent));
  } else if (sent < 0 && errno != EAGAIN) {
    follower.unsent.clear();  // the connection is gone: its read end tells, and it is made anew
  }
  // Room to send is watched only while a request is not yet all sent, or the loop would spin.
  const bool writable = !follower.unsent.empty();
  if (writable == follower.writable) return;
  follower.writable = writable;
  epoll_event watch{.events = static_cast<std::uint32_t>(writable ? EPOLLIN | EPOLLOUT : EPOLLIN),
                    .data = {.u32 = static_cast<std::uint32_t>(index)}};
  ::epoll_ctl(EpollOf(index), EPOLL_CTL_MOD, socket, &watch);
}

bool FollowerSwarm::Read(int index) {
  Follower& follower = followers_[static_cast<std::size_t>(index)];
  char piece[1 << 16];
  bool ended = false;
  while (true) {
    const ssize_t got = ::recv(follower.socket->Descriptor(), piece, sizeof piece, 0);
    if (got > 0) {
      follower.received.append(piece, static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) == sizeof piece) continue;
    } else if (got == 0 || errno != EAGAIN) {
      ended = true;
    }
    break;
  }
  const auto now = Clock::now();
  if (!Whole(follower.received)) {
    if (ended) {
      // Cut short: the same request again on a new connection loses nothing.
      ++reconnects_;
      Connect(index);
      Ask(index);
    }
    return false;
  }
  const testing::HttpResponse answer = testing::ParseHttpResponse(follower.received);
  if (!answer.well_framed || answer.status != 200) {
    Fail("a follower was answered " + std::to_string(answer.status) + ": " + answer.body);
  }
  Note(index, answer.body, now);
  ++answers_;
  follower.received.clear();
  if (ended || answer.Header("Connection") == "close") {
    ++reconnects_;
    Connect(index);
  }
  return true;
}

void FollowerSwarm::Note(int index, const std::string& body, Clock::time_point now) {
  // The page's own status and cursors follow its entries: the last of each is the page's.
  if (Between(body, "\"status\":\"", '"') != "0") Fail("a follower's page failed: " + body);
  const std::string mark = std::string("\"status\":\"") + kStatusPrefix;
  const std::size_t followers = followers_.size();
  for (std::size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + 1)) {
    const long n = std::strtol(body.c_str() + at + mark.size(), nullptr, 10);
    if (n < 0 || n >= entries_) continue;
    Clock::time_point& reached =
        reached_[static_cast<std::size_t>(n) * followers + static_cast<std::size_t>(index)];
    if (reached == Clock::time_point{}) {
      reached = now;
      delivered_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  Follower& follower = followers_[static_cast<std::size_t>(index)];
  follower.cursor = Between(body, kJsonPages.Newer, kJsonPages.Close);
  if (follower.cursor.empty()) Fail("a follower's page has no newer cursor: " + body);
}

void FollowerSwarm::Run(const std::atomic<bool>& stop) {
  std::vector<double> busy(epolls_.size());
  std::vector<std::thread> threads;
  for (std::size_t thread = 0; thread < epolls_.size(); ++thread) {
    threads.emplace_back([&, thread] { busy[thread] = Serve(epolls_[thread], stop); });
  }
  for (std::thread& thread : threads) thread.join();
  busy_ = *std::max_element(busy.begin(), busy.end());
}

double FollowerSwarm::Serve(int epoll, const std::atomic<bool>& stop) {
  const double cpuBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const auto started = Clock::now();
  std::vector<epoll_event> events(1024);
  std::vector<int> due;
  while (!stop.load()) {
    const int ready = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 20);
    // Every answer that came is read and timed before any next request is sent, so that the
    // sends do not stand in the later followers' times.
    for (int i = 0; i < ready; ++i) {
      const int index = static_cast<int>(events[static_cast<std::size_t>(i)].data.u32);
      const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
      if ((what & EPOLLOUT) != 0) Flush(index);
      if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0 && Read(index)) due.push_back(index);
    }
    for (const int index : due) Ask(index);
    due.clear();
  }
  return (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore) /
         std::chrono::duration<double>(Clock::now() - started).count();
}

}  // namespace zelto::bench
