// Where a handler's answer goes: its head once, before the first body piece or at the end, then
// the body piece by piece. One connection's stream (response_stream.h) or a copy in memory that
// many connections send (follower_groups.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/log_changes.h"

namespace zelto {

struct AnswerHead {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;
  // The handler said the answer depends on nothing but the query and the log (ShareAnswer):
  // it may serve alike requests too.
  bool shareable = false;
};

class AnswerSink {
 public:
  virtual void Begin(AnswerHead head) = 0;
  // False once nobody receives the answer any more; what follows is dropped.
  virtual bool Write(std::string_view piece) = 0;
  virtual void Finish() = 0;

 protected:
  ~AnswerSink() = default;
};

// What a handler asked for when it deferred its request (host/web_request_deferral.h).
struct DeferredWait {
  zelog::ILogChanges* changes = nullptr;
  std::uint32_t seen = 0;
  std::chrono::steady_clock::duration wait{};
  std::chrono::steady_clock::duration recheck{};
};

// Whether a request may be deferred, and where it goes when it is.
class DeferralOffer {
 public:
  // True when the request will be called again as DeferredWait says; false: answer now.
  virtual bool Defer(const DeferredWait& wait) = 0;

 protected:
  ~DeferralOffer() = default;
};

}  // namespace zelto
