// zelto-host's parts that stand alone: listen addresses, text decoding, entry lines, the
// intake's answers and the command line.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/web_bridge/listen_address.h"
#include "framework/web_bridge/request_guard.h"
#include "framework/web_bridge/request_target.h"
#include "framework/web_bridge/utf16_text.h"
#include "framework/zelto_host/entries_route.h"
#include "framework/zelto_host/entry_intake.h"
#include "framework/zelto_host/entry_line.h"
#include "framework/zelto_host/host_options.h"
#include "framework/zelto_host/write_barrier.h"
#include "tests/e2e/fake_web_handler.h"

namespace zelto::testing {
namespace {

using namespace std::string_literals;

TEST(ListenAddress, ParsesHostsAndPortsAndTellsLoopback) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool loopback;
  };
  // In the refused rows the host, port and loopback columns are only fillers: the loop goes on to
  // the next row before comparing them.
  const Case cases[] = {
      {"127.0.0.1:8080", true, "127.0.0.1", 8080, true},
      {"127.1.2.3:0", true, "127.1.2.3", 0, true},
      {"localhost:80", true, "127.0.0.1", 80, true},
      {"LocalHost:80", true, "127.0.0.1", 80, true},
      {"[::1]:8080", true, "::1", 8080, true},
      {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
      {"192.168.1.20:65535", true, "192.168.1.20", 65535, false},
      {"[::]:1", true, "::", 1, false},
      {"127.0.0.1", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:80x", false, "", 0, false},
      {"256.0.0.1:80", false, "", 0, false},
      {"1.2.3:80", false, "", 0, false},
      {"host.example:80", false, "", 0, false},
      {"::1:80", false, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ListenAddress address;
    std::string error;
    // ASSERT leaves the whole test at the first row whose verdict is wrong, so the rows after it
    // are not tried. Past this line ok tells whether address was filled.
    ASSERT_EQ(ParseListenAddress(c.text, &address, &error), c.ok) << error;
    if (!c.ok) {
      // The message must quote the refused text, so that whoever gave the address can see which
      // one was meant.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.loopback, c.loopback);
  }
}

TEST(RequestGuard, RefusesOtherSitesAndForeignHosts) {
  struct Case {
    // nullopt stands for a header that was not sent. That is no fault by itself, as the first row
    // shows, but an Origin without a Host is refused, there being nothing to compare it with.
    std::optional<std::string_view> host, origin, fetch_site;
    bool loopback;
    int status;
    // Last and with a default, so that the rows for plain HTTP can leave it out.
    bool tls = false;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, true, 0},
      {"127.0.0.1:8080", std::nullopt, std::nullopt, true, 0},
      {"localhost:8080", "http://localhost:8080", "same-origin", true, 0},
      {"[::1]:8080", std::nullopt, "none", true, 0},
      {"127.0.0.1:8080", "http://127.0.0.1:8080", std::nullopt, true, 0},
      {"127.0.0.1:8080", std::nullopt, "cross-site", true, 403},
      {"127.0.0.1:8080", std::nullopt, "same-site", true, 403},
      {"127.0.0.1:8080", "http://127.0.0.1:9090", std::nullopt, true, 403},
      {"127.0.0.1:8080", "https://127.0.0.1:8080", std::nullopt, true, 403},
      {std::nullopt, "http://127.0.0.1:8080", std::nullopt, true, 403},
      {"attacker.example:8080", std::nullopt, std::nullopt, true, 403},
      {"127.0.0.1.attacker.example", std::nullopt, std::nullopt, true, 403},
      {"logs.example:8080", std::nullopt, std::nullopt, false, 0},
      // On a TLS listener its own origin is https://, and http:// is another one.
      {"logs.example:8443", "https://logs.example:8443", "same-origin", false, 0, true},
      {"LOGS.example:8443", "https://logs.EXAMPLE:8443", std::nullopt, false, 0, true},
      {"logs.example:8443", "http://logs.example:8443", std::nullopt, false, 403, true},
      {"logs.example:8443", "https://logs.example:9443", std::nullopt, false, 403, true},
      {"127.0.0.1:8443", "https://127.0.0.1:8443", std::nullopt, true, 0, true},
  };
  for (const Case& c : cases) {
    // An absent header shows as "-" in the trace, which keeps the three values in their places.
    SCOPED_TRACE(std::string(c.host.value_or("-")) + " " + std::string(c.origin.value_or("-")) +
                 " " + std::string(c.fetch_site.value_or("-")) + (c.tls ? " tls" : ""));
    EXPECT_EQ(CheckRequest({c.host, c.origin, c.fetch_site}, {.loopback = c.loopback, .tls = c.tls})
                  .status,
              c.status);
  }
}

// Splits a request target into path, query and authority. The path comes out with its escapes
// decoded, /a%2Fb%20c as "/a/b c", while the query keeps them, x=%43lear+y staying as it was sent.
// An absolute target needs http or https in any case and a host; where it has no path, the path is
// "/". An escaped NUL in the path is refused.
TEST(RequestTarget, TakesOriginAndAbsoluteFormsAndNothingElse) {
  struct Case {
    const char* raw;
    std::optional<std::string> path;  // nullopt: refused
    // nullopt when the target has no question mark, and an empty string when it ends in one: the
    // two must stay apart.
    std::optional<std::string> query;
    // Set only by the absolute form; a target that begins with a slash names no host.
    std::optional<std::string> authority;
  };
  const Case cases[] = {
      {"/zelto-log", "/zelto-log", std::nullopt, std::nullopt},
      {"/zelto-log?x=%43lear+y", "/zelto-log", "x=%43lear+y", std::nullopt},
      {"/a%2Fb%20c?", "/a/b c", "", std::nullopt},
      {"/a%zz%4", "/a%zz%4", std::nullopt, std::nullopt},  // not escapes: kept
      {"http://127.0.0.1:8080/zelto-log?x=Enum", "/zelto-log", "x=Enum", "127.0.0.1:8080"},
      {"HTTPS://[::1]/", "/", std::nullopt, "[::1]"},
      {"http://localhost", "/", std::nullopt, "localhost"},
      {"http://localhost?x=Enum", "/", "x=Enum", "localhost"},
      {"/a%00b", std::nullopt, std::nullopt, std::nullopt},
      {"*", std::nullopt, std::nullopt, std::nullopt},
      {"zelto-log", std::nullopt, std::nullopt, std::nullopt},
      {"http:///zelto-log", std::nullopt, std::nullopt, std::nullopt},
      {"ftp://host/zelto-log", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    RequestTarget target;
    std::string reason;
    const bool taken = ParseRequestTarget(c.raw, &target, &reason);
    // The expected verdict is the presence of a path in the row, so once this has passed, a taken
    // target's row has a path and *c.path below may be read.
    ASSERT_EQ(taken, c.path.has_value()) << reason;
    if (!taken) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    EXPECT_EQ(target.path, *c.path);
    EXPECT_EQ(target.query, c.query);
    EXPECT_EQ(target.authority, c.authority);
  }
}

// Checks both directions of the conversion. Input that is not UTF-8 costs one U+FFFD for each byte
// that fits no character, not one for each broken sequence: the three bytes ED A0 80 give three,
// and "a" followed by the cut-short E2 82 gives "a" and two.
TEST(Utf16Text, DecodesUtf8AndReplacesWhatIsNot) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // The last row gives its length of 3 explicitly, because a string made from the bare literal
  // would end at the NUL and test only "a".
  const Case cases[] = {
      {"plain", u"plain"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\x80", u"\uFFFD"},                                // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"a\xE2\x82", u"a\uFFFD\uFFFD"},                    // cut short
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text);
    // Only text without a replacement can be turned back into the same bytes. The stray byte 80
    // has become U+FFFD, which encodes as the three bytes EF BF BD.
    if (c.text.find(u'\uFFFD') == std::u16string::npos) {
      EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes);
    }
  }
  // The opposite fault: a high surrogate with no low one after it has no UTF-8 form, so it too is
  // replaced, and the x behind it is kept.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

// Checks the fields of an entry line, which are parted by TABs and not by spaces. The type is a
// number of up to 32 bits or a name in any case: "error" is 3, 4294967295 is taken and 4294967296
// is refused. Source and status must both be there but may be empty. The information is the whole
// rest of the line, so "c\td" keeps its TAB.
TEST(EntryLine, ReadsTypeSourceStatusAndInformation) {
  struct Case {
    std::string line;
    bool ok;
    std::uint32_t type;
    const char* source;
    const char* status;
    // nullopt when the line has no third TAB, and empty when nothing follows that TAB, as in the
    // WARNING row.
    std::optional<std::string_view> information;
  };
  // The rows with a NUL need the s suffix. Without it the string would end at the NUL, and
  // "0\ta\tb\tinfo" would be a well-formed line that is rightly taken.
  const Case cases[] = {
      {"0\tsrc\tok", true, 0, "src", "ok", std::nullopt},
      {"error\tdb\tdown\tdisk full", true, 3, "db", "down", "disk full"},
      {"WARNING\ta\tb\t", true, 2, "a", "b", ""},
      {"Informational\ta\tb\tc\td", true, 1, "a", "b", "c\td"},
      {"7\ta\tb", true, 7, "a", "b", std::nullopt},
      {"4294967295\t\t", true, 4294967295u, "", "", std::nullopt},
      {"4294967296\ta\tb", false, 0, "", "", std::nullopt},
      {"-1\ta\tb", false, 0, "", "", std::nullopt},
      {"fatal\ta\tb", false, 0, "", "", std::nullopt},
      {"0\tonly-source", false, 0, "", "", std::nullopt},
      {"0 a b", false, 0, "", "", std::nullopt},
      {"0\t" + std::string(65535, 's') + "\tb", false, 0, "", "", std::nullopt},
      {"0\tso\0rce\tb"s, false, 0, "", "", std::nullopt},
      {"0\ta\tb\tinfo\0"s, false, 0, "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // Cut to 40 bytes, or the row with a source of 65535 bytes would fill the test's output.
    SCOPED_TRACE(c.line.substr(0, 40));
    EntryLine entry;
    std::string error;
    ASSERT_EQ(ParseEntryLine(c.line, &entry, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(entry.type, c.type);
    EXPECT_EQ(entry.source, c.source);
    EXPECT_EQ(entry.status, c.status);
    EXPECT_EQ(entry.information, c.information);
  }
}

// The one rule that cuts standard input and POST bodies into lines, fed in pieces of every
// size: what comes out must not depend on where the pieces end.
TEST(EntryLineSplitter, EndsLinesAtLfCrLfAndLoneCrAndCutsOffLongLines) {
  // The longest line that still fits, used to test the limit from both sides: this many bytes come
  // out whole, one more is too long.
  const std::string longest(kLongestEntryLine, 'x');
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;  // "<too long>" for a line handed out as too long
  };
  // A CR directly followed by LF is one line end, any other CR is one by itself. So "a\r\r\nb" has
  // an empty line between its two ends, and "a\n\rb" has one too. The end of a line that is too
  // long is still eaten whole: after "y\r\n" comes "b", with no empty line before it.
  const Case cases[] = {
      {"lf", "a\nb\n", {"a", "b"}},
      {"cr lf", "a\r\nb\r\n", {"a", "b"}},
      {"lone cr", "a\rb\rc", {"a", "b", "c"}},
      {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
      {"lf cr", "a\n\rb", {"a", "", "b"}},
      {"no end", "a", {"a"}},
      {"ends in cr", "a\r", {"a"}},
      {"empty", "", {}},
      {"blank lines", "\n\r\n\n", {"", "", ""}},
      {"longest fits", longest + "\nb", {longest, "b"}},
      {"one byte more", longest + "y\r\nb\n", {"<too long>", "b"}},
      {"too long at the end", "a\n" + longest + "yy", {"a", "<too long>"}},
  };
  for (const Case& c : cases) {
    // Pieces of one byte part each CR from its LF, which the splitter must remember from one call
    // to the next. The size of the input plus one hands it over whole, and is not zero even for
    // the empty input, where a step of zero would be no step.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}, c.input.size() + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      EntryLineSplitter splitter;
      std::vector<std::string> lines;
      // A line that is too long must come without any of its text. It is noted as a marker, so
      // that its place among the other lines is compared as well.
      const auto keep = [&](const SplitLine& line) {
        EXPECT_TRUE(!line.too_long || line.text.empty());
        lines.push_back(line.too_long ? "<too long>" : std::string(line.text));
      };
      // Next takes what it has used off the front of bytes and is called until it has no further
      // line to give. By then the piece must be used up, since the next round starts with a new
      // one and anything left would be lost.
      for (std::size_t at = 0; at < c.input.size(); at += piece) {
        std::string_view bytes = std::string_view(c.input).substr(at, piece);
        while (const std::optional<SplitLine> line = splitter.Next(&bytes)) keep(*line);
        EXPECT_TRUE(bytes.empty());
      }
      // The input may stop without a line end, and only Finish can tell that no more is coming.
      // For "a" it hands out that last line; for the empty input, where the loop above never runs,
      // it must hand out nothing.
      if (const std::optional<SplitLine> line = splitter.Finish()) keep(*line);
      EXPECT_EQ(lines, c.lines);
    }
  }
}

// An ILogSink that keeps what it was given and answers with a set status.
struct RecordingSink {
  // Must stay the first member: From turns the address of com back into the address of the whole
  // sink.
  zelog::ILogSink com{&kVtbl};
  struct Entry {
    std::uint32_t type;
    std::string source, status;
    // nullopt when the caller passed a null pointer, which is not the same as an empty text.
    std::optional<std::string> information;
  };
  std::vector<Entry> entries;
  // What WriteEntry returns from now on; a test may change it between two bodies.
  zelog::StatusCode answer = 0;

  static RecordingSink* From(zelog::ILogSink* self) {
    return reinterpret_cast<RecordingSink*>(self);
  }
  // Goes by the length and not by a terminator. The pointer must not be null, which is why
  // WriteEntry tests information before it calls this.
  static std::string Text(const zelog::CountedString* s) {
    return std::string(s->Buffer, s->Length);
  }
  // Called through the function table, so the object comes as an argument. The entry is kept even
  // when the answer is a failure status, and so the tests' counts include entries that were
  // refused.
  static zelog::StatusCode ZELOG_CALL WriteEntry(zelog::ILogSink* self, std::uint32_t type,
                                                 const zelog::CountedString* source,
                                                 const zelog::CountedString* status,
                                                 const zelog::CountedString* information) {
    RecordingSink* sink = From(self);
    sink->entries.push_back({type, Text(source), Text(status),
                             information ? std::optional(Text(information)) : std::nullopt});
    return sink->answer;
  }
  // Only the last slot is filled. A test can use this sink just for code that calls nothing but
  // WriteEntry, as a call through one of the null slots would crash.
  static constexpr zelog::ILogSinkVtbl kVtbl = {nullptr, nullptr, nullptr, WriteEntry};
};
static_assert(std::is_standard_layout_v<zelog::ILogSink>);

// A handler that answers the file list as the module does, and notes how many entries the sink
// had when each barrier came.
struct CountingBarrierHandler {
  // The lambda holds this and a reference to the sink, so the handler must not be moved or copied,
  // and the sink must outlive it. It reads reply and seen only when a request comes, by which time
  // they are constructed although they are declared after fake.
  explicit CountingBarrierHandler(const RecordingSink& sink)
      : fake(u"/zelto-log", [this, &sink](zelog::IWebRequest* request, std::uint32_t, std::uint32_t,
                                          std::uint32_t) {
          seen.push_back(sink.entries.size());
          request->Vtbl->WriteText(request, reply.c_str());
        }) {}
  FakeWebHandler fake;
  // Read anew at each request, so a test can turn success into failure by assigning to it.
  std::string reply = "<enum-log-reply><z:status>0</z:status></enum-log-reply>";
  std::vector<std::size_t> seen;
};

// Follows one sink through bodies that are malformed, refused, confirmed and unconfirmed, and at
// last through a closed intake. The steps build on each other: the sink is never emptied, so each
// count includes the entries of the steps before.
TEST(EntryIntake, AnswersEveryLineAfterABarrierBehindItsEntries) {
  RecordingSink sink;
  sink.answer = 0xC7A90004u;
  CountingBarrierHandler handler(sink);
  WriteBarrier barrier(handler.fake.Handler());
  // Stands for a module that reports nothing, so no body here can be answered as lost.
  WriteLosses quiet([] { return std::string(); });
  EntryIntake intake(&sink.com, &barrier, &quiet);
  // One malformed line: nothing of the body is written, and only the wrong lines are named.
  EntryIntake::BatchAnswer batch =
      intake.ReportLines("error\tdb\tdown\tfull\r\n\nnonsense\n1\tweb\tup\n" + "0\ta\0\tb"s + "\n" +
                         std::string(kLongestEntryLine + 1, 'x'));
  EXPECT_EQ(batch.lines, 5u);
  EXPECT_EQ(batch.malformed, 3u);
  EXPECT_EQ(batch.text,
            "error: line 3: expected type<TAB>source<TAB>status[<TAB>information]\n"
            "error: line 5: a NUL byte at column 4: a text cannot hold one\n"
            "error: line 6: too long\n");
  EXPECT_TRUE(sink.entries.empty());

  // Nothing taken, nothing to confirm.
  batch = intake.ReportLines("error\tdb\tdown\tfull\r\n\n1\tweb\tup");
  EXPECT_EQ(batch.lines, 2u);
  EXPECT_EQ(batch.malformed, 0u);
  EXPECT_EQ(batch.text, "0xC7A90004\n0xC7A90004\n");
  ASSERT_EQ(sink.entries.size(), 2u);
  EXPECT_EQ(sink.entries[0].type, 3u);
  EXPECT_EQ(sink.entries[0].information, "full");
  EXPECT_EQ(sink.entries[1].source, "web");
  EXPECT_EQ(sink.entries[1].information, std::nullopt);
  EXPECT_TRUE(handler.seen.empty());

  sink.answer = 0;
  batch = intake.ReportLines("0\ta\tb\r1\tc\td\n");
  EXPECT_EQ(batch.text, "0x00000000\n0x00000000\n");
  EXPECT_FALSE(batch.unconfirmed);
  // One barrier for the whole body, and only after its last entry: two entries were kept from the
  // refused body and two from this one, which makes four.
  EXPECT_EQ(handler.seen, std::vector<std::size_t>{4});

  // A reply without a success status confirms nothing, and the answer says so.
  handler.reply = "<enum-log-reply><z:status>c7a90005</z:status></enum-log-reply>";
  // Shares the sink and the barrier with the first intake but waits only 20 ms, so that the
  // missing confirmation shows quickly.
  EntryIntake impatient(&sink.com, &barrier, &quiet,
                        {.confirm_wait = std::chrono::milliseconds(20)});
  batch = impatient.ReportLines("0\ta\tb\n");
  // The entries were taken, so their statuses are still given; the error line after them says only
  // that the file has not confirmed them.
  EXPECT_TRUE(batch.unconfirmed);
  EXPECT_EQ(batch.text,
            "0x00000000\nerror: the log file did not confirm these entries within 20 ms; they "
            "may still be written\n");
  const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  EXPECT_FALSE(intake.ConfirmWritten(soon));
  // A reply cut off right after the 0 must not pass for a success, although the digit it shows is
  // the right one.
  handler.reply = "<enum-log-reply><z:status>0";
  EXPECT_FALSE(intake.ConfirmWritten(std::chrono::steady_clock::now()));

  intake.Close();
  const auto late = intake.ReportLine({"0\ta\tb"}, 1);
  ASSERT_TRUE(late);
  EXPECT_NE(late->text.find("shutting down"), std::string::npos);
  // Two refused, two confirmed and one unconfirmed entry make five; the line that came after Close
  // added none.
  EXPECT_EQ(sink.entries.size(), 5u);
}

// A POST waits for room among the unwritten entries and is refused, writing nothing, when none
// comes in time; a body larger than the bound waits for all of it and goes alone.
TEST(EntryIntake, APostWaitsForRoomAmongTheUnwrittenEntries) {
  RecordingSink sink;
  std::mutex lock;
  std::condition_variable changed;
  // Both flags are guarded by lock. The first tells the test that the barrier is being held, the
  // second lets it go.
  bool barrier_reached = false, barrier_released = false;
  FakeWebHandler handler(
      u"/zelto-log", [&](zelog::IWebRequest* request, std::uint32_t, std::uint32_t, std::uint32_t) {
        // Holding the barrier here keeps the first body's three entries unwritten for as long as
        // the test likes. The wait gives up the lock meanwhile, so the test can look at the sink
        // and set the flag.
        std::unique_lock guard(lock);
        barrier_reached = true;
        changed.notify_all();
        changed.wait(guard, [&] { return barrier_released; });
        request->Vtbl->WriteText(request, "<z:status>0</z:status>");
      });
  WriteBarrier barrier(handler.Handler());
  WriteLosses quiet([] { return std::string(); });
  // The first body fills the bound of three exactly, and the second gives up after 50 ms. The
  // first body's own wait for confirmation is left at its default, which has to be longer than
  // that hold.
  EntryIntake intake(&sink.com, &barrier, &quiet,
                     {.most_unwritten = 3, .post_wait = std::chrono::milliseconds(50)});

  EntryIntake::BatchAnswer first;
  // Needs a thread of its own, since ReportLines does not return before the barrier has answered.
  // The thread writes to first, which may be read only after the join.
  std::thread holder([&] { first = intake.ReportLines("0\ta\tb\n0\tc\td\n0\te\tf\n"); });
  {
    std::unique_lock guard(lock);
    // Without this wait the second body could come first and find room. The predicate also covers
    // a notification sent before the wait began.
    changed.wait(guard, [&] { return barrier_reached; });
  }
  const EntryIntake::BatchAnswer refused = intake.ReportLines("0\tg\th\n");
  // EXPECT and not ASSERT until the join: leaving the test early would destroy a std::thread that
  // is still joinable, which ends the whole process.
  EXPECT_TRUE(refused.busy);
  EXPECT_NE(refused.text.find("send it again later"), std::string::npos) << refused.text;
  {
    std::lock_guard guard(lock);
    // The three entries are the holder's; the refused body must have left none.
    EXPECT_EQ(sink.entries.size(), 3u);
    barrier_released = true;
  }
  changed.notify_all();
  holder.join();
  EXPECT_EQ(first.text, "0x00000000\n0x00000000\n0x00000000\n");
  EXPECT_FALSE(first.busy);

  // Four entries can never fit a bound of three, yet the body is taken once nothing else is
  // unwritten. The barrier stays released, so this call needs no second thread.
  const EntryIntake::BatchAnswer large = intake.ReportLines("0\ta\tb\n0\ta\tb\n0\ta\tb\n0\ta\tb\n");
  EXPECT_FALSE(large.busy);
  EXPECT_EQ(large.lines, 4u);
  // Three from the first body and four from this one, none from the refused one.
  EXPECT_EQ(sink.entries.size(), 7u);
  // Every place came back.
  EXPECT_EQ(intake.Unwritten().TryTake(10), 3u);
}

// The module's reports of failed writes, read from its debug output: any report between the
// mark and the end of the barrier, or a run of failures still going on, and the answer of the
// body says that its entries may be missing instead of giving their statuses.
TEST(EntryIntake, ABodyWhoseEntriesMetAFailedWriteSaysTheyMayBeMissing) {
  // Both reports are whole lines with their line feed. The last step below shows why the full
  // wording counts: without "to the log file" a line is no report.
  constexpr std::string_view kBegins =
      "ZELOG: cannot write to the log file; entries are being lost\n";
  constexpr std::string_view kEnds = "ZELOG: 3 entries could not be written to the log file\n";
  RecordingSink sink;
  std::string output;          // what the module told its debugger since the last take
  std::string during_barrier;  // what it tells while it writes the body's entries
  FakeWebHandler handler(
      u"/zelto-log", [&](zelog::IWebRequest* request, std::uint32_t, std::uint32_t, std::uint32_t) {
        // Lets the report appear while the barrier runs, after the entries were handed over. The
        // exchange empties the string, so that the next barrier does not report it again.
        output += std::exchange(during_barrier, {});
        request->Vtbl->WriteText(request, "<z:status>0</z:status>");
      });
  WriteBarrier barrier(handler.Handler());
  // Each take empties the output, so a report is read once. Whether a run of failures is still
  // open must therefore be remembered from one body to the next.
  WriteLosses losses([&] { return std::exchange(output, {}); });
  EntryIntake intake(&sink.com, &barrier, &losses);

  struct Step {
    const char* name;
    std::string before;  // in the output before the body comes
    std::string during;  // written while its entries are written
    bool lost;
  };
  // The order matters, because an open run carries over: "the run goes on" prints nothing and is
  // still lost, since the step before it began a run that has not ended. The body during which the
  // run ends is lost too, and only the one after it is not.
  const Step steps[] = {
      {"quiet", "", "", false},
      {"the load talk of the module", "ZELOG: loaded\n", "ZELOG: unloaded\n", false},
      {"a run begins during the body", "", std::string(kBegins), true},
      {"the run goes on", "", "", true},
      {"the run ends during the body", "", std::string(kEnds), true},
      {"over before the body", std::string(kBegins) + std::string(kEnds), "", false},
      {"a run begins and ends during it", "", std::string(kBegins) + std::string(kEnds), true},
      {"a line like a report but not one", "", "ZELOG: 3 entries could not be written\n", false},
  };
  // The route answers such a body 507, the others 200.
  during_barrier = kBegins;
  // The sink answered this entry with success; being taken is not being written. The three posts
  // also close the run they open, so the steps below start without one.
  EXPECT_EQ(AnswerEntriesPost(&intake, "0\ta\tb\n").status, 507);
  during_barrier = kEnds;
  EXPECT_EQ(AnswerEntriesPost(&intake, "0\ta\tb\n").status, 507);
  EXPECT_EQ(AnswerEntriesPost(&intake, "0\ta\tb\n").status, 200);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Adds to the output before the body comes, so what it reports belongs to earlier entries. A
    // run that both began and ended there does not touch this body.
    output += step.before;
    during_barrier = step.during;
    const EntryIntake::BatchAnswer batch = intake.ReportLines("0\ta\tb\n1\tc\td\n");
    EXPECT_EQ(batch.lost, step.lost);
    // The barrier itself did succeed: lost and unconfirmed are separate findings, and neither
    // implies the other.
    EXPECT_FALSE(batch.unconfirmed);
    if (step.lost) {
      EXPECT_TRUE(batch.text.starts_with("error: the log file could not be written")) << batch.text;
      EXPECT_EQ(batch.text.find("0x00000000"), std::string::npos) << batch.text;
    } else {
      EXPECT_EQ(batch.text, "0x00000000\n0x00000000\n");
    }
  }
}

// Gives some options as two arguments and others as one with an equals sign. The list has no
// program name in front. The numbers are compared as text, "16" and "200", as they were given.
TEST(HostOptions, ReadsEveryOptionInBothForms) {
  const char* arguments[] = {"--listen",        "127.0.0.1:0", "--state-dir=/tmp/s",
                             "--config",        "/tmp/c.ini",  "--module=/m.so",
                             "--password-file", "/p",          "--module-memory-mib=16",
                             "--event-poll-us", "200"};
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseHostOptions(arguments, &options, &error)) << error;
  EXPECT_EQ(options.listen, "127.0.0.1:0");
  EXPECT_EQ(options.state_dir, "/tmp/s");
  EXPECT_EQ(options.config, "/tmp/c.ini");
  EXPECT_EQ(options.module, "/m.so");
  EXPECT_EQ(options.password_file, "/p");
  EXPECT_EQ(options.module_memory_mib, "16");
  EXPECT_EQ(options.event_poll_us, "200");

  // In turn: a missing value, an empty one, an unknown option, a name that only begins like a
  // known one, a port above 65535 and an address without a port. The last two show that the listen
  // address is checked while the options are read. Only the first list spells out its type, from
  // which the others take theirs.
  for (std::vector<const char*> bad : {std::vector<const char*>{"--listen"},
                                       {"--listen="},
                                       {"--port", "1"},
                                       {"--listenx=1"},
                                       {"--listen", "127.0.0.1:65536"},
                                       {"--listen=127.0.0.1"}}) {
    HostOptions ignored;
    // Emptied before each call, or a message left from the row before would satisfy the check that
    // this one gave a reason.
    error.clear();
    EXPECT_FALSE(ParseHostOptions(bad, &ignored, &error)) << bad.front();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace zelto::testing
