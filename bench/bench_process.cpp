/*
 * Starts the module's logging inside the benchmark process, on a temporary root named after the
 * process id. StartBenchLogging fills the path that BenchLogDirectory appends to, so it has to run
 * first; before that the path is empty and the result would be relative. Sample depends on none of
 * this.
 */
#include "bench/bench_process.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <string>

#include "framework/config/config_store.h"
#include "framework/services/host_services.h"
#include "framework/time_formatter/time_formatter.h"
#include "host/module_references.h"
#include "logstore/entry_intake.h"
#include "logstore/file_set.h"
#include "platform/posix/platform_control.h"

namespace zelto::bench {
namespace {

std::filesystem::path root;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "zelog-bench: %s\n", what.c_str());
  std::exit(2);
}

// The length leaves out the terminating zero: "0x00000000" gives 10 in both length fields. The
// const_cast only fits the field's type; a string literal must never be written to.
zelog::CountedString Counted(const char* text) {
  const auto length = static_cast<std::uint16_t>(std::char_traits<char>::length(text));
  return {length, length, const_cast<char*>(text)};
}

}  // namespace

void StartBenchLogging() {
  static std::once_flag once;
  std::call_once(once, [] {
    root = std::filesystem::temp_directory_path() /
           ("zelog-bench-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    PlatformSetRoot(root.c_str());
    if (PlatformPrepareRoot() != 0) Fail("cannot prepare the platform root " + root.string());
    std::string error;
    const auto config = (root / "config.ini").string();
    // UseConfigFile runs only once the file has been written; whichever step fails, its error goes
    // to Fail.
    if (!WriteDefaultConfigFile(config, &error) || !UseConfigFile(config, &error)) Fail(error);
    zelog::HostServices = ProcessHostServices();
    zelog::TimeFormatter = ProcessTimeFormatter();
    zelog::LoadTypeSwitches();
    if (zelog::IsFailure(zelog::StartLogging())) Fail("logging did not start");
    std::atexit([] { std::filesystem::remove_all(root); });
  });
}

std::filesystem::path BenchLogDirectory() { return root / "Windows" / "System32" / "LogFiles" / "Zelto"; }

const SampleEntry& Sample() {
  static const SampleEntry sample = {
      Counted("bench-component"), Counted("0x00000000"),
      Counted("request 4711 served from cache in 12 ms, 3 retries")};
  return sample;
}

}  // namespace zelto::bench
