// What the web tests share: a fresh platform root with all four types switched on, a test host
// installed as the module's host, real logging on the real worker, and small helpers to report
// entries and to run requests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/log_sink.h"
#include "host/status.h"
#include "tests/support/captured_web_request.h"
#include "tests/support/platform_root.h"
#include "tests/support/test_host.h"

namespace zelto::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Every 200 answer carries these, in this order.
inline const HeaderList kAnswerHeaders = {
    {"Cache-control", "no-cache"}, {"Content-Type", "text/xml"}, {"Transfer-Encoding", "chunked"}};

inline constexpr std::uint32_t kContext1 = 7;
inline constexpr std::uint32_t kContext2 = 9;

class WebTest : public ::testing::Test {
 protected:
  WebTest();
  ~WebTest() override;

  // Starts logging into a fresh log file (zeerror1.log of this root) and stops it at the end.
  void StartLogging();

  // Reports an entry through the log sink, as a component would.
  void Report(zelog::EntryType type, const std::string& source, const std::string& status,
              const std::string& information = "");

  // Returns once every entry reported so far is in the file.
  void WaitUntilWritten();

  // Appends bytes to the current log file as they stand, around the log store.
  void AppendToLogFile(const std::string& bytes);

  // HandleRequest as the host calls it, with non-zero context words.
  zelog::StatusCode Handle(CapturedWebRequest& request, std::uint32_t fourth = 0);

  // Runs a query whose method answers with status 200 and the three headers before the body,
  // and gives the body.
  std::string Run(const std::string& query);

  // Waits until every block of this host has been given back (a worker may free a request
  // block just after its requester has gone on). False when that does not happen in time.
  bool AllBlocksFreed();

  PlatformRootScope root_;
  TestHost host_;
  ModuleReferencesScope references_{host_};

 private:
  bool logging_ = false;
};

// A log line as the writer puts it on disk.
std::string Line(const std::vector<std::string>& fields);

// No header or status after the first body piece: the host may have sent them already.
void ExpectHeadersBeforeBody(const CapturedWebRequest& request);

}  // namespace zelto::testing
