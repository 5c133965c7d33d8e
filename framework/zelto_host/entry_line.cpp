/*
 * Turns raw input bytes into entries in two steps: EntryLineSplitter cuts the bytes into lines,
 * carrying an unfinished one over to the next piece, and ParseEntryLine splits one line at its
 * tabs and checks the parts. The parsed texts are views into the line, so its bytes must stay
 * alive while the entry is used.
 */
#include "framework/zelto_host/entry_line.h"

#include <array>
#include <charconv>
#include <utility>

#include "framework/web_bridge/ascii_text.h"

namespace zelto {

namespace {

// The module writes these words itself; here they are only read from people and scripts.
constexpr std::array<std::string_view, 4> kTypeNames = {"success", "informational", "warning",
                                                        "error"};

bool ParseType(std::string_view text, std::uint32_t* type) {
  for (std::uint32_t i = 0; i < kTypeNames.size(); ++i) {
    if (EqualsIgnoringAsciiCase(text, kTypeNames[i])) {
      *type = i;
      return true;
    }
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  // The number must fill the whole text and fit 32 bits, so 12x and 4294967296 are both refused.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), *type);
  return failure == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseEntryLine(std::string_view line, EntryLine* entry, std::string* error) {
  if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
    *error = "a NUL byte at column " + std::to_string(nul + 1) + ": a text cannot hold one";
    return false;
  }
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
  // With tabs at 1 and 5, as after a one-digit type and the source svc, the source starts at 2 and
  // is 5 - 1 - 1 = 3 bytes long.
  parsed.source = line.substr(first + 1, second - first - 1);
  // No third tab leaves information unset, while a third tab with nothing after it gives an
  // information that is present but empty.
  if (third == std::string_view::npos) {
    parsed.status = line.substr(second + 1);
  } else {
    parsed.status = line.substr(second + 1, third - second - 1);
    parsed.information = line.substr(third + 1);
  }
  for (std::string_view text : {parsed.source, parsed.status, parsed.information.value_or("")}) {
    // CopyTexts narrows these lengths to 16 bits, with one more for the NUL, so a longer text must
    // stop here.
    if (text.size() > kLongestEntryText) {
      *error = "a text is longer than " + std::to_string(kLongestEntryText) + " bytes";
      return false;
    }
  }
  *entry = parsed;
  return true;
}

std::optional<SplitLine> EntryLineSplitter::Next(std::string_view* bytes) {
  for (;;) {
    // Waits for a nonempty piece, since the LF of a CR LF may arrive later; left in place, that LF
    // would read as an extra blank line.
    if (after_cr_ && !bytes->empty()) {
      after_cr_ = false;
      if (bytes->front() == '\n') bytes->remove_prefix(1);
    }
    const std::size_t end = bytes->find_first_of("\r\n");
    if (end == std::string_view::npos) {
      if (!skipping_ && carried_.size() + bytes->size() > kLongestEntryLine) {
        skipping_ = true;
        carried_.clear();
        *bytes = {};
        return SplitLine{{}, true};
      }
      if (!skipping_) carried_.append(*bytes);
      *bytes = {};
      return std::nullopt;
    }
    std::string_view line = bytes->substr(0, end);
    after_cr_ = (*bytes)[end] == '\r';
    bytes->remove_prefix(end + 1);
    // Its answer went out when it outgrew the limit.
    if (std::exchange(skipping_, false)) continue;
    if (!carried_.empty()) {
      line_.assign(carried_).append(line);
      carried_.clear();
      line = line_;
    }
    // The line's end is already consumed here, so skipping_ stays false and the next line is read
    // normally.
    if (line.size() > kLongestEntryLine) return SplitLine{{}, true};
    return SplitLine{line, false};
  }
}

std::optional<SplitLine> EntryLineSplitter::Finish() {
  after_cr_ = false;
  // A line still being skipped was already handed out as too long, so it is not reported twice.
  if (std::exchange(skipping_, false) || carried_.empty()) return std::nullopt;
  line_.swap(carried_);
  carried_.clear();
  return SplitLine{line_, false};
}

}  // namespace zelto
