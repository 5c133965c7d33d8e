/*
 * Passes body bytes from a writing handler to a reading connection through one buffer, waiting_,
 * whose part from sent_ on is still unsent. Read parks the connection when nothing is left; Write,
 * Finish or the timer's FlushDue wakes it through WakeLocked. All of them share lock_.
 */
#include "framework/web_bridge/response_stream.h"

#include <algorithm>
#include <cstring>

#include "framework/web_bridge/handler_pool.h"

namespace zelto {

ResponseStream::~ResponseStream() {
  TimerThread::Id flush = 0;
  {
    MutexLock guard(lock_);
    flush = flush_;
  }
  if (flush != 0) timer_->Cancel(flush);
}

bool ResponseStream::Write(std::string_view bytes) {
  MutexLock guard(lock_);
  if (closed_) return false;
  if (waiting_.size() - sent_ > kMostWaitingBytes) {
    HandlerPool::Parked parked;
    while (!closed_ && waiting_.size() - sent_ > kMostWaitingBytes / 2) taken_.Wait(lock_);
    if (closed_) return false;
  }
  // Dropping taken bytes only once they make up half the buffer keeps the bytes moved no more than
  // those dropped.
  if (sent_ > 0 && sent_ >= waiting_.size() / 2) {
    waiting_.erase(0, sent_);
    sent_ = 0;
  }
  waiting_.append(bytes);
  // A reader that is not parked finds these bytes at its next Read.
  if (!parked_) return true;
  if (waiting_.size() - sent_ >= kSendBytes) {
    WakeLocked();
  } else if (flush_ == 0) {
    // The weak pointer: a stream that ends first is not kept for its wake-up.
    std::weak_ptr<ResponseStream> self = weak_from_this();
    flush_ = timer_->Schedule(std::chrono::steady_clock::now() + kMostPieceDelay, [self] {
      if (const auto stream = self.lock()) stream->FlushDue();
    });
  }
  return true;
}

void ResponseStream::FlushDue() {
  MutexLock guard(lock_);
  flush_ = 0;
  if (parked_ && !closed_ && waiting_.size() > sent_) WakeLocked();
}

void ResponseStream::WakeLocked() {
  // Cleared before Unpark so that one Park gets one Unpark.
  parked_ = false;
  spot_->Unpark();
}

void ResponseStream::Finish() {
  MutexLock guard(lock_);
  finished_ = true;
  if (parked_ && !closed_) WakeLocked();
}

ssize_t ResponseStream::Read(char* buffer, std::size_t most) {
  MutexLock guard(lock_);
  if (closed_) return kBroken;
  const std::size_t count = std::min({most, kSendBytes, waiting_.size() - sent_});
  if (count > 0) {
    std::memcpy(buffer, waiting_.data() + sent_, count);
    sent_ += count;
    taken_.SignalAll();
    return static_cast<ssize_t>(count);
  }
  // Tested only when no bytes are left, so the tail goes out before the end is reported.
  if (finished_) return kEnded;
  // Park and parked_ change under the same lock as the emptiness check, so no Write can slip
  // between them and miss its wake-up.
  if (!spot_->Park()) return kBroken;
  parked_ = true;
  return kParked;
}

void ResponseStream::Close() {
  MutexLock guard(lock_);
  closed_ = true;
  // Keeps later calls from reaching the spot.
  parked_ = false;
  taken_.SignalAll();
}

}  // namespace zelto
