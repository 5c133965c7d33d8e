// Thousands of followers of the current log, each a kept-alive connection that waits at the
// end (wait=60) and asks again from its answer's newer cursor, driven through epoll by a few
// threads, as a client's cost must stay small beside the host's: what a follower sees is the
// time until its answer is whole.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback_socket.h"

namespace zelto::bench {

// The status text of the posted entry number n, which the followers look for in their pages.
std::string FollowedStatus(int n);

class FollowerSwarm {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects followers connections to 127.0.0.1:port, taking turns among addresses source
  // addresses from 127.0.0.2 on, and sends each its first request, from cursor. entries:
  // the number of posted entries to note, 0 to entries - 1; threads: how many threads Run
  // serves them with, each its share. Exits with a message when a connection fails.
  FollowerSwarm(int port, int followers, int addresses, const std::string& cursor, int entries,
                int threads);
  ~FollowerSwarm();
  FollowerSwarm(const FollowerSwarm&) = delete;
  FollowerSwarm& operator=(const FollowerSwarm&) = delete;

  // Serves every connection, on its threads, until stop is set. Exits with a message on an
  // answer that is not a page.
  void Run(const std::atomic<bool>& stop);

  // (entry, follower) pairs noted so far; may be read while Run runs.
  std::uint64_t Delivered() const { return delivered_.load(std::memory_order_relaxed); }
  // When each follower's answer that held each entry was whole, [entry * followers +
  // follower], or a default time point when none did; read once Run has returned.
  const std::vector<Clock::time_point>& Reached() const { return reached_; }
  // Connections that ended and were made anew (each then asked again from its cursor).
  int Reconnects() const { return reconnects_.load(); }
  // Whole answers read, and the share of its run that the busiest of Run's threads was busy:
  // near 1, the client and not the host would set the pace.
  std::uint64_t Answers() const { return answers_.load(); }
  double Busy() const { return busy_; }

 private:
  struct Follower {
    std::unique_ptr<testing::LoopbackSocket> socket;
    std::uint32_t source = 0;
    std::string cursor;     // the from of the request it waits on
    std::string received;   // of the answer still coming
    std::string unsent;     // of the request, where the socket took less
    bool writable = false;  // epoll watches for room to send the rest
  };

  void Connect(int index);
  void Ask(int index);
  void Flush(int index);
  // Reads what came; true when the answer is whole and the next request is due.
  bool Read(int index);
  void Note(int index, const std::string& body, Clock::time_point now);
  // The epoll instance of the thread that serves follower index.
  int EpollOf(int index) const;
  // One thread's loop over its own followers; returns how busy it was.
  double Serve(int epoll, const std::atomic<bool>& stop);

  int port_;
  std::vector<int> epolls_;
  int entries_;
  std::vector<Follower> followers_;
  std::vector<Clock::time_point> reached_;
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<int> reconnects_{0};
  std::atomic<std::uint64_t> answers_{0};
  double busy_ = 0;
};

}  // namespace zelto::bench
