// The web bridge served over real HTTP, with a handler the test controls.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/services/process_host_services.h"
#include "framework/web_bridge/web_server.h"
#include "host/identifiers.h"
#include "host/web_request_deferral.h"
#include "tests/e2e/fake_web_handler.h"
#include "tests/e2e/http_client.h"
#include "tests/support/open_files.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;

// Drops the status that the request returns, so a refused header shows only by its absence from
// the response. A test that needs the status calls the Vtbl itself, as the one on late headers
// does.
void SetHeader(zelog::IWebRequest* request, const char* name, const char* value) {
  zelog::IHostServices* services = ProcessHostServices();
  request->Vtbl->SetHeader(request, name,
                           services->Vtbl->PrepareHeaderValue(services, value, value));
}

// For tests that run a server of their own outside the fixture; everything but the address keeps
// its default.
WebServerOptions ListeningOn(const std::string& listen) {
  WebServerOptions options;
  options.listen = listen;
  return options;
}

// A host route that answers 201 with what it was sent.
RouteAnswer Echo(std::string_view body) {
  // 201 differs from the 200 that the fake handlers set, so the status alone tells which of the
  // two answered.
  RouteAnswer answer;
  answer.status = 201;
  answer.body = "got " + std::string(body);
  return answer;
}

class WebBridgeTest : public ::testing::Test {
 protected:
  // Replaces whatever address the options hold. Port 0 lets the system pick a free port, so port_
  // is known only after this call, and requests or headers that contain it must be built later. An
  // ASSERT in here leaves only this method: the test goes on, with port_ possibly still 0. The
  // handler's body may be set before or after the start.
  void StartServer(WebServerOptions options = {}) {
    options.listen = "127.0.0.1:0";
    std::string error;
    ASSERT_TRUE(server_.Start(options, &error)) << error;
    ASSERT_TRUE(server_.AddWebHandler(handler_.Handler(), &error)) << error;
    port_ = server_.Port();
    ASSERT_NE(port_, 0);
  }

  // Declared before server_ and so destroyed after it: the server holds a reference to the handler
  // until it stops.
  FakeWebHandler handler_{u"/fake"};
  WebServer server_;
  int port_ = 0;
};

TEST_F(WebBridgeTest, StatusAndHeadersPrecedeAChunkedBodyThatEndsProperly) {
  handler_.SetBody([](zelog::IWebRequest* request, auto...) {
    SetHeader(request, "Cache-control", "no-cache");
    SetHeader(request, "Content-Type", "text/xml");
    SetHeader(request, "Transfer-Encoding", "chunked");  // the bridge frames; sent once
    request->Vtbl->SetStatus(request, 200);
    // The empty piece is the edge case here: a chunk of length zero marks the end of a chunked
    // body, so if it were sent as one, the client would stop after "<a>" and lose the rest.
    for (const char* piece : {"<a>", "", "text", "</a>\n"})
      request->Vtbl->WriteText(request, piece);
  });
  StartServer();
  const HttpResponse response = HttpGet(port_, "/fake");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.Header("Cache-control"), "no-cache");
  EXPECT_EQ(response.Header("Content-Type"), "text/xml");
  // The handler named the header too, and the bridge needs it for its own framing; the two must
  // come out as one.
  EXPECT_EQ(response.HeaderCount("Transfer-Encoding"), 1u);
  EXPECT_EQ(response.HeaderCount("Date"), 1u);
  EXPECT_TRUE(response.chunked);
  EXPECT_TRUE(response.well_framed);
  EXPECT_EQ(response.body, "<a>text</a>\n");
}

