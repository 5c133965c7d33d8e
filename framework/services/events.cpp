#include "framework/services/events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "framework/services/timeouts.h"

namespace zelog {

struct HostEventObject {
  std::mutex guard;
  std::condition_variable signalled;
  bool set = false;  // guarded by guard
};

}  // namespace zelog

namespace zelto {

zelog::StatusCode CreateHostEvent(std::uint32_t /*flags*/, zelog::HostEvent* event) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *event = new (std::nothrow) zelog::HostEventObject;
  return *event == nullptr ? zelog::HOST_E_NO_MEMORY : zelog::LOG_S_OK;
}

void DestroyHostEvent(zelog::HostEvent event) { delete event; }

zelog::StatusCode SetHostEvent(zelog::HostEvent event) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  // Notified under the lock: a waiter that wakes may destroy the event at once, so nothing of
  // it may be touched after the lock is let go.
  std::lock_guard guard(event->guard);
  event->set = true;
  event->signalled.notify_one();
  return zelog::LOG_S_OK;
}

zelog::StatusCode ResetHostEvent(zelog::HostEvent event) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  std::lock_guard guard(event->guard);
  event->set = false;
  return zelog::LOG_S_OK;
}

zelog::StatusCode WaitHostEvent(zelog::HostEvent event, std::uint32_t timeout) {
  if (event == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  std::unique_lock guard(event->guard);
  const auto isSet = [event] { return event->set; };
  if (timeout == kHostTimeoutInfinite) {
    event->signalled.wait(guard, isSet);
  } else if (!event->signalled.wait_for(guard, HostDuration(timeout), isSet)) {
    return zelog::HOST_E_TIMEOUT;
  }
  event->set = false;
  return zelog::LOG_S_OK;
}

}  // namespace zelto
