/*
 * Runs libinih over the lines of a configuration file, then judges each line by what the library
 * made of it. CheckConfigFile repeats the parse until no new line is rejected and then walks the
 * lines once in order, tracking the current section and the last key. NextLine and CollectValue
 * are the library's callbacks and share one LineFeed, which ties each value to its line number.
 * Separately, SwitchedOffTypes asks the configuration store which switches are on, and
 * SwitchesInForce puts its answer into words; both sides rest on the kSwitches table.
 */
#include "framework/zelto_host/config_check.h"

#include <ini.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "framework/config/config_keys.h"
#include "framework/config/configuration.h"
#include "framework/zelto_host/host_number_setting.h"

namespace zelto {
namespace {

// The same path in two forms: narrow to compare with section names in the file, wide to open the
// key in the store. Change both together.
constexpr std::string_view kSection = "Zelto\\Configuration\\ZELOG";
constexpr const char16_t* kSectionWide = u"Zelto\\Configuration\\ZELOG";

struct Switch {
  std::string_view key;
  const char16_t* wide_key;
  const char* type;
};
// A row's position is its entry type number: SwitchedOffTypes uses it as the bit to set, so
// reordering the rows would change what its result means.
constexpr Switch kSwitches[] = {
    {"Log-Success", u"Log-Success", "success"},
    {"Log-Informational", u"Log-Informational", "informational"},
    {"Log-Warning", u"Log-Warning", "warning"},
    {"Log-Error", u"Log-Error", "error"},
};
constexpr const char* kWholeSection =
    "expected [Zelto\\Configuration\\ZELOG] with Log-Success, Log-Informational, Log-Warning and "
    "Log-Error, each 1 (on) or 0 (off)";

struct ParsedValue {
  std::string section, name, value;
};

// Hands libinih the file one line at a time, so that every value it reports comes with its
// line number (Debian builds the library without INI_HANDLER_LINENO). Lines found faulty
// before, and lines too long for the library's buffer (which it would cut and read on as if
// the rest were not there), come as empty lines.
struct LineFeed {
  const std::vector<std::string>* lines = nullptr;
  const std::set<std::size_t>* blanked = nullptr;
  std::size_t handed = 0;   // lines handed out so far: the number of the line being parsed
  std::size_t longest = 0;  // what the library's buffer holds, without the line feed
  std::set<std::size_t> too_long;
  std::map<std::size_t, ParsedValue> values;  // by line number
};

// Reader callback in the manner of fgets: one line with its line feed and a NUL per call, null
// after the last line. handed goes up before the line is judged, so numbers start at 1 and match
// libinih's own count.
char* NextLine(char* buffer, int size, void* stream) {
  auto* feed = static_cast<LineFeed*>(stream);
  if (feed->handed == feed->lines->size() || size < 2) return nullptr;
  const std::string& line = (*feed->lines)[feed->handed++];
  feed->longest = static_cast<std::size_t>(size) - 2;
  // The two extra bytes are the line feed and the NUL: a buffer of 200 takes a line of 198
  // characters, while one of 199 is recorded as too long and blanked.
  const bool fits = line.size() + 2 <= static_cast<std::size_t>(size);
  if (!fits) feed->too_long.insert(feed->handed);
  std::size_t length = line.size();
  if (!fits || feed->blanked->count(feed->handed) != 0) length = 0;
  std::memcpy(buffer, line.data(), length);
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  return buffer;
}

// libinih calls this while it works on the line it last read, so handed is that line's number.
// Returning 1 means accepted; 0 would make the library count the line as an error.
int CollectValue(void* user, const char* section, const char* name, const char* value) {
  auto* feed = static_cast<LineFeed*>(user);
  feed->values[feed->handed] = {section, name != nullptr ? name : "",
                                value != nullptr ? value : ""};
  return 1;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Gives the fault's text, or nullopt for a usable value. Any number in range passes, not just 0
// and 1, since SwitchedOffTypes takes every nonzero number as on.
std::optional<std::string> ValueFault(const std::string& value) {
  const std::string expected = "; expected 1 (on) or 0 (off)";
  std::string_view digits = value;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  if (value.empty()) return "no value" + expected;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::string fault = "'" + value + "' is not a decimal number" + expected;
    if (value.find('#') != std::string::npos)
      fault += " (a comment after a value starts with ' ;')";
    return fault;
  }
  while (digits.starts_with('0')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // With leading zeros gone, ten digits compare as text just as they would as numbers: 4294967296
  // is greater and refused, while 000000000001 has shrunk to 1 and passes. A value of -0 has
  // already passed above.
  if (negative || digits.size() > 10 || (digits.size() == 10 && digits > "4294967295")) {
    return value + " is outside 0 to 4294967295" + expected;
  }
  return std::nullopt;
}

const Switch* FindSwitch(const std::string& name) {
  const std::string folded = FoldConfigName(name);
  for (const Switch& known : kSwitches) {
    if (FoldConfigName(std::string(known.key)) == folded) return &known;
  }
  return nullptr;
}

}  // namespace

std::vector<FileFault> CheckConfigFile(const std::filesystem::path& file) {
  std::vector<FileFault> faults;
  std::vector<std::string> lines;
  if (!ReadFileLines(file, "configuration file", &lines, &faults)) return faults;

  // libinih reports only the first line it rejects; each pass hands it the ones found so far
  // as empty lines (which change nothing of its state), until a pass finds none.
  std::set<std::size_t> rejected;
  LineFeed feed;
  while (true) {
    // Each pass starts from nothing, so that values and too_long come from the last pass alone.
    feed = LineFeed();
    feed.lines = &lines;
    feed.blanked = &rejected;
    const int result = ini_parse_stream(NextLine, &feed, CollectValue, &feed);
    if (result == -2) faults.push_back({0, "too large to read; expected a few lines"});
    // A positive result is the number of a rejected line. The loop ends on success, on a library
    // failure or when a number comes back a second time; otherwise the set has grown by one line,
    // so the passes cannot go on forever.
    if (result <= 0 || !rejected.insert(static_cast<std::size_t>(result)).second) break;
  }

  enum class In { kNoSection, kModuleSection, kHostSection, kOtherSection } in = In::kNoSection;
  bool module_section_seen = false;
  // libinih takes an indented line after a key in the same section as more of that key's value.
  std::size_t last_key_line = 0;
  std::map<std::string, std::size_t> first_lines;  // switch key → the line that set it
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    auto fault = [&](std::string text) { faults.push_back({number, std::move(text)}); };
    const std::string& line = lines[number - 1];
    // Tested first: libinih works on C strings and sees such a line only up to the NUL, so its
    // verdict does not cover the whole line.
    if (line.find('\0') != std::string::npos) {
      fault("holds a NUL byte; expected a text file");
      continue;
    }
    if (feed.too_long.count(number) != 0) {
      fault("a line of " + std::to_string(line.size()) + " characters; expected at most " +
            std::to_string(feed.longest));
      continue;
    }
    if (rejected.count(number) != 0) {
      fault(
          "not a line of an INI file; expected [section], key = value, a comment starting with "
          "; or #, or an empty line");
      continue;
    }
    std::string_view text = line;
    // libinih skips a UTF-8 byte order mark at the start of the input, so a header on the first
    // line must be recognised behind one here too.
    if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t indent = 0;
    while (indent < text.size() && IsSpace(text[indent])) ++indent;
    const std::string_view rest = text.substr(indent);
    const auto value = feed.values.find(number);
    if (value == feed.values.end()) {
      if (rest.empty() || rest.front() == ';' || rest.front() == '#') continue;
      // A section header, which libinih ends at the first ']'.
      const std::string name(rest.substr(1, rest.find(']') - 1));
      // A header ends the previous key's value, so an indented key right below it is accepted as a
      // key of its own.
      last_key_line = 0;
      if (FoldConfigName(name) == FoldConfigName(std::string(kSection))) {
        in = In::kModuleSection;
        module_section_seen = true;
      } else if (FoldConfigName(name) == FoldConfigName(kHostConfigSection)) {
        in = In::kHostSection;
      } else {
        in = In::kOtherSection;
        fault("unknown section [" + name + "]; expected [Zelto\\Configuration\\ZELOG] or [" +
              kHostConfigSection + "], the sections zelto-host reads");
      }
      continue;
    }
    const ParsedValue& parsed = value->second;
    if (indent > 0 && last_key_line != 0) {
      fault("an indented line continues the value of " + parsed.name + " on line " +
            std::to_string(last_key_line) + "; expected each key at the start of its own line");
      continue;
    }
    last_key_line = number;
    if (in == In::kNoSection) {
      fault("key " + parsed.name + " outside any section; " + kWholeSection);
      continue;
    }
    if (in == In::kOtherSection) continue;  // its section is the fault, reported once
    if (in == In::kHostSection) {
      const HostNumberSetting* setting = nullptr;
      std::string keys;
      for (const HostNumberSetting* each : kHostNumberSettings) {
        if (FoldConfigName(parsed.name) == FoldConfigName(each->key)) setting = each;
        keys += std::string(keys.empty() ? "" : " or ") + each->key;
      }
      if (setting == nullptr) {
        fault("unknown key " + parsed.name + " in [" + kHostConfigSection + "]; expected " + keys);
        continue;
      }
      // Recorded before the value is checked, so a repeat is a duplicate even when the first value
      // was bad. The map is not cleared at a header, so opening the section again does not allow a
      // key twice.
      const auto [first, inserted] = first_lines.emplace(setting->key, number);
      if (!inserted) {
        fault(std::string("duplicate key ") + setting->key + " (first on line " +
              std::to_string(first->second) + "); expected each key once");
        continue;
      }
      std::size_t value = 0;
      if (!ParseHostNumber(*setting, parsed.value, &value)) {
        fault(std::string(setting->key) + ": '" + parsed.value + "' is not a number of " +
              setting->unit + "; expected 0 (" + setting->zero + ") to " +
              std::to_string(setting->most));
      }
      continue;
    }
    const Switch* known = FindSwitch(parsed.name);
    if (parsed.name.empty()) {
      fault(
          "no key before the value; expected Log-Success, Log-Informational, Log-Warning or "
          "Log-Error");
      continue;
    }
    if (known == nullptr) {
      fault("unknown key " + parsed.name +
            "; expected Log-Success, Log-Informational, Log-Warning or Log-Error");
      continue;
    }
    const auto [first, inserted] = first_lines.emplace(std::string(known->key), number);
    if (!inserted) {
      fault("duplicate key " + std::string(known->key) + " (first on line " +
            std::to_string(first->second) + "); expected each key once");
      continue;
    }
    if (const std::optional<std::string> wrong = ValueFault(parsed.value)) {
      fault(std::string(known->key) + ": " + *wrong);
    }
  }
  if (!module_section_seen) {
    // all_of is true for no lines at all, so a file without lines and one of blank lines both
    // count as empty.
    const bool empty = std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
      return std::all_of(line.begin(), line.end(), IsSpace);
    });
    faults.push_back({1, std::string(empty ? "the file is empty; "
                                           : "no [Zelto\\Configuration\\ZELOG] section; ") +
                             kWholeSection});
  }
  std::stable_sort(faults.begin(), faults.end(),
                   [](const FileFault& a, const FileFault& b) { return a.line < b.line; });
  return faults;
}

