#include "framework/zelto_host/write_losses.h"

#include <mutex>
#include <vector>

#include "platform/posix/platform_control.h"

namespace zelto {

namespace {

constexpr std::string_view kRunBegins = "ZELOG: cannot write to the log file";
constexpr std::string_view kRunEndsPrefix = "ZELOG: ";
constexpr std::string_view kRunEndsSuffix = " entries could not be written to the log file";
constexpr std::string_view kOutputCut = "zelto-host: debug output cut";

}  // namespace

std::string WriteLosses::TakePlatformDebugOutput() {
  // The module says little (its load, its unload, a report per run of failed writes) and every
  // POST takes what it said, so this much between two takes is a flood. Its tail, which may
  // hold a report, is cut off: that counts as one report of unknown kind.
  static constexpr std::size_t kMostTaken = 1024 * 1024;
  static std::mutex lock;
  static std::vector<char>* buffer = new std::vector<char>(kMostTaken + 1);
  std::lock_guard guard(lock);
  const std::size_t length = PlatformTakeDebugOutput(buffer->data(), buffer->size());
  std::string taken(buffer->data(), length <= kMostTaken ? length : kMostTaken);
  if (length > kMostTaken) taken += std::string("\n") + std::string(kOutputCut) + "\n";
  return taken;
}

void WriteLosses::Read(std::string_view output) {
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (line.starts_with(kRunBegins)) {
      ++mark_.reports;
      mark_.losing = true;
    } else if (line.starts_with(kRunEndsPrefix) && line.ends_with(kRunEndsSuffix)) {
      ++mark_.reports;
      mark_.losing = false;
    } else if (line == kOutputCut) {
      ++mark_.reports;
    }
  }
}

WriteLosses::Mark WriteLosses::Now() {
  MutexLock lock(lock_);
  // Taken under the lock: two callers must not read two takes out of order.
  Read(take_());
  return mark_;
}

}  // namespace zelto
