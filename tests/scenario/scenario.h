// A whole scenario against the shipped module, as a host runs it: start-up through
// DllGetClassObject, entries reported through ILogSink, a listing, a clear, more entries and
// another listing. Every step keeps what a fault may change and what it may not: an entry
// reported with success and not cleared stays, every answer is well-formed or a bare status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/activation/module_loader.h"
#include "host/log_sink.h"
#include "host/web_handler.h"
#include "tests/support/platform_root.h"
#include "tests/support/test_host.h"

namespace zelto::testing {

class Scenario {
 public:
  // The host's class objects are registered with host's services; nothing else happens yet.
  Scenario(const PlatformRootScope& root, TestHost& host);
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  // Loads and registers the module and creates a sink and a web handler. False when a step
  // failed with a failure status, which is then an allowed end of the scenario. Called again,
  // it creates what it does not have yet.
  bool Start();
  // Reports count numbered entries. Those answered with success must reach the file, or, while
  // a file fault lasts, may.
  enum class Expect { kWritten, kMaybeLost };
  void Report(int count, Expect expect = Expect::kWritten);
  // A listing: 200 with a well-formed document whose entries were all reported, in order, or
  // a status without a body. complete: every expected entry must be listed.
  void List(bool complete);
  // Clear: a well-formed reply; its status decides whether the entries so far are gone.
  // Returns the status the reply carries (LOG_E_FAILURE when there was no reply).
  zelog::StatusCode Clear();
  // The file on disk after a clean listing has drained the worker: whole lines only, each
  // one of ours, and every expected entry in the order reported.
  void CheckFile();

  // The entry numbers of the last listing that answered 200.
  const std::vector<int>& Listed() const { return listed_; }
  const std::vector<std::string>& Failures() const { return failures_; }
  bool Started() const { return sink_ != nullptr && web_ != nullptr; }
  // Why the last Start did not start.
  const std::string& StartError() const { return startError_; }

 private:
  void Fail(std::string message) { failures_.push_back(std::move(message)); }
  // The entry numbers listed, in order; empty with a failure noted when the body is not ours.
  std::vector<int> ListedNumbers(const std::string& body);

  const PlatformRootScope& root_;
  LoadedModule module_;
  zelog::ILogSink* sink_ = nullptr;
  zelog::IWebHandler* web_ = nullptr;
  int next_ = 0;
  std::vector<int> expected_;  // reported with success since the last successful clear
  std::vector<int> maybe_;     // reported before a failed clear, or during a file fault
  std::vector<int> listed_;
  std::vector<std::string> failures_;
  std::string startError_;
};

// The slots a sweep fails; the runner's command line names them as HostSlotName does.
inline constexpr HostSlot kSweptSlots[] = {HostSlot::Allocate, HostSlot::CreateEvent,
                                           HostSlot::AcquireLock, HostSlot::WaitEvent};

}  // namespace zelto::testing
