/*
 * Gives the process one root directory, made by the first BenchRoot call and kept in a
 * function-local static, so callers need no set-up call and concurrent first calls wait for a
 * single initialisation.
 */
#include "bench/bench_root.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/config/config_store.h"
#include "platform/posix/platform_control.h"

namespace zelto::bench {

// _Exit runs no exit handlers and need not flush stdio, so the figures printed so far are flushed
// by hand, ahead of the message.
[[noreturn]] void Fail(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "zelto-bench: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

const std::filesystem::path& BenchRoot() {
  static const std::filesystem::path root = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("zelto-bench-" + std::to_string(static_cast<long>(::getpid())));
    // Process ids are reused, so leftovers under the same name go first.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    PlatformSetRoot(path.c_str());
    if (PlatformPrepareRoot() != 0) Fail("cannot prepare the platform root " + path.string());
    std::string error;
    const auto config = (path / "config.ini").string();
    if (!WriteDefaultConfigFile(config, &error) || !UseConfigFile(config, &error)) Fail(error);
    std::atexit([] { std::filesystem::remove_all(BenchRoot()); });
    return path;
  }();
  return root;
}

std::filesystem::path BenchLogDirectory() {
  return BenchRoot() / "Windows" / "System32" / "LogFiles" / "Zelto";
}

}  // namespace zelto::bench
