// A fresh platform root, a test host installed as the module's, and helpers to write entries
// and read them back through the log store's own paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/counted_string.h"
#include "host/status.h"
#include "logstore/line_reader.h"
#include "tests/support/counted_view.h"
#include "tests/support/platform_root.h"
#include "tests/support/test_host.h"

namespace zelto::testing {

// A CountedString over its own copy of the text.
class Text {
 public:
  explicit Text(std::string text) : text_(std::move(text)), counted_(CountedView(text_)) {}
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const zelog::CountedString* get() const { return &counted_; }
  zelog::CountedString* mutable_counted() { return &counted_; }

 private:
  std::string text_;
  zelog::CountedString counted_;
};

struct ReadBack {
  zelog::EntryType Type;
  std::string CreationTime, Source, Status, Information;
};

// The number n of the current zeerror<n>.log, or 0 before one was chosen.
int CurrentLogNumber();

class LoggingTest : public ::testing::Test {
 protected:
  PlatformRootScope root_;
  TestHost host_;
  ModuleReferencesScope references_{host_};

  // The worker calls through the test host: it must be gone before the host is.
  ~LoggingTest() override;

  // All four types switched on, the switches loaded and logging started.
  void StartWithAllSwitchesOn();
  zelog::StatusCode Write(zelog::EntryType type, const std::string& source,
                          const std::string& status,
                          const std::optional<std::string>& information = std::nullopt);
  // Every line from cursor 0 through ReadNextEntry, until it fails; that failure must be
  // LOG_E_NO_MORE_ENTRIES.
  std::vector<ReadBack> ReadAll();
  // Returns once every entry queued so far is in the file.
  void WaitUntilWritten();
  // The bytes of the current log file, after everything queued so far has been written.
  std::string CurrentFileBytes();
};

}  // namespace zelto::testing
