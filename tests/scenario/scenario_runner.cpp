// One run of the whole scenario with host calls failing: the slot named by ZELOG_SWEEP_SLOT
// fails at its ZELOG_SWEEP_K-th call, or, with ZELOG_SWEEP_FROM=1, at every call from that one
// on until the scenario ends (the host out of memory, or its events gone, for good). Run once per
// process by the sweep, since the module's start-up happens once per process. Prints "fired=<0|1>
// live=<blocks>" for the sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "tests/scenario/scenario.h"
#include "tests/support/config_switches.h"
#include "tests/support/wait_until.h"

namespace zelto::testing {
namespace {

TEST(SweepRun, ScenarioKeepsItsPromisesWithOneCallFailing) {
  const char* name = std::getenv("ZELOG_SWEEP_SLOT");
  const char* k = std::getenv("ZELOG_SWEEP_K");
  ASSERT_TRUE(name != nullptr && k != nullptr) << "ZELOG_SWEEP_SLOT and ZELOG_SWEEP_K";
  const std::optional<HostSlot> slot = HostSlotNamed(name);
  ASSERT_TRUE(slot && std::find(std::begin(kSweptSlots), std::end(kSweptSlots), *slot) !=
                          std::end(kSweptSlots))
      << name << " is not a swept slot";

  PlatformRootScope root;
  UseAllSwitchesOn(root);
  // Threads the module started use the host until the process ends.
  static TestHost* host = new TestHost;
  // A call that fails may cost a wake-up, which the worker's idle wait then makes up for.
  host->ShrinkTimeouts(5);
  Scenario scenario(root, *host);
  const char* from = std::getenv("ZELOG_SWEEP_FROM");
  if (from != nullptr && std::strcmp(from, "1") == 0) {
    host->FailCallsFrom(*slot, static_cast<unsigned>(std::atoi(k)));
  } else {
    host->FailCall(*slot, static_cast<unsigned>(std::atoi(k)));
  }
  if (scenario.Start()) {
    scenario.Report(4);
    scenario.List(false);
    scenario.Clear();
    scenario.Report(3);
    scenario.List(false);
  }
  const bool fired = host->FaultFired();
  host->Disarm();
  // A host tries again; whether the module can start after that fault is reported.
  const bool startedFirst = scenario.Started();
  if (!startedFirst) scenario.Start();
  if (scenario.Started()) {
    // Once the fault is gone the module works again, and nothing it promised is missing.
    scenario.List(true);
    scenario.CheckFile();
    // The worker frees a request's block just after it answers; it has done so once it waits
    // for work again.
    const unsigned waits = host->CallCount(HostSlot::WaitEvent);
    EXPECT_TRUE(WaitUntil([&] { return host->CallCount(HostSlot::WaitEvent) != waits; }));
  }
  for (const std::string& failure : scenario.Failures()) ADD_FAILURE() << failure;
  std::printf("fired=%d started=%d live=%zu restarted=%d\n", fired ? 1 : 0, startedFirst ? 1 : 0,
              host->LiveBlocks(), !startedFirst && scenario.Started() ? 1 : 0);
}

}  // namespace
}  // namespace zelto::testing
