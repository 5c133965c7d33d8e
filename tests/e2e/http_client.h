// A small HTTP/1.x client over a plain loopback socket that keeps what the server sent as it
// was framed, so tests can check the framing as well as the content.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/loopback_socket.h"

namespace zelto::testing {

struct HttpResponse {
  int status = 0;
  std::string version;                                       // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;                                          // without the chunk framing
  bool chunked = false;
  std::size_t chunks = 0;         // data chunks, the last (empty) one not counted
  std::size_t largest_chunk = 0;  // bytes of the longest data chunk
  // The body ended as its framing says: the last chunk and the final CRLF with nothing after
  // them, or exactly Content-Length bytes, or (neither given) the end of the connection.
  bool well_framed = false;

  // The value of the first header of that name (compared without regard to case).
  std::optional<std::string> Header(std::string_view name) const;
  std::size_t HeaderCount(std::string_view name) const;
};

// Parses everything a server sent on one connection for one request.
HttpResponse ParseHttpResponse(std::string_view raw);

// A connection to 127.0.0.1:port, from the loopback address source (the system's choice when
// 0, see LoopbackSocket).
class HttpConnection {
 public:
  explicit HttpConnection(int port, std::uint32_t source = 0);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool Connected() const { return socket_.Connected(); }
  void Send(std::string_view bytes);
  // Sends nothing more, as a client that closes its side after a request does.
  void CloseSending() { socket_.CloseSending(); }
  // Reads until what has arrived contains text, or the connection ends, or timeout passes.
  // True when text arrived.
  bool ReadUntil(std::string_view text, std::chrono::milliseconds timeout);
  // Reads until the server closes the connection.
  void ReadToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  const std::string& Received() const { return received_; }

  // Sends one request and reads its response, which must end by its framing (chunks or
  // Content-Length), so that the connection can carry the next request; what arrives after it
  // is kept for the next exchange. nullopt when the connection ended or the time passed first.
  std::optional<HttpResponse> Exchange(
      std::string_view request, std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  LoopbackSocket socket_;
  std::string received_;
};

// One request with "Connection: close", answered and parsed. extra: whole header lines
// without CRLF ("Origin: http://x").
HttpResponse HttpGet(int port, std::string_view target, const std::vector<std::string>& extra = {},
                     std::string_view version = "HTTP/1.1");
HttpResponse HttpPost(int port, std::string_view target, std::string_view body,
                      const std::vector<std::string>& extra = {});
// A GET that leaves the connection open for the next request, for HttpConnection::Exchange.
std::string KeptAliveGetText(int port, std::string_view target);
// The raw request bytes for a GET, as HttpGet sends them.
std::string GetRequestText(int port, std::string_view target,
                           const std::vector<std::string>& extra = {},
                           std::string_view version = "HTTP/1.1");

}  // namespace zelto::testing