// Many small pieces written together share chunks of at most 16 KiB, not one chunk each, and
// a piece longer than that is split.
TEST_F(WebBridgeTest, PiecesWrittenTogetherShareChunksOfAtMostSixteenKibibytes) {
  const std::string piece(100, 'p');
  const std::string large(40 * 1024, 'L');
  handler_.SetBody([&](zelog::IWebRequest* request, auto...) {
    request->Vtbl->SetStatus(request, 200);
    for (int i = 0; i < 2000; ++i) request->Vtbl->WriteText(request, piece.c_str());
    request->Vtbl->WriteText(request, large.c_str());
  });
  StartServer();
  const HttpResponse response = HttpGet(port_, "/fake");
  EXPECT_TRUE(response.well_framed);
  ASSERT_EQ(response.body.size(), 2000 * piece.size() + large.size());
  // The long piece was written last, so finding it whole at the end shows that splitting it
  // neither lost nor reordered bytes.
  EXPECT_EQ(response.body.substr(response.body.size() - large.size()), large);
  EXPECT_LE(response.largest_chunk, 16u * 1024);
  // 240 KiB in chunks of 16 KiB is 15; more only where a piece's delay ran out first.
  EXPECT_GE(response.chunks, 15u);
  // The body has 200,000 + 40,960 = 240,960 bytes, which is 14.7 times 16,384 and gives the lower
  // bound of 15. One chunk per piece would be more than 2,000, so 200 leaves a slow machine ample
  // room and still catches that.
  EXPECT_LT(response.chunks, 200u) << "a chunk per piece";
}

// Every answer ends as its framing says, whatever the handler did or left undone.
TEST_F(WebBridgeTest, EveryResponseIsEndedWithTheStatusTheHandlerLeft) {
  struct Case {
    const char* name;
    FakeWebHandler::Body body;
    int status;
    std::string text;
  };
  // Without SetStatus the answer is a 500, even when the handler writes text: "x" still goes out,
  // under that status. Before the first piece a status can be replaced, so 500 followed by 200 is
  // sent as 200.
  const Case cases[] = {
      {"sets nothing", [](zelog::IWebRequest*, auto...) {}, 500, ""},
      {"status only", [](zelog::IWebRequest* r, auto...) { r->Vtbl->SetStatus(r, 400); }, 400, ""},
      {"status twice, last counts",
       [](zelog::IWebRequest* r, auto...) {
         r->Vtbl->SetStatus(r, 500);
         r->Vtbl->SetStatus(r, 200);
       },
       200, ""},
      {"body without a status", [](zelog::IWebRequest* r, auto...) { r->Vtbl->WriteText(r, "x"); },
       500, "x"},
  };
  StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body is replaced while the server runs; the fake handler stays registered, so the rows
    // need no restart.
    handler_.SetBody(c.body);
    const HttpResponse response = HttpGet(port_, "/fake");
    EXPECT_EQ(response.status, c.status);
    EXPECT_TRUE(response.well_framed);
    EXPECT_EQ(response.body, c.text);
  }
}

TEST_F(WebBridgeTest, StatusAndHeadersAfterTheFirstBodyPieceAreRefused) {
  zelog::StatusCode late_status = 0, late_header = 0;
  handler_.SetBody([&](zelog::IWebRequest* request, auto...) {
    request->Vtbl->SetStatus(request, 200);
    request->Vtbl->WriteText(request, "body");
    // The first WriteText has fixed the head, so both late calls must report failure and leave the
    // response alone: the client still sees 200 and no X-Late.
    late_status = request->Vtbl->SetStatus(request, 404);
    zelog::IHostServices* services = ProcessHostServices();
    late_header = request->Vtbl->SetHeader(request, "X-Late",
                                           services->Vtbl->PrepareHeaderValue(services, "1", "1"));
  });
  StartServer();
  const HttpResponse response = HttpGet(port_, "/fake");
  EXPECT_TRUE(zelog::IsFailure(late_status));
  EXPECT_TRUE(zelog::IsFailure(late_header));
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(response.Header("X-Late"));
  EXPECT_EQ(response.body, "body");
}

