// A zelto-host started anew for one measurement: a fresh state directory of its own, a free
// loopback port, and, where a run reads an earlier run's file, that file written first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "tests/e2e/host_process.h"

namespace zelto::bench {

class FreshHost {
 public:
  // Starts program with --listen 127.0.0.1:0 --state-dir DIR, the options every build of
  // zelto-host takes; earlierEntries > 0 writes an earlier run's zeerror1.log of that many
  // sample entries before (the host then logs into zeerror2.log). Exits with a message when
  // the host does not start.
  explicit FreshHost(const std::filesystem::path& program, std::uint32_t earlierEntries = 0);

  testing::HostProcess& Process() { return *process_; }
  const testing::HostProcess& Process() const { return *process_; }
  int Port() const { return process_->Port(); }
  std::filesystem::path LogDirectory() const;

 private:
  testing::TemporaryDirectory state_;
  std::optional<testing::HostProcess> process_;  // started once the directory is ready
};

}  // namespace zelto::bench
