/*
 * Finds the value of a numeric setting and words the refusal when the text is unusable.
 * ChooseHostNumber looks at the option first, then at the current configuration, and passes either
 * text through ParseHostNumber, so both obey the same range; HostNumberExpected supplies the end
 * of both messages.
 */
#include "framework/zelto_host/host_number_setting.h"

#include <charconv>

#include "framework/config/configuration.h"

namespace zelto {

// The whole text must be used up: " 64 " gives 64, while "64k" stops at the k and is refused, as
// is a number too large for size_t. A number above most is refused after it was stored, so *value
// counts only on true.
bool ParseHostNumber(const HostNumberSetting& setting, std::string_view text, std::size_t* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return failure == std::errc() && end == text.data() + text.size() && *value <= setting.most;
}

std::string HostNumberExpected(const HostNumberSetting& setting) {
  return std::string("a number of ") + setting.unit + " from 0 (" + setting.zero + ") to " +
         std::to_string(setting.most);
}

bool ChooseHostNumber(const HostNumberSetting& setting, const std::string& option_value,
                      const std::string& config_file, std::size_t fallback, std::size_t* value,
                      std::string* error) {
  *value = fallback;
  if (!option_value.empty()) {
    // A bad option is refused outright, not passed over for the file's value.
    if (ParseHostNumber(setting, option_value, value)) return true;
    *error = std::string(setting.option) + " " + option_value + ": expected " +
             HostNumberExpected(setting);
    return false;
  }
  const auto configuration = CurrentConfiguration();
  const auto section = configuration->find(FoldConfigName(kHostConfigSection));
  if (section == configuration->end()) return true;
  const auto found = section->second.find(FoldConfigName(setting.key));
  // A missing key, like a missing section, leaves fallback in *value and counts as success.
  if (found == section->second.end() || ParseHostNumber(setting, found->second, value)) return true;
  *error = config_file + ": [" + kHostConfigSection + "] " + setting.key + " = " + found->second +
           ": expected " + HostNumberExpected(setting);
  return false;
}

}  // namespace zelto