// The body is not collected: a piece is on the wire while the handler is still running.
TEST_F(WebBridgeTest, BodyPiecesGoOutAsTheyAreWritten) {
  std::mutex lock;
  std::condition_variable changed;
  bool release = false;
  handler_.SetBody([&](zelog::IWebRequest* request, auto...) {
    request->Vtbl->SetStatus(request, 200);
    request->Vtbl->WriteText(request, "first-piece");
    std::unique_lock guard(lock);
    // The handler waits up to 30 seconds but the client reads for at most 20. If the first piece
    // is held back, the client therefore gives up before the handler goes on by itself, and the
    // test fails instead of passing late.
    changed.wait_for(guard, 30s, [&] { return release; });
    request->Vtbl->WriteText(request, "second-piece");
  });
  StartServer();
  HttpConnection connection(port_);
  connection.Send(GetRequestText(port_, "/fake"));
  const bool first_arrived = connection.ReadUntil("first-piece", 20s);
  {
    // Released before first_arrived is asserted: a failing ASSERT returns at once, and the handler
    // would otherwise still be waiting on locals of this test.
    std::lock_guard guard(lock);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(first_arrived) << connection.Received();
  // Nothing has been read since the first piece was found, so this looks at what had arrived by
  // then.
  EXPECT_EQ(connection.Received().find("second-piece"), std::string::npos);
  connection.ReadToEnd();
  const HttpResponse response = ParseHttpResponse(connection.Received());
  EXPECT_TRUE(response.well_framed);
  EXPECT_EQ(response.body, "first-piecesecond-piece");
}

// What GetQuery hands over: the raw query, nothing decoded but its UTF-8, NUL-terminated.
TEST_F(WebBridgeTest, GetQueryHandsTheRawQueryAsUtf16) {
  struct Case {
    const char* target;
    std::optional<std::u16string> query;  // nullopt: GetQuery fails
  };
  // No question mark at all makes GetQuery fail, while a bare one gives an empty query; the
  // optional keeps the two apart. In the row with caf the raw bytes C3 A9 become the single unit
  // U+00E9, but the escaped %C3%A9 stays as six characters.
  const Case cases[] = {
      {"/fake", std::nullopt},
      {"/fake?", u""},
      {"/fake?x=Clear", u"x=Clear"},
      {"/fake?x=%43lear+y&a=", u"x=%43lear+y&a="},
      {"/fake?a&b=Enum=1&", u"a&b=Enum=1&"},
      {"/fake?text=caf\xC3\xA9+%C3%A9", u"text=caf\u00E9+%C3%A9"},
      {"http://127.0.0.1/fake?x=Enum", u"x=Enum"},  // the absolute form
  };
  std::optional<std::u16string> seen;
  bool terminated = false;
  std::uint16_t length = 0;
  handler_.SetBody([&](zelog::IWebRequest* request, auto...) {
    std::uintptr_t word = 1;
    zelog::CountedWideString* query = nullptr;
    // One handler serves all rows, so a failing GetQuery must not leave the query of the row
    // before in place.
    seen.reset();
    if (!zelog::IsFailure(request->Vtbl->GetQuery(request, &word, &query))) {
      // Length counts bytes, not characters, and leaves out the terminator: "x=Clear" is 7 units,
      // so Length is 14 and the NUL stands at Buffer[7].
      seen.emplace(query->Buffer, query->Length / 2);
      length = query->Length;
      terminated = query->Buffer[query->Length / 2] == u'\0';
    }
    request->Vtbl->SetStatus(request, 200);
  });
  StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(HttpGet(port_, c.target).status, 200);
    EXPECT_EQ(seen, c.query);
    if (seen) {
      EXPECT_TRUE(terminated);
      EXPECT_EQ(length, seen->size() * 2);
    }
  }
}

TEST_F(WebBridgeTest, RoutesOnlyGetOnTheDescribedPath) {
  handler_.SetBody([](zelog::IWebRequest* r, auto...) { r->Vtbl->SetStatus(r, 200); });
  StartServer();
  EXPECT_EQ(HttpGet(port_, "/fake").status, 200);
  EXPECT_EQ(HttpGet(port_, "/fake/deeper").status, 404);
  EXPECT_EQ(HttpGet(port_, "/other").status, 404);
  const HttpResponse post = HttpPost(port_, "/fake", "x");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.Header("Allow"), "GET");
  // Four requests were made and only the first reached the handler: a longer path is no match for
  // /fake, and the POST is turned away by its method.
  EXPECT_EQ(handler_.Calls(), 1);
}

