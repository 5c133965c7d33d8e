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

// Where the module is when --module names none, as the build saw it.
struct ModulePlaces {
  std::filesystem::path built_module;       // the module built with this tree
  std::filesystem::path built_program_dir;  // where the build put zelto-host
  std::filesystem::path
      installed_module;  // the installed module, relative to the program's directory
};

// The running program's own file (not argv[0], which a search of PATH leaves bare), else
// argv0 made absolute.
std::filesystem::path RunningProgramPath(const char* argv0);

// The module file beside program; else, for the program where the build put it, the module
// built with it; else the installed module beside the installed program. Never the build tree
// for an installed program, so an installed tree runs anywhere and without the build.
std::filesystem::path DefaultModulePath(const std::filesystem::path& program,
                                        const ModulePlaces& places);

// The module to load: the option's path, else DefaultModulePath. False with a message when
// that file does not exist.
bool ResolveModulePath(const HostOptions& options, const std::filesystem::path& program,
                       const ModulePlaces& places, std::filesystem::path* module,
                       std::string* error);

}  // namespace zelto
