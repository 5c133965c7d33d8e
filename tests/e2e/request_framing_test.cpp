// Bodies that end early or cannot be decoded, and requests that two parsers would frame
// differently, against the real zelto-host: refused, and nothing of them is logged.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

const std::string kEntry = "3\tbilling\tcard declined\tretry in 30 s\n";

std::string Hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

struct Framing {
  const char* name;
  std::string headers;  // after the request line and Host, each ending in CRLF
  std::string body;     // sent as it is; the client then closes its side
  int status;           // 0: no answer, the connection ends (nothing can tell the body's end)
  bool well_framed = true;
};

std::string ManyHeaders(int count) {
  std::string headers;
  for (int i = 0; i < count; ++i) headers += "X-Note-" + std::to_string(i) + ": n\r\n";
  return headers;
}

std::vector<Framing> Cases() {
  const std::string length = std::to_string(kEntry.size());
  const std::string sized = "Content-Length: " + length + "\r\n";
  const std::string chunk = Hex(kEntry.size()) + "\r\n" + kEntry + "\r\n";
  const std::string te = "Transfer-Encoding: chunked\r\n";
  const auto ext = [](const std::string& extension) {
    return Hex(kEntry.size()) + extension + "\r\n" + kEntry + "\r\n0\r\n\r\n";
  };
  return {
      // A body that ends before its end: the server cannot answer what it never got whole, and
      // ends the connection once it has been idle for its time-out.
      {"fewer bytes than announced",
       "Content-Length: " + std::to_string(kEntry.size() + 20) + "\r\n", kEntry, 0},
      {"chunk size 2^64 - 1", te, "ffffffffffffffff\r\n" + kEntry + "\r\n0\r\n\r\n", 0},
      {"a chunk cut short", te, Hex(kEntry.size() + 10) + "\r\n" + kEntry, 0},
      {"no last chunk", te, chunk, 0},
      {"chunk size zz", te, "zz\r\n" + kEntry + "\r\n0\r\n\r\n", 400},
      {"chunk size -1", te, "-1\r\n" + kEntry + "\r\n0\r\n\r\n", 400},
      {"two different Content-Length", sized + "Content-Length: 5\r\n", kEntry, 400},
      // The web library answers this one itself, with its head written twice.
      {"Content-Length not a number", "Content-Length: " + length + "x\r\n", kEntry, 400, false},
      {"Content-Length and Transfer-Encoding", "Content-Length: 5\r\n" + te, chunk + "0\r\n\r\n",
       400},
      {"two Host headers", "Host: evil.example\r\n" + sized, kEntry, 400},
      {"an unknown transfer coding", "Transfer-Encoding: gzip, chunked\r\n", chunk + "0\r\n\r\n",
       400},
      {"Transfer-Encoding: identity", "Transfer-Encoding: identity\r\n", kEntry, 400},
      {"two Transfer-Encoding headers", te + te, chunk + "0\r\n\r\n", 400},
      // Heads that another parser could read otherwise (RFC 9112 sections 5.1 and 5.2).
      {"a folded header line", "X-Note: a\r\n b\r\n" + sized, kEntry, 400},
      {"a folded line that hides Transfer-Encoding",
       "X-Note: a\r\n Transfer-Encoding: chunked\r\n" + sized, kEntry, 400},
      {"a space before a colon", "Transfer-Encoding : chunked\r\n" + sized, kEntry, 400},
      {"a tab before a colon", "Content-Length\t: " + length + "\r\n", kEntry, 400},
      {"a NUL in a value", std::string("X-Note: a\0b\r\n", 13) + sized, kEntry, 400},
      {"a NUL that starts a line", std::string("X-Note: a\r\n\0", 12) + sized, kEntry, 400},
      {"a bare CR in a value", "X-Note: a\rb\r\n" + sized, kEntry, 400},
      {"more header fields than allowed", ManyHeaders(101) + sized, kEntry, 431},
      {"a head longer than allowed", "X-Note: " + std::string(9000, 'n') + "\r\n" + sized, kEntry,
       431},
      // Chunk extensions are read past: the library skips what follows ';' on a chunk-size line.
      {"extension with a token value", te, ext(";a=b"), 200},
      {"extension with a quoted value", te, ext(";a=\"x; y\""), 200},
      {"several extensions", te, ext(";a;b=c ; d=\"e\""), 200},
      {"an extension on the last chunk only", te, chunk + "0;a=b\r\n\r\n", 200},
      {"whole chunks", te, chunk + "0\r\n\r\n", 200},
      {"the same Content-Length twice", sized + sized, kEntry, 200},
      {"many header fields, but not too many", ManyHeaders(90) + sized, kEntry, 200},
  };
}

TEST(RequestFraming, BrokenOrAmbiguousBodiesAreRefusedAndNothingOfThemIsLogged) {
  TemporaryDirectory state;
  // A short idle time-out, after which the bodies that never end are given up.
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(),
                    "--keep-alive-seconds", "1"});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  int accepted = 0;
  for (const Framing& c : Cases()) {
    SCOPED_TRACE(c.name);
    HttpConnection connection(host.Port());
    connection.Send("POST /entries HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.Port()) +
                    "\r\n" + c.headers + "\r\n" + c.body);
    connection.CloseSending();
    const auto sent = std::chrono::steady_clock::now();
    connection.ReadToEnd(std::chrono::seconds(10));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(9)) << "never ended";
    const HttpResponse response = ParseHttpResponse(connection.Received());
    EXPECT_EQ(response.status, c.status) << connection.Received();
    if (c.status != 0) {
      EXPECT_EQ(response.well_framed, c.well_framed) << connection.Received();
    }
    if (c.status == 200) ++accepted;
  }
  const XmlParse listing = ParseXml(HttpGet(host.Port(), "/zelto-log").body);
  ASSERT_TRUE(listing.WellFormed) << listing.Error;
  EXPECT_EQ(listing.Root.ChildrenNamed("z:entry").size(), static_cast<std::size_t>(accepted));
}

}  // namespace
}  // namespace zelto::testing
