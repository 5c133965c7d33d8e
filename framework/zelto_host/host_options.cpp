/*
 * Turns the argument list into HostOptions and holds the help text. ParseHostOptions walks the
 * arguments once, storing each value as text through a table of names and fields, and then checks
 * the TLS pair and the form of the listen address. Number options stay text here: ChooseHostNumber
 * checks their range and turns to the configuration when the text is empty. Help and version only
 * set flags for the caller to act on.
 */
#include "framework/zelto_host/host_options.h"

#include <string_view>
#include <utility>

#include "framework/services/events.h"
#include "framework/web_bridge/listen_address.h"

namespace zelto {

// options should arrive with its defaults, since only the fields of options that were given are
// written; a repeated option keeps its last value. On false, fields set before the faulty argument
// stay set, so the result is not to be used.
bool ParseHostOptions(std::span<const char* const> arguments, HostOptions* options,
                      std::string* error) {
  // A new option that takes a value needs a row here and its lines in HostHelpText. The pointers
  // lead into *options, so the loop below writes the caller's fields directly.
  const std::pair<std::string_view, std::string*> valued[] = {
      {"--listen", &options->listen},
      {"--state-dir", &options->state_dir},
      {"--config", &options->config},
      {"--module", &options->module},
      {"--password-file", &options->password_file},
      {"--tls-cert", &options->tls_cert},
      {"--tls-key", &options->tls_key},
      {"--static-root", &options->static_root},
      {"--module-memory-mib", &options->module_memory_mib},
      {"--event-poll-us", &options->event_poll_us},
      {"--web-threads", &options->web_threads},
      {"--event-threads", &options->event_threads},
      {"--keep-alive-seconds", &options->keep_alive_seconds},
      {"--web-connections", &options->web_connections},
      {"--connections-per-address", &options->connections_per_address},
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Parsing goes on after --help, so a later unknown option still makes the call fail; the same
    // holds for --version.
    if (argument == "--help" || argument == "-h") {
      options->help = true;
      continue;
    }
    if (argument == "--version") {
      options->version = true;
      continue;
    }
    bool known = false;
    // One name can begin another: --module-memory-mib=64 starts with --module, but the next
    // character is '-' and not '=', so that row is passed over and the longer name matches further
    // down. With --listen=[::1]:80 the value is all that follows the '='.
    for (const auto& [name, target] : valued) {
      // The argument after the name is taken as it is, even if it looks like an option: --config
      // --help sets config to "--help" and leaves help false. The ++i keeps the outer loop from
      // reading the value as an option of its own.
      if (argument == name) {
        // An empty value is refused because an empty field stands for an option not given:
        // --config "" would otherwise quietly select the default file.
        if (i + 1 == arguments.size() || std::string_view(arguments[i + 1]).empty()) {
          *error = std::string(name) + " needs a value";
          return false;
        }
        *target = arguments[++i];
        known = true;
      } else if (argument.starts_with(name) && argument.size() > name.size() &&
                 argument[name.size()] == '=') {
        *target = std::string(argument.substr(name.size() + 1));
        if (target->empty()) {
          *error = std::string(name) + " needs a value";
          return false;
        }
        known = true;
      }
      if (known) break;
    }
    // --help=x ends up here too, since the two flags match only as whole arguments.
    if (!known) {
      *error = "unknown option '" + std::string(argument) + "' (see --help)";
      return false;
    }
  }
  // The two sides differ just when one file was named without the other; both or neither passes.
  // The test waits for the end of the loop so that the options may come in either order.
  if (options->tls_cert.empty() != options->tls_key.empty()) {
    *error = "--tls-cert and --tls-key go together";
    return false;
  }
  // A listen address that can never work is a wrong option, like an unknown one; whether it
  // can be bound is found out when the server starts.
  ListenAddress address;
  // Only the verdict and the message are wanted, so address is dropped. Without --listen this
  // checks the default that options came with.
  return ParseListenAddress(options->listen, &address, error);
}

std::string HostHelpText(const std::string& default_module) {
  return "Usage: zelto-host [OPTIONS]\n"
         "\n"
         "Loads the zelto-log module and serves, until SIGTERM, SIGINT, SIGHUP or SIGQUIT:\n"
         "  /                     the viewer: the log in a browser, paged, filtered, followed\n"
         "  GET /zelto-log        the current log file as XML; ?x=Clear empties it;\n"
         "                        ?x=Enum&path=current&format=json one page of entries, with\n"
         "                        from=, before=, max=, type=, source=, text=, since=, until=,\n"
         "                        and wait=SECONDS to follow the end (man zelto-host)\n"
         "  POST /entries         entries, one per line, as on standard input\n"
         "\n"
         "Listening:\n"
         "  --listen HOST:PORT    where to listen (default 127.0.0.1:8080); HOST is an IPv4\n"
         "                        address, [IPv6 address] or localhost; port 0 takes a free port\n"
         "  --password-file FILE  require HTTP digest authentication with the users of FILE\n"
         "                        (htdigest format, realm \"zelto-host\"); needed to listen on\n"
         "                        an address outside loopback\n"
         "\n"
         "TLS (both, to listen outside loopback, with --password-file):\n"
         "  --tls-cert FILE       serve HTTPS only, with the certificate (chain) in FILE (PEM)\n"
         "  --tls-key FILE        its private key (PEM, not encrypted)\n"
         "\n"
         "Files:\n"
         "  --state-dir DIR       holds the platform root (system directory, log files,\n"
         "                        registry) in DIR/root (default $HOME/.zelto-host)\n"
         "  --config FILE         the configuration file (default DIR/config.ini, written on\n"
         "                        first start with all four entry types switched on)\n"
         "  --module PATH         the module to load (default\n"
         "                        " +
         default_module +
         ")\n"
         "  --static-root DIR     also serve the files under DIR as they are (for comparing\n"
         "                        the listing with a static file, as zelto-bench does)\n"
         "\n"
         "Limits (each also in the configuration's [zelto-host] section, as named):\n"
         "  --module-memory-mib N the most memory the module may hold, in MiB\n"
         "                        (Module-Memory-MiB, default 64; 0 for no limit); past it\n"
         "                        entries are answered 0xC7A90005\n"
         "  --event-poll-us N     how long the module's worker polls for more entries before\n"
         "                        it sleeps, once entries have come within that time, in\n"
         "                        microseconds (Event-Poll-Microseconds, default 5000; 0 for\n"
         "                        no poll); a longer poll keeps reporting cheap at higher\n"
         "                        rates and costs up to one processor while entries come\n"
         "  --event-threads N     threads that read and answer the connections, each its\n"
         "                        share (Event-Threads, default three per four processors,\n"
         "                        1 to 16)\n"
         "  --web-threads N       web handlers that run at once (Web-Threads, default one per\n"
         "                        processor, 4 to 16, less the event threads past the\n"
         "                        first); a connection that waits holds none\n"
         "  --keep-alive-seconds N  how long an idle connection stays open for its next\n"
         "                        request, as every answer says (Keep-Alive-Seconds, default\n"
         "                        5; 0 closes it after each answer)\n"
         "  --web-connections N   open connections at most (Web-Connections, default 16384);\n"
         "                        more wait to be taken\n"
         "  --connections-per-address N  open connections from one client address at most\n"
         "                        (Connections-Per-Address, default 1024; 0 for no limit);\n"
         "                        more are closed at once\n"
         "\n"
         "  --help                show this text\n"
         "  --version             show the version\n"
         "\n"
         "Entries: one per line, type<TAB>source<TAB>status[<TAB>information], type a number\n"
         "or one of success, informational, warning, error. Each line is answered with the\n"
         "status that WriteEntry gave (0x00000000 when it was taken), or an error text.\n"
         "\n"
         "Messages go to standard error, at their journal priority under systemd; the\n"
         "module's traces only with ZELTO_DEBUG_STDERR=1 (or in the journal, at debug).\n";
}

}  // namespace zelto
