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
// informational, warning, error without regard to case. False with a reason a person can act
// on when the line does not have that form.
bool ParseEntryLine(std::string_view line, EntryLine* entry, std::string* error);

// Cuts bytes into lines, the one rule for standard input and POST bodies alike: a line ends at
// LF or at CR LF. Bytes may come in pieces of any size; a line that straddles two pieces is
// kept until its end arrives.
class EntryLineSplitter {
 public:
  // The next whole line at the front of *bytes, without its end, and *bytes moved past it.
  // nullopt when *bytes holds no line end: what it held is kept (and *bytes emptied) until the
  // next piece. The line stays valid until the next call.
  std::optional<std::string_view> Next(std::string_view* bytes);
  // The last line when the input ended without a line end; nullopt when there is none.
  std::optional<std::string_view> Finish();

 private:
  std::string carried_;  // the start of a line whose end has not come yet
  std::string line_;     // the line last handed out, when it was carried
};

}  // namespace zelto
