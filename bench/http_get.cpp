#include "bench/http_get.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/loopback_socket.h"

namespace zelto::bench {
namespace {

// Counts a text across body pieces: a match may straddle two of them.
class TextCounter {
 public:
  explicit TextCounter(std::string_view text) : text_(text) {}
  void Feed(std::string_view piece, HttpAnswer* answer) {
    answer->BodyBytes += piece.size();
    if (text_.empty()) return;
    window_.append(piece);
    for (std::size_t at = window_.find(text_); at != std::string::npos;
         at = window_.find(text_, at + text_.size())) {
      ++answer->Count;
    }
    const std::size_t keep = std::min(window_.size(), text_.size() - 1);
    window_.erase(0, window_.size() - keep);
  }

 private:
  std::string_view text_;
  std::string window_;
};

std::string HeaderValue(std::string_view head, std::string_view name) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const std::size_t at = lower.find("\r\n" + std::string(name) + ":");
  if (at == std::string::npos) return {};
  std::size_t begin = at + 3 + name.size();
  const std::size_t end = head.find("\r\n", begin);
  while (begin < end && head[begin] == ' ') ++begin;
  return std::string(head.substr(begin, end - begin));
}

HttpAnswer Exchange(int port, const std::string& request, std::string_view counted) {
  HttpAnswer answer;
  testing::LoopbackSocket connection(port);
  if (!connection.Send(request)) return answer;
  std::string buffer;
  std::size_t headEnd = std::string::npos;
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!connection.Receive(&buffer)) return answer;
  }
  const std::string head = buffer.substr(0, headEnd);
  answer.Status = std::atoi(head.c_str() + head.find(' ') + 1);
  buffer.erase(0, headEnd + 4);
  TextCounter counter(counted);

  if (HeaderValue(head, "transfer-encoding").find("chunked") == std::string::npos) {
    const std::string length = HeaderValue(head, "content-length");
    const std::uint64_t expected =
        length.empty() ? UINT64_MAX : std::strtoull(length.c_str(), nullptr, 10);
    do {
      counter.Feed(buffer, &answer);
      buffer.clear();
    } while (answer.BodyBytes < expected && connection.Receive(&buffer));
    answer.Complete = length.empty() || answer.BodyBytes == expected;
    return answer;
  }

  // Chunked: a hexadecimal size line, the data and a CRLF, until a chunk of size 0.
  enum class Due { Size, Data, DataEnd } due = Due::Size;
  std::size_t at = 0;
  std::uint64_t left = 0;  // data bytes of the present chunk still to come
  while (true) {
    bool progressed = false;
    if (due == Due::Size) {
      const std::size_t lineEnd = buffer.find("\r\n", at);
      if (lineEnd != std::string::npos) {
        left = std::strtoull(buffer.c_str() + at, nullptr, 16);
        at = lineEnd + 2;
        if (left == 0) {
          answer.Complete = true;
          return answer;
        }
        due = Due::Data;
        progressed = true;
      }
    } else if (due == Due::Data) {
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size() - at));
      if (take != 0) {
        counter.Feed(std::string_view(buffer).substr(at, take), &answer);
        at += take;
        left -= take;
        if (left == 0) due = Due::DataEnd;
        progressed = true;
      }
    } else if (buffer.size() - at >= 2) {
      at += 2;
      due = Due::Size;
      progressed = true;
    }
    if (!progressed) {
      buffer.erase(0, at);
      at = 0;
      if (!connection.Receive(&buffer)) return answer;
    }
  }
}

}  // namespace

HttpAnswer HttpGet(int port, std::string_view target, std::string_view counted) {
  return Exchange(port,
                  "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                      std::to_string(port) + "\r\nConnection: close\r\n\r\n",
                  counted);
}

HttpAnswer HttpPost(int port, std::string_view target, std::string_view body,
                    std::string_view counted) {
  return Exchange(
      port,
      "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
          "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + std::string(body),
      counted);
}

}  // namespace zelto::bench
