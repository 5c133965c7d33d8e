// Each benchmark process works in a fresh temporary directory of its own: the platform root
// (system directory, registry, log files) and the configuration with every type switched on.
#pragma once

#include <filesystem>
#include <string>

namespace zelto::bench {

// Makes the directory and points the platform at it, once per process; exits with a message
// when a step fails. The directory is removed when the process exits normally.
const std::filesystem::path& BenchRoot();

// The module's log directory under the root.
std::filesystem::path BenchLogDirectory();

// Prints the message and ends the process with status 2.
[[noreturn]] void Fail(const std::string& what);

}  // namespace zelto::bench
