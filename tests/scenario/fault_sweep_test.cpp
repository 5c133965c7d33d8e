// Every host call the scenario makes of a slot fails once (and, in a second sweep, every call
// from that one on), one run per call, each run a process of its own, until a run passes
// without the fault firing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "tests/e2e/command_output.h"
#include "tests/scenario/scenario.h"

namespace zelto::testing {
namespace {

struct SweepRun {
  int Exit = -1;
  bool Fired = false;
  bool Started = false;
  bool Restarted = false;  // a failed start worked when tried again without the fault
  std::size_t Live = 0;
  std::string Output;
};

SweepRun RunOnce(const char* slot, unsigned k, bool from) {
  const std::string command = std::string("ZELOG_SWEEP_SLOT=") + slot +
                              " ZELOG_SWEEP_K=" + std::to_string(k) +
                              " ZELOG_SWEEP_FROM=" + (from ? "1" : "0") +
                              " '" SCENARIO_RUNNER_PATH "' --gtest_brief=1 2>&1";
  SweepRun run;
  const CommandRun ran = RunCommand(command);
  run.Output = ran.output;
  run.Exit = ran.exit;
  if (run.Exit < 0) return run;
  int fired = 0, started = 0, restarted = 0;
  const std::size_t at = run.Output.find("fired=");
  if (at != std::string::npos &&
      std::sscanf(run.Output.c_str() + at, "fired=%d started=%d live=%zu restarted=%d", &fired,
                  &started, &run.Live, &restarted) == 4) {
    run.Fired = fired != 0;
    run.Started = started != 0;
    run.Restarted = restarted != 0;
  } else {
    run.Exit = run.Exit == 0 ? -1 : run.Exit;
  }
  return run;
}

struct Sweep {
  HostSlot Slot;
  bool From;  // every call from the k-th on fails, not the k-th alone
};

void PrintTo(const Sweep& sweep, std::ostream* out) {
  *out << HostSlotName(sweep.Slot) << (sweep.From ? " from the k-th call on" : " at the k-th call");
}

class FaultSweep : public ::testing::TestWithParam<Sweep> {};

// Runs go in batches side by side: most of a run is the module's worker waiting.
constexpr unsigned kRunsAtOnce = 16;

TEST_P(FaultSweep, EveryCallFailingOnceKeepsTheScenarioSound) {
  const char* slot = HostSlotName(GetParam().Slot);
  const bool from = GetParam().From;
  std::size_t mostLive = 0;
  unsigned failedStarts = 0, restarts = 0;
  for (unsigned first = 1;; first += kRunsAtOnce) {
    std::vector<std::future<SweepRun>> batch;
    for (unsigned k = first; k < first + kRunsAtOnce; ++k) {
      batch.push_back(std::async(std::launch::async, RunOnce, slot, k, from));
    }
    for (unsigned i = 0; i < batch.size(); ++i) {
      const unsigned k = first + i;
      const SweepRun run = batch[i].get();
      ASSERT_EQ(run.Exit, 0) << slot << " failing at call " << k << ":\n" << run.Output;
      if (!run.Fired) {
        // Untouched: what the module keeps for the rest of the process, and no more.
        EXPECT_LE(mostLive, run.Live) << slot << ": a failed call left blocks behind";
        std::printf("%s%s: %u runs, %u failed at start-up, %u of those started when tried again\n",
                    slot, from ? " from k on" : "", k, failedStarts, restarts);
        for (++i; i < batch.size(); ++i) batch[i].wait();
        return;
      }
      if (run.Started) mostLive = std::max(mostLive, run.Live);
      if (!run.Started) ++failedStarts;
      if (run.Restarted) ++restarts;
    }
    ASSERT_LT(first, 100000u) << slot << " never ran out of calls";
  }
}

std::vector<Sweep> Sweeps() {
  std::vector<Sweep> sweeps;
  for (bool from : {false, true}) {
    for (HostSlot slot : kSweptSlots) sweeps.push_back({slot, from});
  }
  return sweeps;
}

INSTANTIATE_TEST_SUITE_P(HostSlots, FaultSweep, ::testing::ValuesIn(Sweeps()),
                         [](const auto& info) {
                           return std::string(HostSlotName(info.param.Slot)) +
                                  (info.param.From ? "FromTheKthCallOn" : "AtTheKthCall");
                         });

}  // namespace
}  // namespace zelto::testing
