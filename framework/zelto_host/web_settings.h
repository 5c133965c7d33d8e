// The web server's settings that an operator chooses: each an option and a key of the
// configuration file's [zelto-host] section (host_number_setting.h), the option first.
#pragma once

#include <string>

#include "framework/web_bridge/web_server.h"
#include "framework/zelto_host/host_options.h"

namespace zelto {

// Fills the threads, keep-alive and connection limits of web from options and the
// configuration file. False with a message naming the option or the file for a bad value.
bool ChooseWebSettings(const HostOptions& options, const std::string& config_file,
                       WebServerOptions* web, std::string* error);

// Raises the limit of open files to what the connection limit needs, as far as the hard limit
// allows (systemd starts services with a soft limit of 1024 for the sake of select()). Returns
// the connections that fit: the limit asked for, or fewer when the hard limit is lower.
std::size_t MakeRoomForConnections(std::size_t connections);

}  // namespace zelto
