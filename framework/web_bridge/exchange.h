// One request on one connection, from its request line to the end of its answer: what the web
// library's callbacks, the handler threads and the follower groups share of it.
//
// The library's event thread reads the request and sends the answer; the answer itself is made
// elsewhere (a handler thread, a follower group) and handed over with SetAnswer, which wakes the
// connection if it was parked for it. A parked connection is one the library does not look at
// (suspended): it costs its socket and this record, no thread.
#pragma once

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/services/mutex.h"
#include "framework/web_bridge/answer_sink.h"
#include "framework/web_bridge/request_target.h"
#include "framework/web_bridge/response_stream.h"

namespace zelto {

// A whole answer in memory: a refusal or what a host route gave.
struct FixedAnswer {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool close = false;  // end the connection after it
};

// One handler call's answer, sent to every connection of a follower group.
struct SharedAnswer {
  AnswerHead head;
  std::string body;
};

// A handler's answer as it is written.
struct StreamedHead {
  AnswerHead head;
  std::shared_ptr<ResponseStream> stream;
};

// A file under the static root.
struct FileAnswer {
  int descriptor = -1;  // owned: the response closes it
  std::uint64_t size = 0;
  std::string content_type;
};

// The connection is ended without an answer (the server stops under it).
struct NoAnswer {};

using Answer = std::variant<FixedAnswer, std::shared_ptr<const SharedAnswer>, StreamedHead,
                            FileAnswer, NoAnswer>;

class Exchange final : public ParkingSpot, public DeferralOffer {
 public:
  // What every exchange of one server shares: the connections parked at once, and whether the
  // server stops, for the server's stop.
  struct Shared {
    std::atomic<std::size_t> parked{0};
    std::atomic<bool> stopping{false};
  };

  Exchange(std::string raw_target, Shared* shared)
      : raw_target_(std::move(raw_target)), shared_(shared) {}

  const std::string& RawTarget() const { return raw_target_; }

  // Set by the library's thread in its first call for the request, before the request is
  // handed to any other thread, and never changed after.
  MHD_Connection* connection = nullptr;
  int socket = -1;      // the connection's, to see whether a parked client hung up
  std::string address;  // the client's, as text
  RequestTarget target;
  const void* route = nullptr;  // the server's route, when one takes the request
  bool takes_body = false;      // a POST route's: the body is read before the answer
  bool unread_body = false;     // a body is announced that nothing reads: answered unread
  bool http10 = false;

  // The library's thread only.
  bool started = false;
  bool working = false;  // the request was handed on to make its answer
  std::string body;
  bool body_too_long = false;
  std::chrono::steady_clock::time_point body_deadline;

  // ParkingSpot: Park on the library's thread inside one of its callbacks; false when the server
  // stops, and the connection is then to end instead.
  bool Park() override;
  void Unpark() override;

  // Any thread: the answer, which the library's thread takes on its next call; wakes the
  // connection when it is parked.
  void SetAnswer(Answer answer);
  std::optional<Answer> TakeAnswer();

  // The stream of a streamed answer, so that Gone can close it.
  void SetStream(std::shared_ptr<ResponseStream> stream);

  // DeferralOffer: notes what the handler asked for, for the follower groups; refused while the
  // server stops.
  bool Defer(const DeferredWait& wait) override;
  DeferredWait DeferredFor() const;

  // The server stops: later Parks fail, a parked connection is woken to end, and a streamed
  // answer's writer finds its stream closed.
  void Abandon();

  // The library is done with the connection (the answer was sent, or the client went): the
  // connection is never touched again.
  void Gone();

 private:
  const std::string raw_target_;
  Shared* const shared_;
  mutable Mutex lock_;
  bool parked_ GUARDED_BY(lock_) = false;
  bool abandoned_ GUARDED_BY(lock_) = false;
  bool gone_ GUARDED_BY(lock_) = false;
  std::optional<Answer> answer_ GUARDED_BY(lock_);
  std::shared_ptr<ResponseStream> stream_ GUARDED_BY(lock_);
  DeferredWait deferred_ GUARDED_BY(lock_);
};

}  // namespace zelto
