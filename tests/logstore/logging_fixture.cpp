/*
 * Drives the log store from outside: logging is started, entries go in through WriteEntry and come
 * back through ReadNextEntry. Reads wait behind the queued writes, so a finished read also serves
 * as the barrier that CurrentFileBytes needs before it opens the file. The destructor body stops
 * logging while the fixture's host and root still exist, since members are destroyed after it.
 */
#include "tests/logstore/logging_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "logstore/file_requests.h"
#include "logstore/file_set.h"
#include "logstore/pending_entry.h"
#include "tests/support/config_switches.h"

namespace zelto::testing {

LoggingTest::~LoggingTest() { zelog::StopLogging(); }

void LoggingTest::StartWithAllSwitchesOn() {
  UseAllSwitchesOn(root_);
  ASSERT_EQ(zelog::LoadTypeSwitches(), zelog::LOG_S_OK);
  ASSERT_EQ(zelog::StartLogging(), zelog::LOG_S_OK);
}

zelog::StatusCode LoggingTest::Write(zelog::EntryType type, const std::string& source,
                                     const std::string& status,
                                     const std::optional<std::string>& information) {
  // An absent information goes out as a null pointer, an empty one as a counted string over no
  // text, so the two stay distinct.
  Text sourceText(source), statusText(status), informationText(information.value_or(""));
  return zelog::WriteEntry(nullptr, type, sourceText.get(), statusText.get(),
                           information ? informationText.get() : nullptr);
}

std::vector<ReadBack> LoggingTest::ReadAll() {
  std::vector<ReadBack> lines;
  zelog::ReadCursor cursor = 0;
  auto entry = std::make_unique<zelog::LogEntry>();
  zelog::StatusCode status;
  while ((status = zelog::ReadNextEntry(&cursor, entry.get())) == zelog::LOG_S_OK) {
    lines.push_back(
        {entry->Type, entry->CreationTime, entry->Source, entry->Status, entry->Information});
  }
  EXPECT_EQ(status, zelog::LOG_E_NO_MORE_ENTRIES);
  return lines;
}

void LoggingTest::WaitUntilWritten() {
  // A read request runs after every entry queued before it. Its wait may run out while a long
  // queue drains; a new request then waits behind the same entries.
  zelog::ReadCursor cursor = 0;
  auto entry = std::make_unique<zelog::LogEntry>();
  while (zelog::ReadNextEntry(&cursor, entry.get()) == zelog::HOST_E_TIMEOUT) {
  }
}

std::string LoggingTest::CurrentFileBytes() {
  WaitUntilWritten();
  return ReadFileBytes(root_.LogFile(CurrentLogNumber()));
}

int CurrentLogNumber() {
  const char* name = std::strstr(zelog::CurrentLogPath, "zeerror");
  // Skips the seven letters of the name; atoi then stops at the dot, so zeerror12.log gives 12.
  return name == nullptr ? 0 : std::atoi(name + 7);
}

}  // namespace zelto::testing
