// One benchmark process: a fresh platform root, a configuration with every type switched on,
// the framework's services as the module's host, and logging started through the log store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/counted_string.h"

namespace zelto::bench {

// Sets everything up once per process; exits with a message when any step fails.
void StartBenchLogging();

// The directory that holds the log files of this process's root.
std::filesystem::path BenchLogDirectory();

// A source, status and information of a typical entry: about 100 bytes on disk as a line.
struct SampleEntry {
  zelog::CountedString Source;
  zelog::CountedString Status;
  zelog::CountedString Information;
};
const SampleEntry& Sample();

}  // namespace zelto::bench
