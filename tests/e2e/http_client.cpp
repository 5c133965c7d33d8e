/*
 * Builds request text, sends it over a loopback socket and parses the raw bytes that come back.
 * WalkResponse does the parsing for both uses: ParseHttpResponse checks that one response fills
 * all the bytes given, while Exchange walks the received bytes again after each arrival until a
 * complete response stands at their front. HttpGet and HttpPost ask the server to close and read
 * to the end; Exchange relies on framing alone, so its connection can carry further requests.
 */
#include "tests/e2e/http_client.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zelto::testing {

namespace {

bool SameWord(std::string_view a, std::string_view b) {
  // The sizes are compared first because strncasecmp reads a.size() characters from both views,
  // which need not end in a zero byte.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Strips spaces and tabs only; the result still points into the caller's text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Takes one CRLF-ended line off the front of text; nullopt when there is no CRLF.
std::optional<std::string_view> TakeLine(std::string_view* text) {
  const std::size_t end = text->find("\r\n");
  // A lone line feed ends no line, and text is left as it was when no CRLF is found.
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text->substr(0, end);
  text->remove_prefix(end + 2);
  return line;
}

}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  // The first match wins, so a repeated header shows only through HeaderCount. A header with an
  // empty value gives an empty string, not nullopt.
  for (const auto& [key, value] : headers) {
    if (SameWord(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t HttpResponse::HeaderCount(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& header : headers) count += SameWord(header.first, name) ? 1 : 0;
  return count;
}

namespace {

// Walks the first response in raw: fills *response (its body only when response->body is to
// be kept) and returns the bytes its framing covers, or nullopt when raw ends before the
// framing does. A body framed by neither chunks nor Content-Length runs to the end of raw.
std::optional<std::size_t> WalkResponse(std::string_view raw, HttpResponse* response,
                                        bool keep_body) {
  // TakeLine shortens raw, so size - raw.size() is the number of bytes consumed so far at every
  // later point.
  const std::size_t size = raw.size();
  const auto status_line = TakeLine(&raw);
  if (!status_line) return std::nullopt;
  // "HTTP/1.1 200 OK" has its first space at 8: the version is the 8 characters before it, the
  // status the 3 after it. Without a space the whole line is the version and status stays 0.
  const std::size_t space = status_line->find(' ');
  response->version = std::string(status_line->substr(0, space));
  if (space != std::string_view::npos)
    response->status = std::atoi(std::string(status_line->substr(space + 1, 3)).c_str());
  while (true) {
    const auto line = TakeLine(&raw);
    if (!line) return std::nullopt;  // the headers never ended
    if (line->empty()) break;
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    response->headers.emplace_back(std::string(Trim(line->substr(0, colon))),
                                   std::string(Trim(line->substr(colon + 1))));
  }
  const auto encoding = response->Header("Transfer-Encoding");
  // The whole value must match: "Chunked" counts, "gzip, chunked" does not. Chunks are looked at
  // before Content-Length and win when both are present.
  response->chunked = encoding && SameWord(*encoding, "chunked");
  if (response->chunked) {
    while (true) {
      const auto size_line = TakeLine(&raw);
      if (!size_line || size_line->empty()) return std::nullopt;
      char* end = nullptr;
      const std::string digits(*size_line);
      // The size is hexadecimal, and parsing stops at the first other character: "1a;x" is 26. A
      // line that starts with no number is refused below.
      const unsigned long length = std::strtoul(digits.c_str(), &end, 16);
      if (end == digits.c_str()) return std::nullopt;
      if (length == 0) {
        // The empty line must follow the last chunk directly; trailer fields give nullopt.
        if (raw.substr(0, 2) != "\r\n") return std::nullopt;
        // The 2 is that final CRLF, still in raw. For "5\r\nhello\r\n0\r\n\r\n", 13 bytes of the
        // body part are consumed here and 15 are returned.
        return size - raw.size() + 2;
      }
      if (raw.size() < length + 2 || raw.substr(length, 2) != "\r\n") return std::nullopt;
      if (keep_body) response->body.append(raw.substr(0, length));
      ++response->chunks;
      response->largest_chunk = std::max<std::size_t>(response->largest_chunk, length);
      raw.remove_prefix(length + 2);
    }
  }
  if (const auto length = response->Header("Content-Length")) {
    const std::size_t expected = std::strtoul(length->c_str(), nullptr, 10);
    // Stored before the length check, so a body cut short can still be inspected.
    if (keep_body) response->body = std::string(raw.substr(0, expected));
    if (raw.size() < expected) return std::nullopt;
    return size - raw.size() + expected;
  }
  if (keep_body) response->body = std::string(raw);
  return size;
}

}  // namespace

HttpResponse ParseHttpResponse(std::string_view raw) {
  HttpResponse response;
  const std::optional<std::size_t> framed = WalkResponse(raw, &response, true);
  // False for nullopt and also when bytes follow the framed response.
  response.well_framed = framed == raw.size();
  return response;
}

HttpConnection::HttpConnection(int port, std::uint32_t source) : socket_(port, source) {}

HttpConnection::~HttpConnection() = default;

void HttpConnection::Send(std::string_view bytes) { socket_.Send(bytes); }

bool HttpConnection::ReadUntil(std::string_view text, std::chrono::milliseconds timeout) {
  // One deadline covers all the receives, so a server that trickles bytes cannot extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (received_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !socket_.Receive(&received_, left)) {
      return received_.find(text) != std::string::npos;
    }
  }
  return true;
}

void HttpConnection::ReadToEnd(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !socket_.Receive(&received_, left)) return;
  }
}

