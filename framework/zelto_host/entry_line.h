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

// A CountedString counts bytes in 16 bits and the module is handed the text with its NUL.
inline constexpr std::size_t kLongestEntryText = 65534;
// The longest line that can hold an entry: the longest type name, three tabs and three texts
// of the longest length. A longer one is refused as too long before it is read further.
inline constexpr std::size_t kLongestEntryLine = 16 + 3 * kLongestEntryText;

// type: a decimal number (types outside 0 to 3 are carried as given) or one of success,
// informational, warning, error without regard to case. A NUL anywhere makes the line
// malformed, since the module would cut the text there. False with a reason a person can act
// on when the line does not have that form.
bool ParseEntryLine(std::string_view line, EntryLine* entry, std::string* error);

struct SplitLine {
  std::string_view text;  // without its line end; empty when too_long
  bool too_long = false;  // longer than kLongestEntryLine: its bytes were not kept
};

// Cuts bytes into lines, the one rule for standard input and POST bodies alike: a line ends at
// LF, at CR LF, or at a CR that no LF follows (CR LF is one end, not two). Bytes may come in
// pieces of any size; a line that straddles two pieces is kept until its end arrives, but no
// more than kLongestEntryLine of it: a longer line is handed out as too long as soon as it
// outgrows that, and the rest of it up to its end is passed over.
class EntryLineSplitter {
 public:
  // The next line at the front of *bytes, and *bytes moved past it. nullopt when *bytes holds
  // no more line end: what it held is kept (and *bytes emptied) until the next piece. The
  // line's text stays valid until the next call.
  std::optional<SplitLine> Next(std::string_view* bytes);
  // The last line when the input ended without a line end; nullopt when there is none.
  std::optional<SplitLine> Finish();

 private:
  std::string carried_;    // the start of a line whose end has not come yet
  std::string line_;       // the line last handed out, when it was carried
  bool after_cr_ = false;  // the last piece ended in a CR: an LF first in the next is its end
  bool skipping_ = false;  // inside a line already handed out as too long
};

}  // namespace zelto
