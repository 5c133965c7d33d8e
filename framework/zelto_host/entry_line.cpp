#include "framework/zelto_host/entry_line.h"

#include <array>
#include <charconv>

#include "framework/web_bridge/ascii_text.h"

namespace zelto {

namespace {

// The module writes these words itself; here they are only read from people and scripts.
constexpr std::array<std::string_view, 4> kTypeNames = {"success", "informational", "warning",
                                                         "error"};

// A CountedString counts bytes in 16 bits and the module is handed the text with its NUL.
constexpr std::size_t kLongestText = 65534;

bool ParseType(std::string_view text, std::uint32_t* type) {
  for (std::uint32_t i = 0; i < kTypeNames.size(); ++i) {
    if (EqualsIgnoringAsciiCase(text, kTypeNames[i])) {
      *type = i;
      return true;
    }
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), *type);
  return failure == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseEntryLine(std::string_view line, EntryLine* entry, std::string* error) {
  const std::size_t first = line.find('\t');
  const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
  if (second == std::string_view::npos) {
    *error = "expected type<TAB>source<TAB>status[<TAB>information]";
    return false;
  }
  const std::size_t third = line.find('\t', second + 1);
  const std::string_view type = line.substr(0, first);
  EntryLine parsed;
  if (!ParseType(type, &parsed.type)) {
    *error = "unknown type '" + std::string(type) +
             "': expected a number or success, informational, warning, error";
    return false;
  }
  parsed.source = line.substr(first + 1, second - first - 1);
  if (third == std::string_view::npos) {
    parsed.status = line.substr(second + 1);
  } else {
    parsed.status = line.substr(second + 1, third - second - 1);
    parsed.information = line.substr(third + 1);
  }
  for (std::string_view text : {parsed.source, parsed.status, parsed.information.value_or("")}) {
    if (text.size() > kLongestText) {
      *error = "a text is longer than " + std::to_string(kLongestText) + " bytes";
      return false;
    }
  }
  *entry = parsed;
  return true;
}

std::optional<std::string_view> EntryLineSplitter::Next(std::string_view* bytes) {
  const std::size_t end = bytes->find('\n');
  if (end == std::string_view::npos) {
    carried_.append(*bytes);
    *bytes = {};
    return std::nullopt;
  }
  std::string_view line = bytes->substr(0, end);
  bytes->remove_prefix(end + 1);
  if (!carried_.empty()) {
    line_.assign(carried_).append(line);
    carried_.clear();
    line = line_;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::string_view> EntryLineSplitter::Finish() {
  if (carried_.empty()) return std::nullopt;
  line_.swap(carried_);
  carried_.clear();
  std::string_view line = line_;
  if (line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace zelto
