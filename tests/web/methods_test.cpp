/*
 * Sends clear and enumerate queries through the fixture to the request handler, then checks the
 * reply text, the log file on disk and the host's live blocks. ListedSources sends a request
 * without a query and reads the XML listing that comes back, which is how the tests see what the
 * log holds around a clear. A test that reports entries has to call StartLogging first.
 */
#include "web/methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logstore/file_requests.h"
#include "tests/support/xml_document.h"
#include "tests/web/web_fixture.h"
#include "web/request_entry.h"

namespace zelto::testing {
namespace {

// The status is spliced in as text because a clear reply carries lower-case hex without a prefix,
// such as c7a90001, while the listing below writes 0x and capitals.
std::string ClearReply(const std::string& status) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
         "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
         "<clear-log-reply xmlns:z=\"zelto-log\">\n"
         "<z:status>" +
         status + "</z:status></clear-log-reply>\n</Envelope>\n";
}

const std::string kEmptyListing =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<zelto-log-objects xmlns:z=\"zelto-log\">\n"
    "<z:status>0xC7A90009</z:status></zelto-log-objects>\n";

class MethodsTest : public WebTest {
 protected:
  // Gives the sources in document order, or an empty vector when the listing has no entry
  // elements. An entry without a source fails the test through the exception that at(0) throws.
  std::vector<std::string> ListedSources() {
    CapturedWebRequest request;
    Handle(request);
    const XmlParse parse = ParseXml(request.Body());
    EXPECT_TRUE(parse.WellFormed) << parse.Error;
    std::vector<std::string> sources;
    for (const XmlElement* entry : parse.Root.ChildrenIn("zelto-log", "entry")) {
      sources.push_back(entry->ChildrenIn("zelto-log", "source-component").at(0)->Text);
    }
    return sources;
  }
};

TEST_F(MethodsTest, ClearEmptiesTheCurrentFileAndReplies) {
  StartLogging();
  Report(1, "a", "one");
  Report(2, "b", "two", "more");
  ASSERT_EQ(ListedSources(), (std::vector<std::string>{"a", "b"}));

  const std::string reply = Run("method=clear&y=1");
  EXPECT_EQ(reply, ClearReply("0"));
  const XmlParse parse = ParseXml(reply);
  ASSERT_TRUE(parse.WellFormed) << parse.Error;
  EXPECT_EQ(parse.Root.Namespace, "http://schemas.xmlsoap.org/soap/envelope/");
  EXPECT_EQ(parse.Root.Local, "Envelope");
  ASSERT_EQ(parse.Root.Children.size(), 1u);
  const XmlElement& clearReply = parse.Root.Children[0];
  // The element has no prefix, so it inherits the Envelope's default namespace; only the status
  // inside is in zelto-log.
  EXPECT_EQ(clearReply.Namespace, "http://schemas.xmlsoap.org/soap/envelope/");
  EXPECT_EQ(clearReply.Local, "clear-log-reply");
  ASSERT_EQ(clearReply.ChildrenIn("zelto-log", "status").size(), 1u);
  EXPECT_EQ(clearReply.ChildrenIn("zelto-log", "status")[0]->Text, "0");

  // A clear must leave an empty file behind, not a missing one.
  EXPECT_TRUE(std::filesystem::exists(root_.LogFile(1)));
  EXPECT_EQ(ReadFileBytes(root_.LogFile(1)), "");
  CapturedWebRequest listing;
  EXPECT_EQ(Handle(listing), zelog::LOG_E_NO_MORE_ENTRIES);
  EXPECT_EQ(listing.Body(), kEmptyListing);
  EXPECT_TRUE(AllBlocksFreed());
}

TEST_F(MethodsTest, EntriesReportedBeforeAClearAreNotInTheNewFile) {
  StartLogging();
  Report(1, "before", "x");
  EXPECT_EQ(Run("x=Clear"), ClearReply("0"));
  Report(1, "after", "y");
  EXPECT_EQ(ListedSources(), std::vector<std::string>{"after"});
}

TEST_F(MethodsTest, AFailedClearIsAnsweredWithItsCode) {
  StartLogging();
  Report(1, "before", "x");
  ASSERT_EQ(ListedSources(), std::vector<std::string>{"before"});
  // A directory in the file's place can be neither deleted as a file nor opened for appending.
  std::filesystem::remove(root_.LogFile(1));
  // The child keeps the directory non-empty, so a delete that accepts empty directories fails too.
  std::filesystem::create_directories(root_.LogFile(1) / "held");
  // Run also requires status 200, so the failure shows only in the reply's body.
  EXPECT_EQ(Run("x=Clear"), ClearReply("c7a90001"));
}

TEST_F(MethodsTest, NoMemoryForTheClearIsAnsweredWithItsCode) {
  StartLogging();
  host_.FailCall(HostSlot::Allocate, 2);  // the first is the query's one record
  EXPECT_EQ(Run("x=CLEAR"), ClearReply("c7a90005"));
  EXPECT_TRUE(host_.FaultFired());
  EXPECT_TRUE(AllBlocksFreed());
}

TEST_F(MethodsTest, EnumWithoutAPathAnswersWithTheHeadersAndNoBody) {
  // The last query has pathname, which must not be taken for path.
  for (const char* query : {"x=Enum", "x=enum&y=1", "x=Enum&pathname=zeerror1.log&a=1"}) {
    SCOPED_TRACE(query);
    CapturedWebRequest request(query);
    EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
    EXPECT_EQ(request.Status(), 200u);
    EXPECT_EQ(request.Headers(), kAnswerHeaders);
    EXPECT_EQ(request.WriteCount(), 0u);
    EXPECT_EQ(request.Body(), "");
    EXPECT_TRUE(AllBlocksFreed());
  }
}

}  // namespace
}  // namespace zelto::testing
