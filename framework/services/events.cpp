#include "framework/services/events.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "framework/services/spin_wait.h"
#include "framework/services/timeouts.h"

namespace zelog {

// The signal is one atomic flag: setting an event nobody sleeps on, and a wait that finds it
// set or set within a short spin, cost no system call. Sleepers count themselves, so SetEvent
// wakes one only when there is one.
struct HostEventObject {
  std::atomic<bool> set{false};
  std::atomic<std::uint32_t> sleepers{0};
  // SetEvent calls still running: a waiter that wakes may destroy the event at once, and
  // DestroyHostEvent waits for them before the memory goes.
  std::atomic<std::uint32_t> signalling{0};
  // When a wait last took a signal, in steady-clock ticks; 0 before the first.
  std::atomic<std::int64_t> lastTaken{0};
  std::mutex guard;
  std::condition_variable signalled;
};

}  // namespace zelog

namespace zelto {
namespace {

using Clock = std::chrono::steady_clock;

// A worker fed at a steady rate is signalled every few milliseconds (by every 30th entry at
// 10,000 entries/s, every 3 ms): polling through the gap means the signal finds nobody asleep,
// so the caller's SetEvent is an atomic store instead of a system call that wakes a thread,
// which was the tail of every caller's latency. A waiter that goes without a signal for longer
// sleeps as before, so an idle worker costs nothing.
std::atomic<std::int64_t> poll_nanoseconds{std::chrono::nanoseconds(kDefaultEventPoll).count()};

// A poll spins first, then naps. Asked for 20 us, a nap takes about 70 us here (the kernel's
// timer slack is 50 us), and a signal waits that long for the waiter: nobody minds for entries,
// but a listing's requester waits for the worker's answer to every request, and a listing that
// napped as soon as the 4 us spin missed ran at 19,000-148,000 entries/s. Spinning 50 us
// first gave 142,000-168,000, as many as spinning the whole 5 ms (142,000-188,000; 200 us:
// 158,000-182,000), while the worker fed 10,000 entries/s used 0.13-0.17 CPUs (200 us:
// 0.19-0.21; the whole 5 ms: 1.0). zelto-bench --quick, two rounds, load average 9-13.
constexpr std::chrono::microseconds kPollSpin{50};
constexpr std::chrono::microseconds kPollNap{20};

// A satisfied wait resets the event: exactly one waiter takes each signal.
bool TryConsume(zelog::HostEventObject* event) {
  bool expected = true;
  return event->set.compare_exchange_strong(expected, false, std::memory_order_seq_cst,
                                            std::memory_order_relaxed);
}

zelog::StatusCode Taken(zelog::HostEventObject* event, Clock::time_point now) {
  event->lastTaken.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  return zelog::LOG_S_OK;
}

std::chrono::nanoseconds SpinBudget(const zelog::HostEventObject* event, Clock::time_point now) {
  const std::chrono::nanoseconds poll(poll_nanoseconds.load(std::memory_order_relaxed));
  const std::int64_t last = event->lastTaken.load(std::memory_order_relaxed);
  if (poll > kEventSpinBudget && last != 0 &&
      now - Clock::time_point(Clock::duration(last)) < poll) {
    return poll;
  }
  return kEventSpinBudget;
}

}  // namespace

void SetHostEventPoll(std::chrono::microseconds window) {
  window = std::clamp(window, std::chrono::microseconds::zero(), kLongestEventPoll);
  poll_nanoseconds.store(std::chrono::nanoseconds(window).count(), std::memory_order_relaxed);
}

std::chrono::microseconds HostEventPoll() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::nanoseconds(poll_nanoseconds.load(std::memory_order_relaxed)));
}

zelog::StatusCode CreateHostEvent(std::uint32_t /*flags*/, zelog::HostEvent* event) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *event = new (std::nothrow) zelog::HostEventObject;
  return *event == nullptr ? zelog::HOST_E_NO_MEMORY : zelog::LOG_S_OK;
}

void DestroyHostEvent(zelog::HostEvent event) {
  if (event == nullptr) return;
  while (event->signalling.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  delete event;
}

zelog::StatusCode SetHostEvent(zelog::HostEvent event) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  // Setting an event that is already set changes nothing: the signal waiting in it is taken by
  // the next wait, and the call that set it wakes any sleeper. A worker fed faster than it
  // drains is signalled on every post, so this spares each of them four atomic operations.
  if (event->set.load(std::memory_order_acquire)) return zelog::LOG_S_OK;
  event->signalling.fetch_add(1, std::memory_order_seq_cst);
  event->set.store(true, std::memory_order_seq_cst);
  // A sleeper counted itself before its last look, so either it sees the flag or it is counted
  // here and woken.
  if (event->sleepers.load(std::memory_order_seq_cst) != 0) {
    std::lock_guard guard(event->guard);
    event->signalled.notify_one();
  }
  event->signalling.fetch_sub(1, std::memory_order_release);
  return zelog::LOG_S_OK;
}

zelog::StatusCode ResetHostEvent(zelog::HostEvent event) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  event->set.store(false, std::memory_order_seq_cst);
  return zelog::LOG_S_OK;
}

zelog::StatusCode WaitHostEvent(zelog::HostEvent event, std::uint32_t timeout) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  if (TryConsume(event)) return Taken(event, Clock::now());
  if (timeout == 0) return zelog::HOST_E_TIMEOUT;
  const auto start = Clock::now();
  // A poll never outlasts the wait's own timeout.
  const auto budget =
      std::min<std::chrono::nanoseconds>(SpinBudget(event, start), HostDuration(timeout));
  const auto ready = [event] {
    return event->set.load(std::memory_order_relaxed) && TryConsume(event);
  };
  const auto spin = budget > kEventSpinBudget ? kPollSpin : kEventSpinBudget;
  if (SpinUntil(std::min<std::chrono::nanoseconds>(budget, spin), ready)) {
    return Taken(event, Clock::now());
  }
  // The rest of the poll naps between its looks: a waiter in a timed sleep is not counted as a
  // sleeper, so a signal still costs its setter only the store, while the waiter costs a few
  // microseconds per nap instead of a whole processor.
  const auto end = start + budget;
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    std::this_thread::sleep_for(std::min<Clock::duration>(kPollNap, end - now));
    if (ready()) return Taken(event, Clock::now());
  }
  const auto deadline = start + HostDuration(timeout);
  std::unique_lock guard(event->guard);
  event->sleepers.fetch_add(1, std::memory_order_seq_cst);
  bool consumed = TryConsume(event);
  while (!consumed) {
    if (timeout == kHostTimeoutInfinite) {
      event->signalled.wait(guard);
    } else if (event->signalled.wait_until(guard, deadline) == std::cv_status::timeout) {
      consumed = TryConsume(event);
      break;
    }
    consumed = TryConsume(event);
  }
  event->sleepers.fetch_sub(1, std::memory_order_relaxed);
  return consumed ? Taken(event, Clock::now()) : zelog::HOST_E_TIMEOUT;
}

}  // namespace zelto
