// A small HTTP/1.1 client for the listing runs: one request per connection, the body taken
// piece by piece as it arrives (chunked or not) and never kept, so the client's own memory
// stays flat however long the answer is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelto::bench {

struct HttpAnswer {
  int Status = 0;  // 0 when no answer came
  std::uint64_t BodyBytes = 0;
  std::uint64_t Count = 0;  // occurrences of the counted text in the body
  bool Complete = false;    // the body ended as its framing says
};

// GET target from 127.0.0.1:port, counting occurrences of counted in the body.
HttpAnswer HttpGet(int port, std::string_view target, std::string_view counted);

// POST body to target, counting occurrences of counted in the answer's body.
HttpAnswer HttpPost(int port, std::string_view target, std::string_view body,
                    std::string_view counted = "");

}  // namespace zelto::bench
