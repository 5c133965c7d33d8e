// A small HTTP/1.1 client for the listing and paged-read runs: the body taken piece by piece as
// it arrives (chunked or not) and never kept whole, so the client's own memory and time stay
// flat however long the answer is, and what is measured is the host, not the client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/loopback_socket.h"

namespace zelto::bench {

struct HttpAnswer {
  int Status = 0;  // 0 when no answer came
  std::uint64_t BodyBytes = 0;
  std::uint64_t Count = 0;  // occurrences of the counted text in the body
  bool Complete = false;    // the body ended as its framing says
  std::string Tail;         // the body's last kTailBytes bytes, where a page keeps its cursors
};

constexpr std::size_t kTailBytes = 4096;

// One connection that may carry many exchanges, one after another (HTTP keep-alive).
class StreamingConnection {
 public:
  explicit StreamingConnection(int port) : socket_(port) {}

  // Sends request and reads its whole answer, counting occurrences of counted in the body.
  // Bytes past the answer's framing stay for the next exchange.
  HttpAnswer Exchange(std::string_view request, std::string_view counted);

 private:
  testing::LoopbackSocket socket_;
  std::string buffer_;
};

// GET target from 127.0.0.1:port on a connection of its own, counting occurrences of counted
// in the body.
HttpAnswer HttpGet(int port, std::string_view target, std::string_view counted);

// The text of a POST of body to target on a connection kept for the next request.
std::string KeptAlivePostText(int port, std::string_view target, std::string_view body);

// POST body to target, counting occurrences of counted in the answer's body.
HttpAnswer HttpPost(int port, std::string_view target, std::string_view body,
                    std::string_view counted = "");

}  // namespace zelto::bench
