// A page that waits for entries, on a host that parks waiting requests itself: the module asks
// the host to call again instead of waiting in HandleRequest, answers a refusal at once, and
// never defers a page that has something to show.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "logstore/change_count.h"
#include "tests/support/xml_document.h"
#include "tests/web/web_fixture.h"

namespace zelto::testing {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// The page's summary in an XML answer (Envelope, enum-log-reply, z:page), or null.
const XmlElement* PageSummary(const XmlParse& parse) {
  const auto replies = parse.Root.ChildrenNamed("enum-log-reply");
  if (replies.empty()) return nullptr;
  const auto pages = replies.front()->ChildrenNamed("z:page");
  return pages.empty() ? nullptr : pages.front();
}

class PageDeferralTest : public WebTest {
 protected:
  void SetUp() override {
    StartLogging();
    Report(1, "billing", "first");
    WaitUntilWritten();
    const XmlParse page = ParseXml(Run("x=Enum&path=current"));
    ASSERT_TRUE(page.WellFormed) << page.Error;
    const XmlElement* summary = PageSummary(page);
    ASSERT_TRUE(summary != nullptr && summary->TextOf("z:newer") != nullptr);
    end_ = *summary->TextOf("z:newer");
  }
  std::string end_;
};

TEST_F(PageDeferralTest, AWaitAtTheEndIsHandedToTheHostWithWhatItWatches) {
  CapturedWebRequest request("x=Enum&path=current&from=" + end_ + "&wait=20");
  request.OfferDeferral(zelog::LOG_S_OK);
  const std::uint32_t before = zelog::LogChangeCount();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "it waited";
  ASSERT_EQ(request.Deferrals().size(), 1u);
  const CapturedWebRequest::Deferral& deferral = request.Deferrals().front();
  EXPECT_EQ(deferral.seen, before);
  EXPECT_EQ(deferral.wait_ticks, 20 * kTicksPerSecond);
  EXPECT_EQ(deferral.recheck_ticks, kTicksPerSecond);
  EXPECT_EQ(request.Body(), "") << "a deferred request writes nothing";
  EXPECT_TRUE(AllBlocksFreed());

  // The count the host watches moves with the next entry; the host's next call then finds it.
  ASSERT_NE(deferral.changes, nullptr);
  Report(2, "billing", "second");
  EXPECT_NE(zelog::ILogChanges_GetChangeCount(deferral.changes), deferral.seen);
  WaitUntilWritten();
  CapturedWebRequest again("x=Enum&path=current&from=" + end_ + "&wait=20");
  again.OfferDeferral(zelog::LOG_S_OK);
  EXPECT_EQ(Handle(again), zelog::LOG_S_OK);
  EXPECT_TRUE(again.Deferrals().empty());
  EXPECT_NE(again.Body().find("<z:status>second</z:status>"), std::string::npos) << again.Body();
}

TEST_F(PageDeferralTest, ARefusedDeferralIsAnsweredAtOnceWithTheCursorToGoOnFrom) {
  CapturedWebRequest request("x=Enum&path=current&from=" + end_ + "&wait=20");
  request.OfferDeferral(zelog::HOST_E_UNAVAILABLE);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "it waited";
  EXPECT_EQ(request.Deferrals().size(), 1u);
  EXPECT_EQ(request.Status(), 200u);
  const XmlParse page = ParseXml(request.Body());
  ASSERT_TRUE(page.WellFormed) << page.Error << request.Body();
  const XmlElement* summary = PageSummary(page);
  ASSERT_TRUE(summary != nullptr && summary->TextOf("z:newer") != nullptr);
  EXPECT_EQ(*summary->TextOf("z:count"), "0");
  EXPECT_EQ(*summary->TextOf("z:newer"), end_);
}

TEST_F(PageDeferralTest, OnlyAPageWithNothingToShowIsDeferred) {
  const std::string from_start = "x=Enum&path=current&from=0&wait=20";
  const std::string without_wait = "x=Enum&path=current&from=" + end_;
  for (const std::string& query : {from_start, without_wait}) {
    SCOPED_TRACE(query);
    CapturedWebRequest request(query);
    request.OfferDeferral(zelog::LOG_S_OK);
    EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
    EXPECT_TRUE(request.Deferrals().empty());
    EXPECT_TRUE(request.AnswerShared()) << "a page is the same for every alike request";
    EXPECT_EQ(request.Status(), 200u);
    EXPECT_TRUE(ParseXml(request.Body()).WellFormed) << request.Body();
  }
}

// Only a page may be shared: a clear changes the log, and a listing or the file list is no page.
TEST_F(PageDeferralTest, NoAnswerButAPageSaysItMayBeShared) {
  for (const std::optional<std::string>& query :
       {std::optional<std::string>("x=Clear"), std::optional<std::string>("x=Enum&path=*"),
        std::optional<std::string>("x=Enum"), std::optional<std::string>()}) {
    SCOPED_TRACE(query.value_or("(no query)"));
    CapturedWebRequest request(query);
    request.OfferDeferral(zelog::LOG_S_OK);
    Handle(request);
    EXPECT_EQ(request.Status(), 200u);
    EXPECT_FALSE(request.AnswerShared());
    EXPECT_TRUE(request.Deferrals().empty());
  }
}

// The host's next call would hand over the same cursor, so entries a filter leaves out are not
// waited past (and read again on every call) but answered at once: an empty page that goes on
// after them.
TEST_F(PageDeferralTest, EntriesTheFilterLeavesOutAreAnsweredWithTheCursorPastThem) {
  Report(1, "billing", "not an error");
  WaitUntilWritten();
  CapturedWebRequest request("x=Enum&path=current&type=error&from=" + end_ + "&wait=20");
  request.OfferDeferral(zelog::LOG_S_OK);
  EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
  EXPECT_TRUE(request.Deferrals().empty());
  const XmlParse page = ParseXml(request.Body());
  ASSERT_TRUE(page.WellFormed) << page.Error << request.Body();
  const XmlElement* summary = PageSummary(page);
  ASSERT_TRUE(summary != nullptr && summary->TextOf("z:newer") != nullptr);
  EXPECT_EQ(*summary->TextOf("z:count"), "0");
  EXPECT_NE(*summary->TextOf("z:newer"), end_);

  // From past them nothing is left to read, and the wait goes to the host.
  CapturedWebRequest after("x=Enum&path=current&type=error&from=" + *summary->TextOf("z:newer") +
                           "&wait=20");
  after.OfferDeferral(zelog::LOG_S_OK);
  EXPECT_EQ(Handle(after), zelog::LOG_S_OK);
  EXPECT_EQ(after.Deferrals().size(), 1u);
}

}  // namespace
}  // namespace zelto::testing