TEST_F(WebBridgeTest, ContextWordsAreNeverBothZeroAndTheFourthIsZero) {
  std::vector<std::uint32_t> firsts;
  handler_.SetBody(
      [&](zelog::IWebRequest* r, std::uint32_t c1, std::uint32_t c2, std::uint32_t c4) {
        EXPECT_FALSE(c1 == 0 && c2 == 0);
        EXPECT_EQ(c4, 0u);
        firsts.push_back(c1);
        r->Vtbl->SetStatus(r, 200);
      });
  StartServer();
  HttpGet(port_, "/fake");
  HttpGet(port_, "/fake");
  // The checks sit inside the handler and would say nothing if it were not called; two recorded
  // words prove that they ran for both requests.
  ASSERT_EQ(firsts.size(), 2u);
}

// HTTP/1.0 knows no chunks, so the same two pieces have to go out bare, and the client takes the
// closing of the connection as the end of the body.
TEST_F(WebBridgeTest, Http10ResponsesEndWithTheConnectionInsteadOfChunks) {
  handler_.SetBody([](zelog::IWebRequest* r, auto...) {
    r->Vtbl->SetStatus(r, 200);
    r->Vtbl->WriteText(r, "one ");
    r->Vtbl->WriteText(r, "two");
  });
  StartServer();
  const HttpResponse response = HttpGet(port_, "/fake", {}, "HTTP/1.0");
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(response.chunked);
  EXPECT_EQ(response.body, "one two");
}

TEST_F(WebBridgeTest, ReservedSlotsAnswerFailureAndQueryInterfaceKeepsIdentity) {
  handler_.SetBody([](zelog::IWebRequest* request, auto...) {
    using Slot = zelog::StatusCode(ZELOG_CALL*)(zelog::IWebRequest*);
    // Reads the table as a plain array of pointers, counted from 0, to reach slots by number. A
    // reserved slot must still hold a function that can be called: a null there would crash a
    // caller instead of giving it a failure code.
    const auto* slots = reinterpret_cast<void* const*>(request->Vtbl);
    for (unsigned number : {3u, 4u, 9u, 11u, 16u, 19u}) {
      SCOPED_TRACE(number);
      // Leaves only the lambda. No status is set then, the answer becomes a 500, and the check of
      // 200 at the end fails as well.
      ASSERT_NE(slots[number], nullptr);
      EXPECT_TRUE(zelog::IsFailure(reinterpret_cast<Slot>(slots[number])(request)));
    }
    void* same = nullptr;
    EXPECT_EQ(request->Vtbl->QueryInterface(request, &zelog::IID_IWebRequest, &same), 0u);
    EXPECT_EQ(same, request);
    // Gives back the reference that the successful QueryInterface added; the request's own
    // reference stays, as it is used further down.
    request->Vtbl->Release(request);
    // Starts out non-null, so the check below proves that a refused QueryInterface clears the
    // pointer rather than leaving it untouched.
    void* other = request;
    EXPECT_TRUE(
        zelog::IsFailure(request->Vtbl->QueryInterface(request, &zelog::IID_ILogSink, &other)));
    EXPECT_EQ(other, nullptr);
    request->Vtbl->SetStatus(request, 200);
  });
  StartServer();
  EXPECT_EQ(HttpGet(port_, "/fake").status, 200);
}

TEST_F(WebBridgeTest, TheServerHoldsTheHandlerUntilItStops) {
  StartServer();
  // One reference is the fake's own and the other the server's. Stop has to drop the second,
  // without waiting for the server to be destroyed.
  EXPECT_EQ(handler_.References(), 2);
  server_.Stop();
  EXPECT_EQ(handler_.References(), 1);
}

