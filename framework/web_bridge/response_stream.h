// One answer's body between the handler thread that writes it and the web library's event
// thread that sends it. The library asks for bytes when the connection can take them; when
// none wait, its connection is parked (suspended) until some do, so a connection never costs a
// thread while it waits for the handler, and a handler never waits for the network unless a
// client stops reading.
//
// Small pieces written in quick succession go out together: a parked connection is woken when
// kSendBytes wait, when the answer ends, or kMostPieceDelay after the first waiting piece was
// written. A handler that writes much faster than its client reads waits once kMostWaitingBytes
// wait, parked in its pool (handler_pool.h), so that a client that stops reading holds no one
// else up.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "framework/services/mutex.h"
#include "framework/web_bridge/answer_sink.h"
#include "framework/web_bridge/timer_thread.h"

namespace zelto {

// The connection a stream's reader parks while nothing waits.
class ParkingSpot {
 public:
  // On the library's event thread, inside its callback that asked for bytes. False when the
  // connection may not be parked (the server stops): it is to end instead.
  virtual bool Park() = 0;
  // Any thread; only after Park.
  virtual void Unpark() = 0;

 protected:
  ~ParkingSpot() = default;
};

class ResponseStream : public std::enable_shared_from_this<ResponseStream> {
 public:
  static constexpr std::size_t kSendBytes = 16 * 1024;
  static constexpr std::size_t kMostWaitingBytes = 256 * 1024;
  static constexpr std::chrono::microseconds kMostPieceDelay{1000};

  // What Read answers besides a count of bytes.
  static constexpr ssize_t kParked = 0;
  static constexpr ssize_t kEnded = -1;   // the whole body is sent
  static constexpr ssize_t kBroken = -2;  // end the connection: the body was cut short

  ResponseStream(ParkingSpot* spot, TimerThread* timer) : spot_(spot), timer_(timer) {}
  ~ResponseStream();

  // The handler's side. False once the connection is gone.
  bool Write(std::string_view bytes);
  void Finish();

  // The library's side: up to most bytes into buffer, or what the constants above say.
  ssize_t Read(char* buffer, std::size_t most);
  // The connection ended (sent whole or not): writes fail from now on and a waiting writer
  // goes on. After it the spot is never used again.
  void Close();

 private:
  void WakeLocked() REQUIRES(lock_);
  void FlushDue();

  ParkingSpot* const spot_;
  TimerThread* const timer_;
  Mutex lock_;
  CondVar taken_;  // the reader took bytes, or the connection closed
  std::string waiting_ GUARDED_BY(lock_);
  std::size_t sent_ GUARDED_BY(lock_) = 0;  // bytes of waiting_ already taken
  bool finished_ GUARDED_BY(lock_) = false;
  bool closed_ GUARDED_BY(lock_) = false;
  bool parked_ GUARDED_BY(lock_) = false;
  TimerThread::Id flush_ GUARDED_BY(lock_) = 0;  // a wake-up scheduled, or 0
};

// A handler's answer streamed to one connection: the head goes to ready once, the body through
// the stream.
class StreamedAnswer final : public AnswerSink {
 public:
  using HeadReady = std::function<void(AnswerHead)>;
  StreamedAnswer(std::shared_ptr<ResponseStream> stream, HeadReady ready)
      : stream_(std::move(stream)), ready_(std::move(ready)) {}

  void Begin(AnswerHead head) override { ready_(std::move(head)); }
  bool Write(std::string_view piece) override { return stream_->Write(piece); }
  void Finish() override { stream_->Finish(); }

 private:
  std::shared_ptr<ResponseStream> stream_;
  HeadReady ready_;
};

}  // namespace zelto