// Every doubt counts as off: a key that does not open, a query that fails or data too short for
// four bytes leaves the type's bit set. When the key does not open, the result is 15, all four
// bits.
std::uint32_t SwitchedOffTypes() {
  zelog::HostConfigKey key = nullptr;
  const bool opened = !zelog::IsFailure(OpenConfigKey(kSectionWide, &key));
  std::uint32_t off = 0;
  for (std::uint32_t type = 0; type < std::size(kSwitches); ++type) {
    bool on = false;
    alignas(8) unsigned char buffer[128] = {};
    std::uint32_t length = 0;
    if (opened && !zelog::IsFailure(QueryConfigValue(key, kSwitches[type].wide_key, buffer,
                                                     sizeof buffer, &length))) {
      zelog::ConfigValueInformation information;
      std::memcpy(&information, buffer, sizeof information);
      std::uint32_t number = 0;
      // The offset is checked against the length the query returned before four bytes are copied
      // from there; otherwise number stays 0.
      if (information.DataOffset + sizeof number <= length) {
        std::memcpy(&number, buffer + information.DataOffset, sizeof number);
      }
      on = number != 0;
    }
    if (!on) off |= 1u << type;
  }
  if (opened) CloseConfigKey(key);
  return off;
}

std::string SwitchesInForce() {
  const std::uint32_t off = SwitchedOffTypes();
  std::string text = "switches:";
  // The shift comes before the &: with off = 8, types 0 to 2 give 0 and type 3 gives 1, so just
  // error reads off.
  for (std::uint32_t type = 0; type < std::size(kSwitches); ++type) {
    text += std::string(type == 0 ? " " : ", ") + kSwitches[type].type +
            ((off >> type & 1) != 0 ? " off" : " on");
  }
  return text;
}

}  // namespace zelto
