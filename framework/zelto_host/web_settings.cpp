/*
 * Turns an operator's choices into web server limits and fits the process's open-file limit to a
 * connection count. ChooseWebSettings reads five numbers and replaces a zero by a default for
 * three of them. MakeRoomForConnections works apart from it, on the count it is given, and shares
 * no state with it.
 */
#include "framework/zelto_host/web_settings.h"

#include <sys/resource.h>

#include <algorithm>

#include "framework/zelto_host/host_number_setting.h"

namespace zelto {

namespace {

// Descriptors beside the connections: the log files, the listening socket, the library's own,
// standard streams and what the module and the platform open.
constexpr std::size_t kOtherDescriptors = 256;

}  // namespace

bool ChooseWebSettings(const HostOptions& options, const std::string& config_file,
                       WebServerOptions* web, std::string* error) {
  const WebServerOptions defaults;
  std::size_t threads = 0;
  std::size_t event_threads = 0;
  std::size_t keep_alive = 0;
  std::size_t connections = 0;
  std::size_t per_address = 0;
  // The numbers land in locals and the chain stops at the first failure, so web is untouched when
  // this returns false.
  if (!ChooseHostNumber(kWebThreadsSetting, options.web_threads, config_file, 0, &threads, error) ||
      !ChooseHostNumber(kEventThreadsSetting, options.event_threads, config_file, 0, &event_threads,
                        error) ||
      !ChooseHostNumber(kKeepAliveSetting, options.keep_alive_seconds, config_file,
                        static_cast<std::size_t>(defaults.keep_alive.count()), &keep_alive,
                        error) ||
      !ChooseHostNumber(kWebConnectionsSetting, options.web_connections, config_file, 0,
                        &connections, error) ||
      !ChooseHostNumber(kConnectionsPerAddressSetting, options.connections_per_address, config_file,
                        defaults.connections_per_address, &per_address, error)) {
    return false;
  }
  // Settled before threads, whose default is computed from it.
  web->event_threads = event_threads != 0 ? event_threads : DefaultEventThreads();
  web->threads = threads != 0 ? threads : DefaultWebThreads(web->event_threads);
  web->keep_alive = std::chrono::seconds(keep_alive);
  web->connections = connections != 0 ? connections : defaults.connections;
  // Unlike connections, a zero here is passed on as it is.
  web->connections_per_address = per_address;
  return true;
}

std::size_t MakeRoomForConnections(std::size_t connections) {
  rlimit files = {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return connections;
  const rlim_t wanted = static_cast<rlim_t>(connections + kOtherDescriptors);
  if (files.rlim_cur < wanted) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
    // Read back because setrlimit may have refused; the answer must rest on the limit in force.
    getrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted) return connections;
  // For 1000 connections wanted is 1256; under a hard limit of 1024, 1024 - 256 = 768 fit. At 256
  // or less the subtraction would give zero or wrap, hence 1.
  return files.rlim_cur > kOtherDescriptors ? files.rlim_cur - kOtherDescriptors : 1;
}

}  // namespace zelto