// Refusals come before the handler sees the request.
TEST_F(WebBridgeTest, CrossSiteAndForeignHostRequestsAreRefusedBeforeTheHandler) {
  struct Case {
    std::vector<std::string> headers;
    int status;
  };
  const auto own = [](int port) { return "Origin: http://127.0.0.1:" + std::to_string(port); };
  handler_.SetBody([](zelog::IWebRequest* r, auto...) { r->Vtbl->SetStatus(r, 200); });
  StartServer();
  // Filled in after StartServer because the same-origin row needs the real port. "none" is what a
  // browser sends for an address the user typed, so it passes; same-site is refused just as
  // cross-site is, since another port or subdomain also counts as the same site.
  const Case cases[] = {
      {{}, 200},
      {{"Sec-Fetch-Site: same-origin", own(port_)}, 200},
      {{"Sec-Fetch-Site: none"}, 200},
      {{"Sec-Fetch-Site: cross-site"}, 403},
      {{"Sec-Fetch-Site: same-site"}, 403},
      {{"Origin: http://evil.example"}, 403},
      {{"Origin: null"}, 403},
  };
  int allowed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers.empty() ? "no headers" : c.headers.front());
    EXPECT_EQ(HttpGet(port_, "/fake?x=Clear", c.headers).status, c.status);
    allowed += c.status == 200 ? 1 : 0;
  }
  // Three rows expect 200, so three calls are allowed; a higher count would mean that a refused
  // request had run the handler before its 403.
  EXPECT_EQ(handler_.Calls(), allowed);

  // A rebinding page reaches the loopback listener under its own name.
  HttpConnection connection(port_);
  // Sent without Origin or Sec-Fetch-Site, so the foreign Host is the only thing left that can
  // refuse it. The count of calls must stay at three.
  connection.Send("GET /fake?x=Clear HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
  connection.ReadToEnd();
  EXPECT_EQ(ParseHttpResponse(connection.Received()).status, 403);
  EXPECT_EQ(handler_.Calls(), allowed);
}

TEST_F(WebBridgeTest, HostRoutesReadTheBodyUpToTheLimit) {
  WebServerOptions options;
  options.body_limit = 64;
  server_.AddPostRoute("/echo", Echo);
  StartServer(options);
  const HttpResponse echoed = HttpPost(port_, "/echo", "hello");
  EXPECT_EQ(echoed.status, 201);
  EXPECT_EQ(echoed.body, "got hello");
  EXPECT_TRUE(echoed.well_framed);
  // The limit itself is still accepted: with body_limit at 64, a body of 65 bytes gets 413 and one
  // of 64 gets 201.
  EXPECT_EQ(HttpPost(port_, "/echo", std::string(65, 'x')).status, 413);
  EXPECT_EQ(HttpPost(port_, "/echo", std::string(64, 'x')).status, 201);
  EXPECT_EQ(HttpGet(port_, "/echo").status, 405);
}

