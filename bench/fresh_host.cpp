/*
 * Prepares the state directory, starts the host on it and leaves the constructor only once the
 * host listens, so that a caller may use Port() at once.
 */
#include "bench/fresh_host.h"

#include <fstream>
#include <string>

#include "bench/bench_root.h"
#include "bench/sample_entry.h"

namespace zelto::bench {
namespace {

void WriteLogFile(const std::filesystem::path& path, std::uint32_t entries) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  const std::string line = Sample().Line + "\r\n";
  std::string block;
  for (std::uint32_t i = 0; i < entries; ++i) {
    block += line;
    // Lines are gathered to a little over 1 MiB for each write; what remains goes out after the
    // loop.
    if (block.size() > (1u << 20)) {
      file << block;
      block.clear();
    }
  }
  file << block;
}

}  // namespace

FreshHost::FreshHost(const std::filesystem::path& program, std::uint32_t earlierEntries) {
  // Written before the process starts, so that the host finds the file there from its first
  // moment.
  if (earlierEntries > 0) WriteLogFile(LogDirectory() / "zeerror1.log", earlierEntries);
  process_.emplace(program, std::vector<std::string>{"--listen", "127.0.0.1:0", "--state-dir",
                                                     state_.Path().string()});
  if (!process_->WaitUntilListening()) {
    Fail(program.string() + " did not start: " + process_->ErrorOutput());
  }
}

std::filesystem::path FreshHost::LogDirectory() const {
  return state_.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto";
}

}  // namespace zelto::bench
