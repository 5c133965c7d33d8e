/*
 * Prepares a log root with its type switches on, runs logging for the tests that ask for it, and
 * passes their requests to HandleRequest. Entries go from Report through a queue to the file, and
 * WaitUntilWritten holds a test until they are there. Run builds on Handle and adds the checks
 * that a successful answer must pass.
 */
#include "tests/web/web_fixture.h"

#include <fstream>
#include <memory>

#include "host/counted_string.h"
#include "logstore/file_requests.h"
#include "logstore/line_reader.h"
#include "logstore/pending_entry.h"
#include "tests/support/config_switches.h"
#include "tests/support/counted_view.h"
#include "tests/support/wait_until.h"
#include "web/request_entry.h"

namespace zelto::testing {

namespace {}  // namespace

WebTest::WebTest() {
  // The switches have to be in place before LoadTypeSwitches reads them.
  UseAllSwitchesOn(root_);
  EXPECT_EQ(zelog::LoadTypeSwitches(), zelog::LOG_S_OK);
}

WebTest::~WebTest() {
  // This runs before the members are destroyed, so the root and the host still exist while logging
  // stops.
  if (logging_) zelog::StopLogging();
}

void WebTest::StartLogging() {
  ASSERT_EQ(zelog::StartLogging(), zelog::LOG_S_OK);
  // Set before the next check, so that logging is stopped even if that check fails.
  logging_ = true;
  ASSERT_TRUE(std::filesystem::exists(root_.LogFile(1)));
}

void WebTest::Report(zelog::EntryType type, const std::string& source, const std::string& status,
                     const std::string& information) {
  const zelog::CountedString sourceText = CountedView(source);
  const zelog::CountedString statusText = CountedView(status);
  const zelog::CountedString informationText = CountedView(information);
  // Empty information is passed as null, not as an empty string.
  ASSERT_EQ(zelog::WriteEntry(nullptr, type, &sourceText, &statusText,
                              information.empty() ? nullptr : &informationText),
            zelog::LOG_S_OK);
}

void WebTest::WaitUntilWritten() {
  // A read is urgent work behind every queued entry.
  zelog::ReadCursor cursor = 0;
  auto entry = std::make_unique<zelog::LogEntry>();
  // Only the wait matters, so the entry and the status are dropped.
  zelog::ReadNextEntry(&cursor, entry.get());
}

void WebTest::AppendToLogFile(const std::string& bytes) {
  std::ofstream file(root_.LogFile(1), std::ios::binary | std::ios::app);
  file << bytes;
  ASSERT_TRUE(file.good());
}

zelog::StatusCode WebTest::Handle(CapturedWebRequest& request, std::uint32_t fourth) {
  return zelog::HandleRequest(nullptr, request.Request(), kContext1, kContext2, fourth);
}

std::string WebTest::Run(const std::string& query) {
  CapturedWebRequest request(query);
  EXPECT_EQ(Handle(request), zelog::LOG_S_OK);
  EXPECT_EQ(request.Status(), 200u);
  EXPECT_EQ(request.Headers(), kAnswerHeaders);
  ExpectHeadersBeforeBody(request);
  return request.Body();
}

bool WebTest::AllBlocksFreed() {
  return WaitUntil([this] { return host_.LiveBlocks() == 0; });
}

std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  // The first field gets an opening quote and later ones the separator, so the fields 1 and a give
  // "1","a" and a line end. Quotes inside a field are not escaped.
  for (const std::string& field : fields) line += (line.empty() ? "\"" : "\",\"") + field;
  return line + "\"\r\n";
}

void ExpectHeadersBeforeBody(const CapturedWebRequest& request) {
  EXPECT_FALSE(request.HeaderAfterBody());
}

}  // namespace zelto::testing
