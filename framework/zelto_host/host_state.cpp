/*
 * Lays out the state directory on disk and finds the module file to load. PrepareHostState goes
 * from the state directory and its lock to the platform root, the log directory and the
 * configuration file, and stops at the first step that fails. ResolveModulePath takes the named
 * module or lets DefaultModulePath search from the program's path, which RunningProgramPath can
 * supply.
 */
#include "framework/zelto_host/host_state.h"

#include <cstdlib>
#include <system_error>

#include "framework/config/config_store.h"
#include "framework/zelto_host/host_messages.h"
#include "framework/zelto_host/state_lock.h"
#include "platform/posix/platform_control.h"

namespace zelto {

namespace {

// A directory that exists already is no error for create_directories, so a second start passes.
// The message gives the system's reason where there is one.
bool MakeDirectory(const std::filesystem::path& path, std::string* error) {
  std::error_code failure;
  std::filesystem::create_directories(path, failure);
  if (!failure && std::filesystem::is_directory(path, failure)) return true;
  *error = "cannot use directory " + path.string() + ": " +
           (failure ? failure.message() : std::string("not a directory"));
  return false;
}

}  // namespace

// *state is written only on success, but directories already made and the platform root already
// set are not undone on a failure.
bool PrepareHostState(const HostOptions& options, HostState* state, std::string* error) {
  HostState prepared;
  if (!options.state_dir.empty()) {
    prepared.state_dir = options.state_dir;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      *error = "HOME is not set: name a state directory with --state-dir";
      return false;
    }
    prepared.state_dir = std::filesystem::path(home) / ".zelto-host";
  }
  std::error_code failure;
  // Made absolute before root, log_dir and the default config are derived from it, so that none of
  // them depends on a later change of the working directory.
  prepared.state_dir = std::filesystem::absolute(prepared.state_dir, failure);
  prepared.root = prepared.state_dir / "root";
  // The || chain keeps the order: the lock is taken once the directory exists and before root is
  // made or prepared.
  if (!MakeDirectory(prepared.state_dir, error) || !LockStateDirectory(prepared.state_dir, error) ||
      !MakeDirectory(prepared.root, error)) {
    return false;
  }
  // Has to come before PlatformPrepareRoot, which is given no path.
  PlatformSetRoot(prepared.root.string().c_str());
  // What the module tells its host's debugger (entries it could not write, among others)
  // goes to stderr, where an operator of zelto-host looks, each line at its priority.
  TakeModuleDebugOutput();
  if (PlatformPrepareRoot() != 0) {
    *error = "cannot prepare the platform root in " + prepared.root.string();
    return false;
  }
  prepared.log_dir = prepared.root / "Windows" / "System32" / "LogFiles" / "Zelto";
  // The module would only answer that it could not start; say where and why instead.
  if (!MakeDirectory(prepared.log_dir, error) ||
      !CheckWritableDirectory(prepared.log_dir, "log files", error)) {
    return false;
  }

  if (options.config.empty()) {
    prepared.config = prepared.state_dir / "config.ini";
    // A link there, even one that leads nowhere, is not replaced: the check names it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(prepared.config, failure)) &&
        !WriteDefaultConfigFile(prepared.config.string(), error)) {
      return false;
    }
  } else {
    prepared.config = std::filesystem::absolute(options.config, failure);
  }
  *state = prepared;
  return true;
}

std::filesystem::path RunningProgramPath(const char* argv0) {
  std::error_code failure;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure || program.empty()) program = std::filesystem::absolute(argv0, failure);
  return program;
}

std::filesystem::path DefaultModulePath(const std::filesystem::path& program,
                                        const ModulePlaces& places) {
  std::error_code failure;
  const std::filesystem::path directory = program.parent_path();
  const std::filesystem::path beside = directory / places.built_module.filename();
  // With an empty program, beside would be a bare file name, looked up in the working directory.
  if (!program.empty() && std::filesystem::is_regular_file(beside, failure)) return beside;
  // Compares the directories themselves and not their spelling, so a path through a link matches;
  // if the build directory is gone, the result is false and the installed place is used.
  if (std::filesystem::equivalent(directory, places.built_program_dir, failure)) {
    return places.built_module;
  }
  // For example, /opt/z/bin with ../lib/m.so becomes /opt/z/lib/m.so. Whether it exists is left to
  // ResolveModulePath.
  return (directory / places.installed_module).lexically_normal();
}

bool ResolveModulePath(const HostOptions& options, const std::filesystem::path& program,
                       const ModulePlaces& places, std::filesystem::path* module,
                       std::string* error) {
  std::error_code failure;
  const std::filesystem::path chosen = options.module.empty()
                                           ? DefaultModulePath(program, places)
                                           : std::filesystem::path(options.module);
  // Tested first because a directory would fail the next test too, and be reported as not found.
  if (std::filesystem::is_directory(chosen, failure)) {
    *error = "module " + chosen.string() + " is a directory; name the module file with --module";
    return false;
  }
  if (!std::filesystem::is_regular_file(chosen, failure)) {
    *error = "module " + chosen.string() + " not found (name one with --module)";
    return false;
  }
  *module = std::filesystem::absolute(chosen, failure);
  return true;
}

}  // namespace zelto
