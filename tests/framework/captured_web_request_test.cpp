#include "tests/support/captured_web_request.h"

#include <gtest/gtest.h>

#include "framework/services/process_host_services.h"

namespace zelto::testing {
namespace {

struct QueryCase {
  const char* query;
  std::u16string units;
};

TEST(CapturedWebRequestTest, QueryIsHandedOutAsNulTerminatedUtf16) {
  const QueryCase cases[] = {
      {"Clear", u"Clear"},
      {"", u""},
      {"a=%C3%A9", u"a=%C3%A9"},                           // raw: no decoding of escapes
      {"\xC3\xA9", u"\u00e9"},                             // UTF-8 is decoded
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                 // into a surrogate pair
      {"\xFF\xC3", std::u16string{u'\u00ff', u'\u00c3'}},  // bytes that are not UTF-8 stay bytes
      {"\xC0\xAF", std::u16string{u'\u00c0', u'\u00af'}},  // an overlong form is not UTF-8
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.query);
    CapturedWebRequest captured(std::string(c.query));
    zelog::IWebRequest* request = captured.Request();
    std::uintptr_t word = 1;
    zelog::CountedWideString* query = nullptr;
    ASSERT_EQ(request->Vtbl->GetQuery(request, &word, &query), 0u);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(std::u16string(query->Buffer, query->Length / 2), c.units);
    EXPECT_EQ(query->Buffer[query->Length / 2], u'\0');
  }
}

TEST(CapturedWebRequestTest, NoQueryFailsGetQuery) {
  CapturedWebRequest captured;
  zelog::IWebRequest* request = captured.Request();
  std::uintptr_t word = 0;
  zelog::CountedWideString* query = nullptr;
  EXPECT_TRUE(zelog::IsFailure(request->Vtbl->GetQuery(request, &word, &query)));
  EXPECT_EQ(query, nullptr);
}

TEST(CapturedWebRequestTest, RecordsTheResponseAndHeadersAfterBody) {
  CapturedWebRequest captured;
  zelog::IWebRequest* request = captured.Request();
  zelog::IHostServices* host = ProcessHostServices();
  const char* value = "text/xml";
  EXPECT_EQ(request->Vtbl->SetStatus(request, 200), 0u);
  EXPECT_EQ(request->Vtbl->SetHeader(request, "Content-Type",
                                     host->Vtbl->PrepareHeaderValue(host, value, value)),
            0u);
  EXPECT_FALSE(captured.HeaderAfterBody());
  EXPECT_EQ(request->Vtbl->WriteText(request, "<a>"), 0u);
  EXPECT_EQ(request->Vtbl->WriteText(request, "</a>"), 0u);
  EXPECT_FALSE(captured.HeaderAfterBody());
  EXPECT_EQ(request->Vtbl->SetStatus(request, 500), 0u);
  EXPECT_TRUE(captured.HeaderAfterBody());
  EXPECT_EQ(captured.Status(), 500u);
  ASSERT_EQ(captured.Headers().size(), 1u);
  EXPECT_EQ(captured.Headers()[0].first, "Content-Type");
  EXPECT_EQ(captured.Headers()[0].second, "text/xml");
  EXPECT_EQ(captured.Body(), "<a></a>");
  EXPECT_EQ(captured.WriteCount(), 2u);
}

}  // namespace
}  // namespace zelto::testing
