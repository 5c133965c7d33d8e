/*
 * Groups requests with equal route and query so that one handler call serves many. Two maps under
 * lock_ carry the state: groups_ holds requests parked on a change count, and deciding_ holds
 * calls in progress with the requests waiting on them. Arrive places a request in one of them or
 * sends it off to be called; Tick moves due groups from groups_ to caller_, and the call reports
 * back through Repark or Answer, then Decided. caller_, SetAnswer and Cancel run with lock_
 * released, because the code they reach may need it.
 */
#include "framework/web_bridge/follower_groups.h"

#include <poll.h>

#include <utility>

namespace zelto {

FollowerGroups::~FollowerGroups() {
  TimerThread::Id tick = 0;
  {
    MutexLock guard(lock_);
    tick = std::exchange(tick_, 0);
  }
  // Cancelled outside lock_, which a Tick already under way would need to finish.
  if (tick != 0) timer_->Cancel(tick);
  MutexLock guard(lock_);
  // Each group owns one reference on its change counter, taken in AddLocked.
  for (auto& [key, group] : groups_) group.changes->Vtbl->Release(group.changes);
}

FollowerGroups::Arrival FollowerGroups::Arrive(const std::shared_ptr<Exchange>& exchange) {
  const Key key = KeyOf(*exchange);
  // Ten thousand followers arrive at once after each entry, on every event thread: what can be
  // made before the lock (the member's node, the time) is made there.
  decltype(Group::members) node;
  node.emplace(Clock::now(), exchange);
  MutexLock guard(lock_);
  if (stopping_) return Arrival::kAlone;
  const auto group = groups_.find(key);
  if (group != groups_.end() &&
      zelog::ILogChanges_GetChangeCount(group->second.changes) == group->second.seen) {
    // Nothing changed since its handler deferred a request just like it. Deadlines come in
    // the order members arrive, nearly always, so the end is where it goes.
    auto member = node.extract(node.begin());
    // The node was keyed by its arrival time, as the wait is known only from the group. Arriving
    // at 12 s with a wait of 20 s, it is due at 32 s. Only an extracted node lets its key be
    // changed, and putting it back allocates nothing under the lock.
    member.key() += group->second.wait;
    group->second.members.insert(group->second.members.end(), std::move(member));
    ++parked_;
    return Arrival::kParked;
  }
  // The first request for a key makes the entry and is called; the entry stays until Decided
  // erases it, so those that follow find it.
  auto [deciding, made] = deciding_.try_emplace(key);
  if (made) {
    return Arrival::kDecides;
  }
  if (deciding->second.not_shared) return Arrival::kAlone;
  deciding->second.waiters.push_back(exchange);
  return Arrival::kWaits;
}

std::vector<std::shared_ptr<Exchange>> FollowerGroups::NotShared(const Key& key) {
  MutexLock guard(lock_);
  const auto deciding = deciding_.find(key);
  if (deciding == deciding_.end()) return {};
  deciding->second.not_shared = true;
  // The entry itself stays, emptied and marked, so that later requests go alone until Decided.
  return std::exchange(deciding->second.waiters, {});
}

bool FollowerGroups::Waited(const Key& key) {
  MutexLock guard(lock_);
  const auto deciding = deciding_.find(key);
  if (deciding == deciding_.end()) return false;
  // Test and mark share one lock: a request that came before is counted as a waiter, and one that
  // comes after is told kAlone. None can slip in between and wait for an answer nobody kept.
  if (deciding->second.waiters.empty()) deciding->second.not_shared = true;
  return !deciding->second.not_shared;
}

std::vector<std::shared_ptr<Exchange>> FollowerGroups::Decided(
    const Key& key, const DeferredWait* deferred, std::shared_ptr<const SharedAnswer> answer) {
  std::vector<std::shared_ptr<Exchange>> waiters;
  {
    MutexLock guard(lock_);
    const auto deciding = deciding_.find(key);
    if (deciding == deciding_.end()) return {};
    waiters = std::move(deciding->second.waiters);
    // Erased under the same lock that parks the waiters, so the next request finds either the
    // group or no call at all, and then decides itself.
    deciding_.erase(deciding);
    // Without waiters AddLocked is skipped, since it would make a group with no members.
    if (deferred != nullptr && !stopping_ && !waiters.empty()) {
      std::vector<std::pair<Clock::time_point, std::shared_ptr<Exchange>>> members;
      const Clock::time_point deadline = Clock::now() + deferred->wait;
      for (auto& waiter : waiters) members.emplace_back(deadline, std::move(waiter));
      AddLocked(key, *deferred, std::move(members));
      return {};
    }
  }
  if (answer == nullptr) return waiters;
  for (const auto& waiter : waiters) waiter->SetAnswer(answer);
  return {};
}

void FollowerGroups::Park(std::shared_ptr<Exchange> exchange, const DeferredWait& wait) {
  const Clock::time_point deadline = Clock::now() + wait.wait;
  // Built as a last call for the case that the stop has begun; otherwise only its route and query
  // are used, as the key.
  DueGroup group{exchange->route, exchange->target.query, true, {exchange}, {deadline}};
  {
    MutexLock guard(lock_);
    if (!stopping_) {
      AddLocked({group.route, group.query}, wait, {{deadline, std::move(exchange)}});
      return;
    }
  }
  caller_(std::move(group));
}

void FollowerGroups::Repark(DueGroup group, const DeferredWait& wait) {
  {
    MutexLock guard(lock_);
    if (!stopping_) {
      std::vector<std::pair<Clock::time_point, std::shared_ptr<Exchange>>> members;
      for (std::size_t i = 0; i < group.members.size(); ++i) {
        // The old deadline is kept: a follower due at 20 s that is called at 8 s and deferred
        // again is still due at 20 s. deadlines[i] belongs to members[i], so both lists must keep
        // the same order.
        members.emplace_back(group.deadlines[i], std::move(group.members[i]));
      }
      AddLocked({group.route, group.query}, wait, std::move(members));
      return;
    }
  }
  group.last_call = true;
  caller_(std::move(group));
}

void FollowerGroups::Answer(const DueGroup& group, std::shared_ptr<const SharedAnswer> answer) {
  for (const auto& member : group.members) member->SetAnswer(answer);
}

void FollowerGroups::AddLocked(
    const Key& key, const DeferredWait& wait,
    std::vector<std::pair<Clock::time_point, std::shared_ptr<Exchange>>> members) {
  const Clock::time_point now = Clock::now();
  auto [found, made] = groups_.try_emplace(key);
  Group& group = found->second;
  if (made) {
    // Held while the group waits, as the deferral's contract has it.
    group.changes = wait.changes;
    group.changes->Vtbl->AddRef(group.changes);
    group.seen = wait.seen;
    group.wait = wait.wait;
    group.recheck = wait.recheck;
    group.recheck_at = now + wait.recheck;
  } else if (group.seen != wait.seen || group.changes != wait.changes) {
    // Members that saw different counts share one call: the next tick makes it, and at worst
    // the group is called once for nothing.
    group.recheck_at = now;
  }
  parked_ += members.size();
  // Several members may have the same deadline, as the waiters parked by Decided do, hence a
  // multimap.
  for (auto& [deadline, exchange] : members) group.members.emplace(deadline, std::move(exchange));
  ScheduleTickLocked();
}

void FollowerGroups::ScheduleTickLocked() {
  // One tick at most is scheduled, and none while no group exists; AddLocked starts it again.
  if (tick_ != 0 || groups_.empty()) return;
  tick_ = timer_->Schedule(Clock::now() + kChangePoll, [this] { Tick(); });
}

std::vector<std::shared_ptr<Exchange>> FollowerGroups::TakeHungUpLocked() {
  // One poll for all of them: POLLRDHUP says the client shut its side even where TLS records
  // it sent are still unread.
  std::vector<pollfd> sockets;
  for (const auto& [key, group] : groups_) {
    for (const auto& [deadline, exchange] : group.members) {
      sockets.push_back({exchange->socket, POLLRDHUP, 0});
    }
  }
  std::vector<std::shared_ptr<Exchange>> hung_up;
  // A timeout of zero makes poll return at once, as lock_ is held here.
  if (sockets.empty() || ::poll(sockets.data(), sockets.size(), 0) <= 0) return hung_up;
  std::size_t index = 0;
  for (auto& [key, group] : groups_) {
    // This walk must match the order in which sockets was filled. The index moves on after an
    // erase too: with A, B and C parked and B gone, slot 1 removes B and slot 2 still tests C. A
    // group left empty is erased by Tick.
    for (auto member = group.members.begin(); member != group.members.end(); ++index) {
      if ((sockets[index].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0) {
        ++member;
        continue;
      }
      hung_up.push_back(std::move(member->second));
      member = group.members.erase(member);
    }
  }
  parked_ -= hung_up.size();
  return hung_up;
}

void FollowerGroups::Tick() {
  std::vector<DueGroup> due;
  std::vector<std::shared_ptr<Exchange>> hung_up;
  {
    MutexLock guard(lock_);
    // Cleared first, or ScheduleTickLocked below would take this tick for a pending one and the
    // polling would end.
    tick_ = 0;
    const Clock::time_point now = Clock::now();
    if (now >= next_sweep_) {
      next_sweep_ = now + kHangUpSweep;
      hung_up = TakeHungUpLocked();
    }
    // Groups that watch the same counter share one reading of it per tick.
    std::map<zelog::ILogChanges*, std::uint32_t> counts;
    for (auto at = groups_.begin(); at != groups_.end();) {
      const Key& key = at->first;
      Group& group = at->second;
      DueGroup last{key.route, key.query, true, {}, {}};
      // Members are sorted by deadline, so the loop ends at the first one not yet due.
      while (!group.members.empty() && (stopping_ || group.members.begin()->first <= now)) {
        last.deadlines.push_back(group.members.begin()->first);
        last.members.push_back(std::move(group.members.begin()->second));
        group.members.erase(group.members.begin());
      }
      parked_ -= last.members.size();
      if (!last.members.empty()) due.push_back(std::move(last));
      if (group.members.empty()) {
        group.changes->Vtbl->Release(group.changes);
        at = groups_.erase(at);
        continue;
      }
      auto [count, fresh] = counts.try_emplace(group.changes, 0);
      if (fresh) count->second = zelog::ILogChanges_GetChangeCount(group.changes);
      // A group deferred at count 7 stays while the count is 7 and recheck_at lies ahead; a count
      // of 8, or the recheck time, gets it called.
      if (count->second == group.seen && now < group.recheck_at) {
        ++at;
        continue;
      }
      deciding_.try_emplace(key);  // what comes meanwhile waits for the group's call
      DueGroup called{key.route, key.query, false, {}, {}};
      for (auto& [deadline, exchange] : group.members) {
        called.deadlines.push_back(deadline);
        called.members.push_back(std::move(exchange));
      }
      parked_ -= called.members.size();
      due.push_back(std::move(called));
      // Repark takes a new reference if the handler defers again. key and group refer into the
      // erased node, so nothing may use them after the erase.
      group.changes->Vtbl->Release(group.changes);
      at = groups_.erase(at);
    }
    ScheduleTickLocked();
  }
  for (DueGroup& group : due) caller_(std::move(group));
  // Nobody reads an answer any more: the connection ends.
  for (const auto& exchange : hung_up) exchange->SetAnswer(NoAnswer{});
}

void FollowerGroups::StopAll() {
  TimerThread::Id tick = 0;
  std::vector<std::shared_ptr<Exchange>> waiters;
  {
    MutexLock guard(lock_);
    stopping_ = true;
    tick = std::exchange(tick_, 0);
    // Who waits for a call gets a call of its own, which the stop answers at once.
    for (auto& [key, deciding] : deciding_) {
      for (auto& waiter : deciding.waiters) waiters.push_back(std::move(waiter));
      deciding.waiters.clear();
      deciding.not_shared = true;
    }
  }
  if (tick != 0) timer_->Cancel(tick);
  // Run by hand, as no further tick is awaited: with stopping_ set it empties every group into
  // last calls. Nothing refills groups_, since each caller of AddLocked tests stopping_ first.
  Tick();
  for (auto& waiter : waiters) {
    caller_({waiter->route, waiter->target.query, true, {waiter}, {Clock::now()}});
  }
}

std::size_t FollowerGroups::Parked() {
  MutexLock guard(lock_);
  return parked_;
}

}  // namespace zelto
