#include "bench/http_get.h"

#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zelto::bench {
namespace {

// Counts a text across body pieces, where a match may straddle two of them, and keeps the
// body's tail; each piece is searched where it lies and never copied whole.
class BodyReader {
 public:
  BodyReader(std::string_view text, HttpAnswer* answer) : text_(text), answer_(answer) {}

  void Feed(std::string_view piece) {
    answer_->BodyBytes += piece.size();
    Count(piece);
    KeepTail(piece);
  }

 private:
  // Matches that start in the carried bytes end in this piece: the carry is shorter than
  // the text. The rest lie wholly in the piece.
  void Count(std::string_view piece) {
    if (text_.empty()) return;
    if (!carry_.empty()) {
      const std::string joined = carry_ + std::string(piece.substr(0, text_.size() - 1));
      for (std::size_t at = 0; at < carry_.size(); ++at) {
        answer_->Count += joined.compare(at, text_.size(), text_) == 0 ? 1 : 0;
      }
    }
    const char* at = piece.data();
    const char* end = piece.data() + piece.size();
    while (const void* found =
               memmem(at, static_cast<std::size_t>(end - at), text_.data(), text_.size())) {
      ++answer_->Count;
      at = static_cast<const char*>(found) + text_.size();
    }
    carry_ += piece.substr(piece.size() - std::min(piece.size(), text_.size() - 1));
    if (carry_.size() >= text_.size()) carry_.erase(0, carry_.size() - (text_.size() - 1));
  }

  void KeepTail(std::string_view piece) {
    std::string& tail = answer_->Tail;
    if (piece.size() >= kTailBytes) {
      tail.assign(piece.substr(piece.size() - kTailBytes));
      return;
    }
    tail.append(piece);
    if (tail.size() > 2 * kTailBytes) tail.erase(0, tail.size() - kTailBytes);
  }

  std::string_view text_;
  HttpAnswer* answer_;
  std::string carry_;  // the last bytes of the body so far, fewer than the text has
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

// fields: more header lines, each with its CRLF.
std::string PostText(int port, std::string_view target, std::string_view body,
                     std::string_view fields) {
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(fields) + "\r\n" + std::string(body);
}

void Finish(HttpAnswer* answer) {
  // The tail was allowed to grow to twice its size between trims.
  if (answer->Tail.size() > kTailBytes) answer->Tail.erase(0, answer->Tail.size() - kTailBytes);
}

}  // namespace

HttpAnswer StreamingConnection::Exchange(std::string_view request, std::string_view counted) {
  HttpAnswer answer;
  if (!socket_.Send(request)) return answer;
  std::size_t headEnd = std::string::npos;
  while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!socket_.Receive(&buffer_)) return answer;
  }
  const std::string head = buffer_.substr(0, headEnd);
  answer.Status = std::atoi(head.c_str() + head.find(' ') + 1);
  buffer_.erase(0, headEnd + 4);
  BodyReader body(counted, &answer);

  if (HeaderValue(head, "transfer-encoding").find("chunked") == std::string::npos) {
    const std::string length = HeaderValue(head, "content-length");
    const std::uint64_t expected =
        length.empty() ? UINT64_MAX : std::strtoull(length.c_str(), nullptr, 10);
    do {
      const auto take = static_cast<std::size_t>(
          std::min<std::uint64_t>(expected - answer.BodyBytes, buffer_.size()));
      body.Feed(std::string_view(buffer_).substr(0, take));
      buffer_.erase(0, take);
    } while (answer.BodyBytes < expected && socket_.Receive(&buffer_));
    answer.Complete = length.empty() || answer.BodyBytes == expected;
    Finish(&answer);
    return answer;
  }

  // Chunked: a hexadecimal size line, the data and a CRLF, until a chunk of size 0 and the
  // empty line after its trailers.
  enum class Due { Size, Data, DataEnd, Trailer } due = Due::Size;
  std::size_t at = 0;
  std::uint64_t left = 0;  // data bytes of the present chunk still to come
  while (true) {
    bool progressed = false;
    if (due == Due::Size || due == Due::Trailer) {
      const std::size_t lineEnd = buffer_.find("\r\n", at);
      if (lineEnd != std::string::npos) {
        const bool empty = lineEnd == at;
        if (due == Due::Trailer && empty) {
          buffer_.erase(0, lineEnd + 2);
          answer.Complete = true;
          Finish(&answer);
          return answer;
        }
        if (due == Due::Size) {
          left = std::strtoull(buffer_.c_str() + at, nullptr, 16);
          due = left == 0 ? Due::Trailer : Due::Data;
        }
        at = lineEnd + 2;
        progressed = true;
      }
    } else if (due == Due::Data) {
      const auto take =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size() - at));
      if (take != 0) {
        body.Feed(std::string_view(buffer_).substr(at, take));
        at += take;
        left -= take;
        if (left == 0) due = Due::DataEnd;
        progressed = true;
      }
    } else if (buffer_.size() - at >= 2) {
      at += 2;
      due = Due::Size;
      progressed = true;
    }
    if (!progressed) {
      buffer_.erase(0, at);
      at = 0;
      if (!socket_.Receive(&buffer_)) {
        Finish(&answer);
        return answer;
      }
    }
  }
}

HttpAnswer HttpGet(int port, std::string_view target, std::string_view counted) {
  StreamingConnection connection(port);
  return connection.Exchange("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 std::to_string(port) + "\r\nConnection: close\r\n\r\n",
                             counted);
}

std::string KeptAlivePostText(int port, std::string_view target, std::string_view body) {
  return PostText(port, target, body, "");
}

HttpAnswer HttpPost(int port, std::string_view target, std::string_view body,
                    std::string_view counted) {
  StreamingConnection connection(port);
  return connection.Exchange(PostText(port, target, body, "Connection: close\r\n"), counted);
}

}  // namespace zelto::bench
