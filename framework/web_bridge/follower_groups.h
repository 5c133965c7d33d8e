// Requests for a handler's page that are alike (the same route and the same query), so that one
// handler call answers them all: followers whose handler deferred them until the log changes
// (host/web_request_deferral.h), and requests that come while a call for their query is made.
// A parked follower holds its socket and a few hundred bytes here, no thread and no module
// memory, so ten thousand of them cost what ten thousand idle connections cost.
//
// Parked followers with the same key form a group. A tick every kChangePoll reads each group's
// change count, and every kHangUpSweep ends the waits of clients that hung up; a group whose count
// moved, or whose recheck time came, is answered by one handler call whose answer every member
// sends. Members whose wait is up get a last call of their own, which may not defer again; so do
// all of them when the server stops.
//
// A request that comes for a key joins its group at once, without a call, while the count the
// group was deferred at has not moved. One that comes while a call for its key is made waits
// for that call (Arrive): if the call's answer may be shared (the handler said so before its
// head), it gets that answer too; if the call defers, it joins the group; otherwise it is
// called on its own, as soon as the call's head shows that its answer is not to be shared.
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
  // How often the parked connections are looked at for clients that hung up: their waits end
  // then, rather than when their time is up.
  static constexpr std::chrono::seconds kHangUpSweep{1};

  struct Key {
    const void* route;
    std::optional<std::string> query;
    bool operator<(const Key& other) const {
      return route != other.route ? route < other.route : query < other.query;
    }
  };
  static Key KeyOf(const Exchange& exchange) { return {exchange.route, exchange.target.query}; }

  // The requests of a group that are due, and how they are to be called.
  struct DueGroup {
    const void* route = nullptr;
    std::optional<std::string> query;
    bool last_call = false;  // the handler may not defer them again
    std::vector<std::shared_ptr<Exchange>> members;
    std::vector<Clock::time_point> deadlines;  // of each member's wait
  };
  // Runs the handler once for a due group and ends by calling Repark or Answer, then Decided:
  // the bridge's, which hands the call to a handler thread.
  using Caller = std::function<void(DueGroup)>;

  FollowerGroups(TimerThread* timer, Caller caller) : timer_(timer), caller_(std::move(caller)) {}
  ~FollowerGroups();

  enum class Arrival {
    kParked,   // it joined its group: no call
    kWaits,    // a call for its key is made; it waits for that call's outcome
    kDecides,  // it is called, and the requests alike that come meanwhile wait for it
    kAlone,    // it is called on its own
  };
  Arrival Arrive(const std::shared_ptr<Exchange>& exchange);

  // The deciding call's head says its answer is not to be shared: the requests that waited for
  // it, which are now to be called on their own.
  std::vector<std::shared_ptr<Exchange>> NotShared(const Key& key);
  // The deciding call's head says its answer may be shared: whether any request waits for it.
  // When none does yet, later ones are called on their own, so that a call nobody waits for
  // (a reader's next page) never keeps a copy of its answer.
  bool Waited(const Key& key);

  // The call for key ended (any call: a decider's or a group's). deferred: it deferred as that
  // says, and the waiters join the group; else answer, the answer every waiter gets, or null
  // when it may not be shared. Returns the waiters that are to be called on their own.
  std::vector<std::shared_ptr<Exchange>> Decided(const Key& key, const DeferredWait* deferred,
                                                 std::shared_ptr<const SharedAnswer> answer);

  // A request its handler deferred on its first call; wait says what it watches.
  void Park(std::shared_ptr<Exchange> exchange, const DeferredWait& wait);

  // After a group's call: the handler deferred them again, as wait says (their deadlines
  // stay); or it answered, and answer goes to every member.
  void Repark(DueGroup group, const DeferredWait& wait);
  static void Answer(const DueGroup& group, std::shared_ptr<const SharedAnswer> answer);

  // From now on every parked request is due for its last call, at once, and none waits for
  // another's call.
  void StopAll();

  std::size_t Parked();

 private:
  struct Group {
    zelog::ILogChanges* changes = nullptr;
    std::uint32_t seen = 0;
    Clock::duration wait{};
    Clock::duration recheck{};
    Clock::time_point recheck_at;
    std::multimap<Clock::time_point, std::shared_ptr<Exchange>> members;  // by deadline
  };
  // A call in progress for a key, and who waits for it.
  struct Deciding {
    bool not_shared = false;  // its head said so: later requests are called on their own
    std::vector<std::shared_ptr<Exchange>> waiters;
  };

  void AddLocked(const Key& key, const DeferredWait& wait,
                 std::vector<std::pair<Clock::time_point, std::shared_ptr<Exchange>>> members)
      REQUIRES(lock_);
  void ScheduleTickLocked() REQUIRES(lock_);
  void Tick();
  // Takes out of every group the members whose client shut its side of the connection.
  std::vector<std::shared_ptr<Exchange>> TakeHungUpLocked() REQUIRES(lock_);

  TimerThread* const timer_;
  const Caller caller_;
  Mutex lock_;
  std::map<Key, Group> groups_ GUARDED_BY(lock_);
  std::map<Key, Deciding> deciding_ GUARDED_BY(lock_);
  std::size_t parked_ GUARDED_BY(lock_) = 0;
  bool stopping_ GUARDED_BY(lock_) = false;
  TimerThread::Id tick_ GUARDED_BY(lock_) = 0;
  Clock::time_point next_sweep_ GUARDED_BY(lock_){};
};

}  // namespace zelto
