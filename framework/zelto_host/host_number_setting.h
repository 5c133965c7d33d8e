// zelto-host's own settings that are a whole number, each both an option and a key of the
// configuration file's [zelto-host] section; the option wins over the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelto {

// The configuration file's section for them (zelto-host's own, beside the module's).
inline constexpr const char* kHostConfigSection = "zelto-host";

struct HostNumberSetting {
  const char* key;     // in [zelto-host]
  const char* option;  // on the command line
  const char* unit;    // "MiB"
  const char* zero;    // what 0 means: "no limit"
  std::size_t most;
};

// The memory the module may hold, in MiB (module_memory.h).
inline constexpr HostNumberSetting kModuleMemorySetting{"Module-Memory-MiB", "--module-memory-mib",
                                                        "MiB", "no limit", 1 << 20};
// How long the host's events poll after a recent signal (framework/services/events.h).
inline constexpr HostNumberSetting kEventPollSetting{"Event-Poll-Microseconds", "--event-poll-us",
                                                     "microseconds", "no poll", 1'000'000};
// The web server's (web_settings.h).
inline constexpr HostNumberSetting kWebThreadsSetting{"Web-Threads", "--web-threads", "threads",
                                                      "one per processor, 4 to 16", 1024};
inline constexpr HostNumberSetting kEventThreadsSetting{
    "Event-Threads", "--event-threads", "threads", "three per four processors, 1 to 16", 64};
inline constexpr HostNumberSetting kKeepAliveSetting{"Keep-Alive-Seconds", "--keep-alive-seconds",
                                                     "seconds", "close after every answer", 3600};
inline constexpr HostNumberSetting kWebConnectionsSetting{
    "Web-Connections", "--web-connections", "connections", "the default, 16384", 1'000'000};
inline constexpr HostNumberSetting kConnectionsPerAddressSetting{
    "Connections-Per-Address", "--connections-per-address", "connections",
    "no limit for one address", 1'000'000};
inline constexpr const HostNumberSetting* kHostNumberSettings[] = {
    &kModuleMemorySetting,         &kEventPollSetting, &kWebThreadsSetting,
    &kEventThreadsSetting,         &kKeepAliveSetting, &kWebConnectionsSetting,
    &kConnectionsPerAddressSetting};

// A decimal number from 0 to setting.most, spaces around it allowed.
bool ParseHostNumber(const HostNumberSetting& setting, std::string_view text, std::size_t* value);

// "a number of MiB from 0 (no limit) to 1048576"
std::string HostNumberExpected(const HostNumberSetting& setting);

// option_value when given (not empty), else the configuration's value, else fallback. False
// with a message naming the option or the file when the value is not such a number.
bool ChooseHostNumber(const HostNumberSetting& setting, const std::string& option_value,
                      const std::string& config_file, std::size_t fallback, std::size_t* value,
                      std::string* error);

}  // namespace zelto
