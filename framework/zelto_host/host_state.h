// zelto-host's state on disk: the state directory, the platform root inside it (system
// directory, log files, registry) and the configuration file.
#pragma once

#include <filesystem>
#include <string>

#include "framework/zelto_host/host_options.h"

namespace zelto {

struct HostState {
  std::filesystem::path state_dir;
  std::filesystem::path root;     // <state_dir>/root
  std::filesystem::path config;   // the file the configuration store serves
  std::filesystem::path log_dir;  // where the module writes zeerror1.log to zeerror10.log
};

// Makes the state directory and the platform root, points the platform at them, and writes
// the default configuration when the default file does not exist yet (an explicitly named
// one is never made). Serving the configuration is left to the caller, which checks it
// first. False with a message naming the path that cannot be used.
bool PrepareHostState(const HostOptions& options, HostState* state, std::string* error);

// The module to load: the option's path, else the module file beside the program, else
// built_module. False with a message when that file does not exist.
bool ResolveModulePath(const HostOptions& options, const std::filesystem::path& program,
                       const std::filesystem::path& built_module, std::filesystem::path* module,
                       std::string* error);

}  // namespace zelto