// A client pages on one connection: chunked answers, a POST and a refusal without a body
// follow each other on it, each whole, and each request gives its address's slot back (one
// slot here: a slot kept would leave the next request waiting and answered 503).
TEST_F(WebBridgeTest, OneConnectionCarriesRequestAfterRequestEachAnsweredWhole) {
  handler_.SetBody([](zelog::IWebRequest* r, auto...) {
    r->Vtbl->SetStatus(r, 200);
    r->Vtbl->WriteText(r, "one ");
    r->Vtbl->WriteText(r, std::string(40 * 1024, 'x').c_str());  // a chunk sent at once
    r->Vtbl->WriteText(r, " two");
  });
  server_.AddPostRoute("/echo", Echo);
  WebServerOptions options;
  options.requests_per_address = 1;
  StartServer(options);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const std::string post = "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello";
  const std::string foreign =
      "GET /fake HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n";
  // The query makes no difference to the fake handler, which writes the same 40,968 bytes for each
  // page: 4, then 40,960, then 4.
  const std::string page = KeptAliveGetText(port_, "/fake?x=Enum");
  const std::string expected_page = "one " + std::string(40 * 1024, 'x') + " two";

  HttpConnection connection(port_);
  struct Step {
    // A reference, so the request strings above must outlive the table of steps.
    const std::string& request;
    int status;
    std::string body;
  };
  // The order matters: a page follows another page, the POST follows a chunked answer, and the
  // last page follows the 403. That refused GET has no body left to read, so the connection may
  // stay open, unlike the refusals with a body in the test on unread bodies.
  const Step steps[] = {{page, 200, expected_page},
                        {page, 200, expected_page},
                        {post, 201, "got hello"},
                        {foreign, 403, "requests from another origin are refused\n"},
                        {page, 200, expected_page}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.request.substr(0, step.request.find('\r')));
    const std::optional<HttpResponse> response = connection.Exchange(step.request);
    ASSERT_TRUE(response) << "the connection ended";
    EXPECT_EQ(response->status, step.status);
    EXPECT_TRUE(response->well_framed);
    EXPECT_EQ(response->body, step.body);
    EXPECT_FALSE(response->Header("Connection")) << "HTTP/1.1 keeps it open without a word";
    // keep_alive is not set in the options here, so 5 seconds is the default being announced.
    EXPECT_EQ(response->Header("Keep-Alive"), "timeout=5");
  }
  // Five requests, but only the three pages call the handler: the POST goes to its own route, and
  // the foreign origin is refused earlier.
  EXPECT_EQ(handler_.Calls(), 3);
}

// A client that pools connections reuses one after a pause: the server keeps it for at least as
// long as every answer says (Keep-Alive: timeout=N), so a pause just under that, or of the
// second that a stricter server once closed at, never meets a connection being closed.
TEST_F(WebBridgeTest, AnIdleConnectionIsKeptForAsLongAsEveryAnswerSays) {
  handler_.SetBody([](zelog::IWebRequest* r, auto...) {
    r->Vtbl->SetStatus(r, 200);
    r->Vtbl->WriteText(r, "page");
  });
  WebServerOptions options;
  options.keep_alive = std::chrono::seconds(2);
  StartServer(options);
  // Both ends of every connection are this process's.
  constexpr int kConnections = 500;
  // 500 connections with both ends here take 1,000 descriptors; the 64 on top are for whatever
  // else the process has open.
  ASSERT_GE(RaiseOpenFileLimit(), 2u * kConnections + 64) << "too few open files allowed";

  const std::string page = KeptAliveGetText(port_, "/fake");
  struct Pauses {
    const char* name;
    std::chrono::milliseconds shortest, longest;
  };
  for (const Pauses& pauses : {Pauses{"about one second", 990ms, 1010ms},
                               Pauses{"just under the announced two", 1950ms, 1995ms}}) {
    SCOPED_TRACE(pauses.name);
    std::vector<std::unique_ptr<HttpConnection>> connections;
    std::vector<std::chrono::steady_clock::time_point> idle_since;
    for (int i = 0; i < kConnections; ++i) {
      connections.push_back(std::make_unique<HttpConnection>(port_));
      const std::optional<HttpResponse> first = connections.back()->Exchange(page);
      ASSERT_TRUE(first);
      ASSERT_EQ(first->Header("Keep-Alive"), "timeout=2");
      idle_since.push_back(std::chrono::steady_clock::now());
    }
    // Two tries a connection, the pauses spread over the range and growing with i, so that one
    // thread keeps every connection's schedule.
    int failures = 0;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < kConnections; ++i) {
        // Multiplying before dividing matters, as i / kConnections alone would be 0 in whole
        // numbers. In the first range i = 250 gives 990 + 20 * 250 / 500 = 1000 ms. In the second
        // the last connection gets 1950 + 45 * 499 / 500 = 1994 ms, still under the two seconds
        // announced.
        const auto pause = pauses.shortest + (pauses.longest - pauses.shortest) * i / kConnections;
        std::this_thread::sleep_until(idle_since[i] + pause);
        connections[i]->Send(page);
      }
      for (int i = 0; i < kConnections; ++i) {
        // The empty text sends nothing more and only reads the answer to the request from the loop
        // above. Reading there would let one slow answer delay the sends after it.
        const std::optional<HttpResponse> again = connections[i]->Exchange("");
        if (!again || again->status != 200 || again->body != "page") ++failures;
        // Taken once the client has read the answer, a little after the server finished it, so the
        // server sees a slightly longer pause than the one computed.
        idle_since[i] = std::chrono::steady_clock::now();
      }
    }
    EXPECT_EQ(failures, 0) << "of " << 2 * kConnections << " tries";
  }
}

