// A clear that comes between two reads of one listing: the listing's cursor then points into a
// new file, where it may fall in the middle of a line. The read must end the listing or give a
// whole line, never the tail of one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/counted_string.h"
#include "host/status.h"
#include "logstore/file_requests.h"
#include "logstore/line_reader.h"
#include "logstore/pending_entry.h"
#include "tests/support/config_switches.h"
#include "tests/support/counted_view.h"
#include "tests/support/platform_root.h"
#include "tests/support/test_host.h"

namespace zelto::testing {
namespace {

void Report(const std::string& status) {
  const std::string source = "listing";
  const zelog::CountedString sourceText = CountedView(source);
  const zelog::CountedString statusText = CountedView(status);
  ASSERT_EQ(zelog::WriteEntry(nullptr, 0, &sourceText, &statusText, nullptr), zelog::LOG_S_OK);
}

TEST(ClearUnderListing, ACursorFromBeforeTheClearReadsNoTailOfALine) {
  PlatformRootScope root;
  UseAllSwitchesOn(root);
  TestHost host;
  ModuleReferencesScope references(host);
  ASSERT_EQ(zelog::LoadTypeSwitches(), zelog::LOG_S_OK);
  ASSERT_EQ(zelog::StartLogging(), zelog::LOG_S_OK);

  Report("first");
  Report("second");
  zelog::ReadCursor cursor = 0;
  auto entry = std::make_unique<zelog::LogEntry>();
  ASSERT_EQ(zelog::ReadNextEntry(&cursor, entry.get()), zelog::LOG_S_OK);
  EXPECT_STREQ(entry->Status, "first");

  // The new first line is longer, so the old cursor falls inside it.
  ASSERT_EQ(zelog::ClearLog(), zelog::LOG_S_OK);
  Report("a status long enough to reach past the cursor");
  const zelog::StatusCode read = zelog::ReadNextEntry(&cursor, entry.get());
  EXPECT_EQ(read, zelog::LOG_E_NO_MORE_ENTRIES) << "read \"" << entry->Status << "\"";
  zelog::StopLogging();
}

}  // namespace
}  // namespace zelto::testing
