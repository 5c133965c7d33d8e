// zelto-host's command line.
#pragma once

#include <span>
#include <string>

namespace zelto {

struct HostOptions {
  std::string listen = "127.0.0.1:8080";
  std::string state_dir;      // empty: $HOME/.zelto-host
  std::string config;         // empty: <state_dir>/config.ini
  std::string module;         // empty: DefaultModulePath (host_state.h)
  std::string password_file;  // empty: no authentication (loopback only)
  std::string tls_cert;       // with tls_key: HTTPS only (needed outside loopback)
  std::string tls_key;
  std::string static_root;  // empty: no static files; else files under it, for comparison runs
  std::string module_memory_mib;  // empty: the configuration file's, else 64 (module_memory.h)
  std::string event_poll_us;      // empty: the configuration file's, else the events' default
  // empty: the configuration file's, else the web server's defaults (web_settings.h)
  std::string web_threads;
  std::string event_threads;
  std::string keep_alive_seconds;
  std::string web_connections;
  std::string connections_per_address;
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program name. Options take their value as the next argument
// or after '='. False with a message for an unknown option, a missing value, or a --listen
// value that is not HOST:PORT with a port from 1 to 65535 (or 0 for a free one).
bool ParseHostOptions(std::span<const char* const> arguments, HostOptions* options,
                      std::string* error);

// The --help text, with the defaults in force on this machine.
std::string HostHelpText(const std::string& default_module);

inline constexpr const char* kHostVersion = "zelto-host 1.1.0";

}  // namespace zelto