// An answer that leaves a request's body unread, or that only the end of the connection can
// end, ends the connection: a body is never taken for the next request (here each body is
// itself a request to the handler, which must not be called for it).
TEST_F(WebBridgeTest, AnAnswerThatLeavesTheBodyUnreadEndsTheConnection) {
  handler_.SetBody([](zelog::IWebRequest* r, auto...) {
    r->Vtbl->SetStatus(r, 200);
    r->Vtbl->WriteText(r, "answered");
  });
  server_.AddPostRoute("/echo", Echo);
  WebServerOptions options;
  options.body_limit = 64;
  StartServer(options);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const std::string smuggled = KeptAliveGetText(port_, "/fake?smuggled");
  const std::string length = "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
  // At least 64 spaces on top of a request that is not empty, so this body is over the limit of 64
  // however long the request text is.
  const std::string padded = smuggled + std::string(64, ' ');
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a GET to the handler with a body", "GET /fake HTTP/1.1\r\n" + host + length, 200},
      {"a POST to a GET route", "POST /fake HTTP/1.1\r\n" + host + length, 405},
      {"a GET to a POST route with a body", "GET /echo HTTP/1.1\r\n" + host + length, 405},
      {"a POST from another origin",
       "POST /echo HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n" + length, 403},
      {"a POST to no route", "POST /nowhere HTTP/1.1\r\n" + host + length, 404},
      {"a POST body over the limit",
       "POST /echo HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(padded.size()) +
           "\r\n\r\n" + padded,
       413},
      {"a Transfer-Encoding of identity",
       "POST /echo HTTP/1.1\r\n" + host + "Transfer-Encoding: identity\r\n", 400},
      {"an HTTP/1.0 answer, which only the end of the connection ends",
       "GET /fake HTTP/1.0\r\n" + host + "Connection: keep-alive\r\n", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string request = c.request;
    // Rows without a blank line end in the middle of their headers: the added line end closes the
    // head, and the second request follows as the body. The row over the limit brings its own body
    // and is left alone. Rows without a Content-Length get the same bytes, which then look just
    // like a next request on the connection.
    if (request.find("\r\n\r\n") == std::string::npos) request += "\r\n" + smuggled;
    HttpConnection connection(port_);
    connection.Send(request);
    connection.ReadToEnd();
    const HttpResponse response = ParseHttpResponse(connection.Received());
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.Header("Connection"), "close");
    // The search starts at 1 to pass over the status line at 0. Any further one would be the
    // answer to the request hidden in the body.
    EXPECT_EQ(connection.Received().find("HTTP/1.", 1), std::string::npos) << connection.Received();
  }
  EXPECT_EQ(handler_.Calls(), 2);  // the two GETs with bodies of their own, not their bodies
}

