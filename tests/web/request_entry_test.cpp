/*
 * Checks how a query is split into parameters, how its first value picks a method, and what the
 * host gets back. QueryGrammar dispatches through a table of recording methods that leave their
 * arguments in LastCall, so the parsed list can be compared with the expected one. Other tests go
 * through HandleRequest and the module's own methods, or call the parser and Describe directly.
 * Tests that parse a query also check that its records have been given back to the host.
 */
#include "web/request_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/registered_path.h"
#include "host/identifiers.h"
#include "tests/web/web_fixture.h"
#include "web/query_parameters.h"

namespace zelto::testing {
namespace {

using ParameterList = std::vector<std::pair<std::u16string, std::u16string>>;

// What a method was called with.
struct MethodCall {
  std::string Method;
  std::uint32_t Context1 = 0;
  std::uint32_t Context2 = 0;
  // The pairs after the one that chose the method, copied because the parsed records are freed
  // before the test compares them.
  ParameterList Rest;
};

// The method table holds plain functions, so a recorded call can reach the test only through a
// global.
std::optional<MethodCall> LastCall;

// The list is circular and its head is not a record, so the walk ends on coming back to the head,
// and an empty list gives no parameters. Each node sits inside a QueryParameter, and the macro
// steps from the link back to its record.
ParameterList ParametersOf(zelog::ListLinks* head) {
  ParameterList parameters;
  for (zelog::ListLinks* node = head->Next; node != head; node = node->Next) {
    auto* parameter = ZELOG_CONTAINING_RECORD(node, zelog::QueryParameter, Links);
    parameters.emplace_back(parameter->Name, parameter->Value);
  }
  return parameters;
}

void Record(const char* method, std::uint32_t context1, std::uint32_t context2,
            zelog::ListLinks* parameters) {
  LastCall = MethodCall{method, context1, context2, ParametersOf(parameters)};
}
void RecordEnum(std::uint32_t c1, std::uint32_t c2, zelog::IWebRequest*, zelog::ListLinks* p) {
  Record("Enum", c1, c2, p);
}
void RecordClear(std::uint32_t c1, std::uint32_t c2, zelog::IWebRequest*, zelog::ListLinks* p) {
  Record("Clear", c1, c2, p);
}

// Both sizes are in bytes, first without and then with the closing NUL: Enum has 4 units, so 8 and
// 10, and Clear has 5, so 10 and 12.
const zelog::CountedWideString kEnum = {8, 10, const_cast<char16_t*>(u"Enum")};
const zelog::CountedWideString kClear = {10, 12, const_cast<char16_t*>(u"Clear")};
// The row of nulls marks the end of the table.
const zelog::MethodTableRow kRecordingTable[] = {
    {&kEnum, RecordEnum, 0}, {&kClear, RecordClear, 0}, {nullptr, nullptr, 0}};

struct QueryCase {
  std::string label;
  std::string query;
  unsigned status;     // 0 when a method ran: the recording methods set none
  std::string method;  // the method that ran, or empty
  ParameterList rest;  // what it received
};

// Two failures are kept apart: 500 when the query cannot be parsed, 400 when it parses but its
// first value names no method. A pair splits at its first '=', so x=Enum=1 parses with the value
// Enum=1 and gives 400, while Clear alone has no '=' and gives 500. The '&' that ends a value is
// dropped and a further one belongs to the next name, so x=Enum&&y=1 passes on a parameter named
// &y.
std::vector<QueryCase> QueryCases() {
  // The longest name and value that are accepted. The cases try each at its limit and with one
  // unit more, which gives 500.
  const std::string n127(127, 'n');
  const std::string v3072(3072, 'v');
  std::string e127;
  // The 127 units take 254 bytes in UTF-8, so a limit counted in bytes would wrongly refuse this
  // name.
  for (int i = 0; i < 127; ++i) e127 += "\xC3\xA9";  // each one UTF-16 unit
  const std::u16string e127units(127, u'\u00E9');
  return {
      {"x=Clear", "x=Clear", 0, "Clear", {}},
      {"the name plays no part, case neither", "method=clear", 0, "Clear", {}},
      {"empty name", "=CLEAR", 0, "Clear", {}},
      {"no '='", "Clear", 500, "", {}},
      {"'=' is the last unit", "x=", 500, "", {}},
      {"empty query", "", 500, "", {}},
      {"empty first value names nothing", "x=&y=Clear", 400, "", {}},
      {"'&' at the end", "x=Clear&", 0, "Clear", {}},
      {"'&' belongs to the name", "a&b=Enum", 0, "Enum", {}},
      {"'=' belongs to the value", "x=Enum=1", 400, "", {}},
      {"nothing is decoded", "x=%43lear", 400, "", {}},
      {"'+' stays '+'", "x=Enum+", 400, "", {}},
      {"the method gets the rest", "m=Enum&path=x", 0, "Enum", {{u"path", u"x"}}},
      {"a later pair whose '=' ends the query", "x=Clear&y=1&z=", 500, "", {}},
      {"further parameters in order", "x=Clear&y=1&z=2", 0, "Clear", {{u"y", u"1"}, {u"z", u"2"}}},
      {"repeated '&' starts a name", "x=Enum&&y=1", 0, "Enum", {{u"&y", u"1"}}},
      {"empty value after the first", "x=Enum&y=&z=3", 0, "Enum", {{u"y", u""}, {u"z", u"3"}}},
      {"a later pair without '='", "x=Enum&y", 500, "", {}},
      {"first unit NUL", std::string("\0x=Enum", 7), 400, "", {}},
      {"name of 127 units", n127 + "=Enum", 0, "Enum", {}},
      {"name of 128 units", n127 + "n=Enum", 500, "", {}},
      {"value of 3,072 units, 1,024 bytes as %XX",
       "x=Enum&v=" + v3072,
       0,
       "Enum",
       {{u"v", std::u16string(v3072.begin(), v3072.end())}}},
      {"value of 3,073 units", "x=Enum&v=" + v3072 + "v", 500, "", {}},
      {"first value of 3,072 units names no method", "x=" + v3072, 400, "", {}},
      {"non-ASCII units pass unchanged",
       "\xC3\xBC=Enum&\xC3\xA4=\xE2\x82\xAC",
       0,
       "Enum",
       {{u"\u00E4", u"\u20AC"}}},
      {"units are counted, not bytes: 127",
       "x=Enum&" + e127 + "=1",
       0,
       "Enum",
       {{e127units, u"1"}}},
      {"units are counted, not bytes: 128", "x=Enum&" + e127 + "\xC3\xA9=1", 500, "", {}},
      {"non-ASCII value names no method", "x=\xC3\x89num", 400, "", {}},
  };
}

class RequestEntryTest : public WebTest {};

TEST_F(RequestEntryTest, QueryGrammar) {
  for (const QueryCase& c : QueryCases()) {
    SCOPED_TRACE(c.label);
    // Otherwise a case in which no method runs would still see the call of the case before.
    LastCall.reset();
    CapturedWebRequest request(c.query);
    zelog::DispatchMethodFrom(kRecordingTable, request.Request(), kContext1, kContext2);
    EXPECT_EQ(request.Status(), c.status);
    EXPECT_TRUE(request.Headers().empty());
    EXPECT_EQ(request.Body(), "");
    if (c.method.empty()) {
      EXPECT_FALSE(LastCall.has_value());
    } else if (!LastCall) {
      ADD_FAILURE() << "no method ran";
    } else {
      EXPECT_EQ(LastCall->Method, c.method);
      EXPECT_EQ(LastCall->Context1, kContext1);
      EXPECT_EQ(LastCall->Context2, kContext2);
      EXPECT_EQ(LastCall->Rest, c.rest);
    }
    // This needs no wait as in AllBlocksFreed, because these tests never start logging.
    EXPECT_EQ(host_.LiveBlocks(), 0u) << "a parameter record outlived its request";
  }
}

// The result returned to the host and the status set on the request are separate: an unparsable
// query gives 500 but still returns LOG_S_OK. Status 0 means that none was set.
struct RequestCase {
  std::string label;
  std::uint32_t context1;
  std::uint32_t context2;
  // Has to be 0. Other values are refused before the query is looked at, so the answer is 400 even
  // when there is no query.
  std::uint32_t fourth;
  std::optional<std::string> query;
  unsigned status;
  zelog::StatusCode result;
  bool answered;  // the three headers and status 200
};

TEST_F(RequestEntryTest, RequestChecksAndDispatchThroughTheMethodTable) {
  const std::vector<RequestCase> cases = {
      {"both context words 0", 0, 0, 0, "x=Enum", 0, zelog::LOG_E_INVALID_PARAMETER, false},
      {"one context word is enough", 0, 5, 0, "x=Enum", 200, zelog::LOG_S_OK, true},
      {"fourth word set: 400 before the query", 7, 9, 1, "x=Clear", 400,
       zelog::LOG_E_REQUEST_REJECTED, false},
      {"fourth word set without a query", 7, 9, 2, std::nullopt, 400, zelog::LOG_E_REQUEST_REJECTED,
       false},
      {"unparsable query: 500, GetQuery's status", 7, 9, 0, "Clear", 500, zelog::LOG_S_OK, false},
      {"unknown method: 400, GetQuery's status", 7, 9, 0, "x=List", 400, zelog::LOG_S_OK, false},
      {"Enum", 7, 9, 0, "x=Enum", 200, zelog::LOG_S_OK, true},
      {"Enum in any case, with a parameter that is not path", 7, 9, 0, "X=eNuM&paths=x", 200,
       zelog::LOG_S_OK, true},
      {"Enum with further parameters", 7, 9, 0, "x=Enum&a=1&b=2", 200, zelog::LOG_S_OK, true},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.label);
    CapturedWebRequest request(c.query);
    EXPECT_EQ(zelog::HandleRequest(nullptr, request.Request(), c.context1, c.context2, c.fourth),
              c.result);
    EXPECT_EQ(request.Status(), c.status);
    EXPECT_EQ(request.Headers(), c.answered ? kAnswerHeaders : HeaderList{});
    EXPECT_EQ(request.Body(), "");
    EXPECT_EQ(request.WriteCount(), 0u);
    ExpectHeadersBeforeBody(request);
    EXPECT_EQ(host_.LiveBlocks(), 0u);
  }
  // Without a request there is nowhere to set a status, so the result is the only sign of the
  // error.
  EXPECT_EQ(zelog::HandleRequest(nullptr, nullptr, 7, 9, 0), zelog::LOG_E_INVALID_PARAMETER);
}

TEST_F(RequestEntryTest, NoMemoryWhileParsingGives500AndFreesEveryRecord) {
  bool fired = true;
  // Each round fails a later allocation, and the loop ends with the first round that finishes
  // before reaching the armed call. With one allocation for each of the three parameters, rounds 1
  // to 3 give 500 and round 4 gives 200.
  for (unsigned k = 1; fired; ++k) {
    SCOPED_TRACE("Allocate fails at call " + std::to_string(k));
    CapturedWebRequest request("x=Enum&b=2&c=3");
    host_.FailCall(HostSlot::Allocate, k);
    EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
    fired = host_.FaultFired();
    host_.Disarm();
    if (fired) {
      EXPECT_EQ(request.Status(), 500u);
      EXPECT_TRUE(request.Headers().empty());
    } else {
      EXPECT_EQ(request.Status(), 200u);
      EXPECT_EQ(request.Headers(), kAnswerHeaders);
    }
    EXPECT_EQ(host_.LiveBlocks(), 0u);
    // Keeps the loop from running forever if the fault fired in every round.
    ASSERT_LT(k, 10u) << "the query holds three records";
  }
}

TEST_F(RequestEntryTest, FindParameterComparesNamesWithoutRegardToCase) {
  CapturedWebRequest request("x=Enum&Path=first&path=second&q=1");
  zelog::ListLinks parameters;
  // The head has to be a valid empty list before ParseQuery links records to it.
  zelog::InitializeList(&parameters);
  ASSERT_EQ(zelog::ParseQuery(request.Request(), &parameters), zelog::LOG_S_OK);
  // Both Path and path match, and the first in query order is the one returned.
  const zelog::QueryParameter* path = zelog::FindParameter(&parameters, u"path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::u16string(path->Value), u"first");
  // The start of a name is not a match.
  EXPECT_EQ(zelog::FindParameter(&parameters, u"pat"), nullptr);
  // The caller owns the records after ParseQuery. This frees them and leaves the head as an empty
  // list, so the path pointer must not be used afterwards.
  zelog::FreeParameters(&parameters);
  EXPECT_TRUE(zelog::IsListEmpty(&parameters));
  EXPECT_EQ(host_.LiveBlocks(), 0u);
}

TEST_F(RequestEntryTest, DescribeHandsOutFlagsPathAndKind) {
  const std::u16string path = u"/zelto-log";
  std::copy(path.begin(), path.end(), zelog::RegisteredPath.Buffer);
  // Length counts bytes and leaves out any NUL: the 10 units here make 20.
  zelog::RegisteredPath.Length = static_cast<std::uint16_t>(path.size() * sizeof(char16_t));

  // The two words passed on, this value and its complement, must have no effect on what is handed
  // out.
  for (std::uint32_t reserved : {0u, 1u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(reserved);
    char16_t buffer[128] = {};
    // The capacity is in bytes as well, 256 for 128 units, and the length starts at 0 for Describe
    // to fill in.
    zelog::CountedWideString out = {0, sizeof(buffer), buffer};
    // Starts with other bits set, so the 3 expected below shows that Describe overwrites the flags
    // and does not merely add to them.
    std::uint32_t flags = 0xFFFF;
    GUID kind = {};
    EXPECT_EQ(zelog::Describe(nullptr, reserved, ~reserved, &flags, &out, &kind), zelog::LOG_S_OK);
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(std::u16string(buffer, out.Length / sizeof(char16_t)), path);
    EXPECT_TRUE(zelog::IsEqualId(&kind, &zelog::GUID_WebHandlerKind));
  }
}

}  // namespace
}  // namespace zelto::testing
