// Bodies that end early or cannot be decoded, and requests that two parsers would frame
// differently, against the real zelto-host: answered 400 and nothing of them is logged.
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
  int status;
};

std::vector<Framing> Cases() {
  const std::string length = std::to_string(kEntry.size());
  const std::string chunk = Hex(kEntry.size()) + "\r\n" + kEntry + "\r\n";
  const std::string te = "Transfer-Encoding: chunked\r\n";
  const auto ext = [](const std::string& extension) {
    return Hex(kEntry.size()) + extension + "\r\n" + kEntry + "\r\n0\r\n\r\n";
  };
  return {
      {"fewer bytes than announced",
       "Content-Length: " + std::to_string(kEntry.size() + 20) + "\r\n", kEntry, 400},
      {"chunk size zz", "Transfer-Encoding: chunked\r\n", "zz\r\n" + kEntry + "\r\n0\r\n\r\n", 400},
      {"chunk size -1", "Transfer-Encoding: chunked\r\n", "-1\r\n" + kEntry + "\r\n0\r\n\r\n", 400},
      {"chunk size 2^64 - 1", "Transfer-Encoding: chunked\r\n",
       "ffffffffffffffff\r\n" + kEntry + "\r\n0\r\n\r\n", 400},
      {"a chunk cut short", "Transfer-Encoding: chunked\r\n",
       Hex(kEntry.size() + 10) + "\r\n" + kEntry, 400},
      {"no last chunk", "Transfer-Encoding: chunked\r\n", chunk, 400},
      {"two different Content-Length", "Content-Length: " + length + "\r\nContent-Length: 5\r\n",
       kEntry, 400},
      {"Content-Length not a number", "Content-Length: " + length + "x\r\n", kEntry, 400},
      {"Content-Length and Transfer-Encoding",
       "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", chunk + "0\r\n\r\n", 400},
      {"two Host headers", "Host: evil.example\r\nContent-Length: " + length + "\r\n", kEntry, 400},
      {"an unknown transfer coding", "Transfer-Encoding: gzip, chunked\r\n", chunk + "0\r\n\r\n",
       400},
      {"Transfer-Encoding: identity", "Transfer-Encoding: identity\r\n", kEntry, 400},
      {"two Transfer-Encoding headers",
       "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunk + "0\r\n\r\n", 400},
      // Chunk extensions, legal or not: CivetWeb 1.15's decoder ends mg_read with -1 at the
      // first byte of a chunk-size line that is not a hex digit, before the bridge sees any of
      // the body, so each is refused whole rather than taken as empty or in part.
      {"extension with a token value", te, ext(";a=b"), 400},
      {"extension with a quoted value", te, ext(";a=\"x; y\""), 400},
      {"several extensions", te, ext(";a;b=c ; d=\"e\""), 400},
      {"an extension on the last chunk only", te, chunk + "0;a=b\r\n\r\n", 400},
      {"a bad extension: no name", te, ext(";=b"), 400},
      {"a bad extension: an unclosed quote", te, ext(";a=\"b"), 400},
      {"whole chunks", "Transfer-Encoding: chunked\r\n", chunk + "0\r\n\r\n", 200},
      {"the same Content-Length twice",
       "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n", kEntry, 200},
  };
}

TEST(RequestFraming, BrokenOrAmbiguousBodiesAreRefusedAndNothingOfThemIsLogged) {
  TemporaryDirectory state;
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string()});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  int accepted = 0;
  for (const Framing& c : Cases()) {
    SCOPED_TRACE(c.name);
    HttpConnection connection(host.Port());
    connection.Send("POST /entries HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.Port()) +
                    "\r\n" + c.headers + "\r\n" + c.body);
    connection.CloseSending();
    connection.ReadToEnd(std::chrono::seconds(10));
    const HttpResponse response = ParseHttpResponse(connection.Received());
    EXPECT_EQ(response.status, c.status) << connection.Received();
    EXPECT_TRUE(response.well_framed);
    if (c.status == 200) ++accepted;
  }
  const XmlParse listing = ParseXml(HttpGet(host.Port(), "/zelto-log").body);
  ASSERT_TRUE(listing.WellFormed) << listing.Error;
  EXPECT_EQ(listing.Root.ChildrenNamed("z:entry").size(), static_cast<std::size_t>(accepted));
}

}  // namespace
}  // namespace zelto::testing
