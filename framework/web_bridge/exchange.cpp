#include "framework/web_bridge/exchange.h"

namespace zelto {

bool Exchange::Park() {
  MutexLock guard(lock_);
  if (abandoned_ || gone_) return false;
  if (parked_) return true;
  parked_ = true;
  shared_->parked.fetch_add(1, std::memory_order_relaxed);
  MHD_suspend_connection(connection);
  return true;
}

void Exchange::Unpark() {
  MutexLock guard(lock_);
  if (!parked_ || gone_) return;
  parked_ = false;
  MHD_resume_connection(connection);
  shared_->parked.fetch_sub(1, std::memory_order_relaxed);
}

void Exchange::SetAnswer(Answer answer) {
  {
    MutexLock guard(lock_);
    if (gone_) return;
    answer_ = std::move(answer);
  }
  Unpark();
}

std::optional<Answer> Exchange::TakeAnswer() {
  MutexLock guard(lock_);
  return std::exchange(answer_, std::nullopt);
}

void Exchange::SetStream(std::shared_ptr<ResponseStream> stream) {
  bool gone = false;
  {
    MutexLock guard(lock_);
    gone = gone_;
    if (!gone) stream_ = stream;
  }
  if (gone) stream->Close();
}

bool Exchange::Defer(const DeferredWait& wait) {
  MutexLock guard(lock_);
  if (abandoned_ || gone_ || shared_->stopping.load(std::memory_order_acquire)) return false;
  deferred_ = wait;
  return true;
}

DeferredWait Exchange::DeferredFor() const {
  MutexLock guard(lock_);
  return deferred_;
}

void Exchange::Abandon() {
  std::shared_ptr<ResponseStream> stream;
  {
    MutexLock guard(lock_);
    abandoned_ = true;
    stream = stream_;
  }
  // Outside the lock, as in Gone: a handler still writing stops at once.
  if (stream != nullptr) stream->Close();
  Unpark();
}

void Exchange::Gone() {
  std::shared_ptr<ResponseStream> stream;
  {
    MutexLock guard(lock_);
    gone_ = true;
    answer_.reset();
    stream = std::move(stream_);
    if (parked_) {
      // Only a stopping library ends a parked connection, and only after waking it.
      parked_ = false;
      shared_->parked.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  // Outside the lock: a stream wakes its connection under its own lock, which comes first.
  if (stream != nullptr) stream->Close();
}

}  // namespace zelto