// Requests alike (one query) that come while a call for them is made wait for it: when the
// handler said before its head that its answer may be shared, they all get that one answer;
// when it did not, each is called on its own. Another query is never served another's answer.
TEST(WebBridgeSharing, RequestsAlikeShareACallsAnswerOnlyWhenItsHandlerSaysSo) {
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share ? "shared" : "not shared");
    FakeWebHandler handler(u"/fake");
    WebServer server;
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, released = false;
    // Atomic because calls that are not shared run at the same time. The number goes into the
    // text, so equal bodies mean that one call answered both clients.
    std::atomic<int> made{0};
    handler.SetBody([&](zelog::IWebRequest* request, auto...) {
      const int number = ++made;
      void* deferral = nullptr;
      request->Vtbl->QueryInterface(request, &zelog::IID_IWebRequestDeferral, &deferral);
      ASSERT_NE(deferral, nullptr);
      auto* offer = static_cast<zelog::IWebRequestDeferral*>(deferral);
      // Has to come before SetStatus and the first piece. When share is false the handler only
      // asks for the interface and releases it, so the offer is the one difference between the two
      // runs.
      if (share) zelog::IWebRequestDeferral_ShareAnswer(offer);
      zelog::IWebRequestDeferral_Release(offer);
      std::unique_lock guard(lock);
      started = true;
      changed.notify_all();
      // One condition variable serves both directions, the handler announcing its start and the
      // test releasing it; each waiter checks its own flag, and notify_all wakes whichever is
      // concerned.
      changed.wait(guard, [&] { return released; });
      request->Vtbl->SetStatus(request, 200);
      const std::string text = "call " + std::to_string(number);
      request->Vtbl->WriteText(request, text.c_str());
    });
    std::string error;
    ASSERT_TRUE(server.Start(ListeningOn("127.0.0.1:0"), &error)) << error;
    ASSERT_TRUE(server.AddWebHandler(handler.Handler(), &error)) << error;
    const int port = server.Port();
    std::vector<HttpResponse> answers(6);
    std::vector<std::thread> clients;
    clients.emplace_back([&] { answers[0] = HttpGet(port, "/fake?q=1"); });
    {
      std::unique_lock guard(lock);
      // The first call must be under way before the others are sent, otherwise they might find no
      // call to wait for.
      changed.wait(guard, [&] { return started; });
    }
    for (std::size_t i = 1; i < answers.size(); ++i) {
      // Of the six clients, 0 to 4 ask for q=1 and only the last, i = 5, asks for q=2.
      const char* target = i + 1 < answers.size() ? "/fake?q=1" : "/fake?q=2";
      // i and target are copied, since they change or end with the loop round while the thread
      // still runs; answers is shared, but each thread writes only its own element.
      clients.emplace_back([&, i, target] { answers[i] = HttpGet(port, target); });
    }
    std::this_thread::sleep_for(300ms);  // every request is in and waits
    {
      std::lock_guard guard(lock);
      released = true;
    }
    changed.notify_all();
    for (std::thread& client : clients) client.join();
    for (const HttpResponse& answer : answers) EXPECT_EQ(answer.status, 200);
    const std::string& other = answers.back().body;
    EXPECT_NE(other, answers[0].body) << "another query's answer";
    int alike = 0;
    for (std::size_t i = 0; i + 1 < answers.size(); ++i)
      alike += answers[i].body == answers[0].body;
    // The count includes the first answer compared with itself: five when shared, one when not.
    EXPECT_EQ(alike, share ? 5 : 1);
    // When shared, one call serves the five alike and another serves q=2; otherwise there is a
    // call for each of the six clients.
    EXPECT_EQ(handler.Calls(), share ? 2 : 6);
    // Stopped while the lock, the flags and the counter that the handler's body uses still exist:
    // they are declared after the server and would be destroyed before it.
    server.Stop();
  }
}

TEST(WebServerStart, RefusesWhatCannotBeServedSafelyOrAtAll) {
  WebServer first;
  std::string error;
  ASSERT_TRUE(first.Start(ListeningOn("127.0.0.1:0"), &error)) << error;
  // The first server keeps this port for the whole test, so the row that asks for it again must
  // fail, and its message must name the address.
  const std::string taken = "127.0.0.1:" + std::to_string(first.Port());
  struct Case {
    std::string listen;
    const char* message_part;
  };
  const Case cases[] = {
      {taken, taken.c_str()},      {"0.0.0.0:0", "password file"}, {"localhost", "HOST:PORT"},
      {"127.0.0.1:99999", "port"}, {"example.com:80", "host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen);
    WebServer second;
    // Emptied for each row, so that a Start which fails without a message cannot pass on the text
    // of the row before.
    error.clear();
    EXPECT_FALSE(second.Start(ListeningOn(c.listen), &error));
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zelto::testing