std::optional<HttpResponse> HttpConnection::Exchange(std::string_view request,
                                                     std::chrono::milliseconds timeout) {
  if (!socket_.Send(request)) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Only a response that ends by its framing can be told apart from the next one.
    HttpResponse walked;
    const std::optional<std::size_t> framed = WalkResponse(received_, &walked, false);
    if (framed && (walked.chunked || walked.Header("Content-Length"))) {
      HttpResponse response = ParseHttpResponse(std::string_view(received_).substr(0, *framed));
      // Bytes past this response are the start of the next one and must stay.
      received_.erase(0, *framed);
      return response;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !socket_.Receive(&received_, left)) return std::nullopt;
  }
}

std::string KeptAliveGetText(int port, std::string_view target) {
  // No Connection header is sent, since HTTP/1.1 keeps a connection open by default.
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\n\r\n";
}

std::string GetRequestText(int port, std::string_view target, const std::vector<std::string>& extra,
                           std::string_view version) {
  std::string request = "GET " + std::string(target) + " " + std::string(version) + "\r\n";
  // Without "Connection: close" the server could keep the connection open and ReadToEnd would wait
  // out its timeout.
  request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
  for (const auto& line : extra) request += line + "\r\n";
  return request + "\r\n";
}

HttpResponse HttpGet(int port, std::string_view target, const std::vector<std::string>& extra,
                     std::string_view version) {
  HttpConnection connection(port);
  connection.Send(GetRequestText(port, target, extra, version));
  connection.ReadToEnd();
  // If nothing arrived, the result has status 0 and well_framed false.
  return ParseHttpResponse(connection.Received());
}

HttpResponse HttpPost(int port, std::string_view target, std::string_view body,
                      const std::vector<std::string>& extra) {
  HttpConnection connection(port);
  std::string request = "POST " + std::string(target) + " HTTP/1.1\r\n";
  request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
  // The length counts bytes, not characters, and the body follows in a Send of its own after the
  // empty line.
  request += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& line : extra) request += line + "\r\n";
  request += "\r\n";
  connection.Send(request);
  connection.Send(body);
  connection.ReadToEnd();
  return ParseHttpResponse(connection.Received());
}

}  // namespace zelto::testing
