// The lines by which components report entries from outside the process, on standard input
// or in the body of POST /entries: type<TAB>source<TAB>status[<TAB>information].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelto {

struct EntryLine {
  std::uint32_t type = 0;
  std::string_view source;
  std::string_view status;
  std::optional<std::string_view> information;  // everything after the third tab, tabs included
};

// type: a decimal number (types outside 0 to 3 are carried as given) or one of success,
// informational, warning, error without regard to case. A trailing CR is ignored. False with
// a reason a person can act on when the line does not have that form.
bool ParseEntryLine(std::string_view line, EntryLine* entry, std::string* error);

// True when the line holds nothing to report (empty, or only a CR).
bool IsBlankEntryLine(std::string_view line);

}  // namespace zelto
