// Requests whose handler deferred them until the log changes (host/web_request_deferral.h):
// each holds its socket and a few hundred bytes here, no thread and no module memory, so ten
// thousand followers cost what ten thousand idle connections cost.
//
// Parked requests with the same route and query form a group. A tick every kChangePoll reads
// each group's change count; a group whose count moved, or whose recheck time came, is answered
// by one handler call whose answer every member sends. Members whose wait is up get a last call
// of their own, which may not defer again; so do all of them when the server stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/mutex.h"
#include "framework/web_bridge/answer_sink.h"
#include "framework/web_bridge/exchange.h"
#include "framework/web_bridge/timer_thread.h"

namespace zelto {

class FollowerGroups {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kChangePoll{5};

  // The requests of a group that are due, and how they are to be called.
  struct DueGroup {
    const void* route = nullptr;
    std::optional<std::string> query;
    bool last_call = false;  // the handler may not defer them again
    std::vector<std::shared_ptr<Exchange>> members;
    std::vector<Clock::time_point> deadlines;  // of each member's wait
  };
  // Runs the handler once for a due group and ends by calling Answer or Repark: the bridge's,
  // which hands the call to a handler thread.
  using Caller = std::function<void(DueGroup)>;

  FollowerGroups(TimerThread* timer, Caller caller) : timer_(timer), caller_(std::move(caller)) {}
  ~FollowerGroups();

  // A request its handler deferred on its first call; wait says what it watches.
  void Park(std::shared_ptr<Exchange> exchange, const DeferredWait& wait);

  // After a group's call: the handler deferred them again, as wait says (their deadlines
  // stay); or it answered, and answer goes to every member.
  void Repark(DueGroup group, const DeferredWait& wait);
  static void Answer(const DueGroup& group, std::shared_ptr<const SharedAnswer> answer);

  // From now on every parked request is due for its last call, at once.
  void StopAll();

  std::size_t Parked();

 private:
  struct Key {
    const void* route;
    std::optional<std::string> query;
    bool operator<(const Key& other) const {
      return route != other.route ? route < other.route : query < other.query;
    }
  };
  struct Group {
    zelog::ILogChanges* changes = nullptr;
    std::uint32_t seen = 0;
    Clock::duration recheck{};
    Clock::time_point recheck_at;
    std::multimap<Clock::time_point, std::shared_ptr<Exchange>> members;  // by deadline
  };

  void AddLocked(const Key& key, const DeferredWait& wait,
                 std::vector<std::pair<Clock::time_point, std::shared_ptr<Exchange>>> members)
      REQUIRES(lock_);
  void ScheduleTickLocked() REQUIRES(lock_);
  void Tick();

  TimerThread* const timer_;
  const Caller caller_;
  Mutex lock_;
  std::map<Key, Group> groups_ GUARDED_BY(lock_);
  std::size_t parked_ GUARDED_BY(lock_) = 0;
  bool stopping_ GUARDED_BY(lock_) = false;
  TimerThread::Id tick_ GUARDED_BY(lock_) = 0;
};

}  // namespace zelto
