// WriteEntry's arguments from the input: a type, and three counted texts whose lengths and
// buffer sizes the input chooses (each buffer as large as its MaximumLength or Length, so the
// call may read all it is told it may). An entry accepted with a switched-on type is listed,
// once, in a well-formed listing, and reads back from the file as it was given, after the
// writer's documented changes: each text ends at its first NUL, CR, LF and Ctrl-Z become
// spaces, and a text too long for its field is cut to a prefix.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/counted_string.h"
#include "host/status.h"
#include "logstore/line_reader.h"
#include "logstore/pending_entry.h"
#include "tests/fuzz/fuzz_logging.h"

namespace {

using zelto::testing::BrokenPromise;

struct Input {
  const std::uint8_t* at;
  std::size_t left;
  std::uint8_t Byte() { return left > 0 ? (--left, *at++) : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
};

// Absent (null) when the flag byte says so; otherwise Length and MaximumLength from the input
// and the text from what follows, zero-padded to the buffer's size.
struct Text {
  zelog::CountedString Counted{};
  std::vector<char> Buffer;
  bool Present = false;
  void From(Input& input) {
    Present = (input.Byte() & 1) != 0;
    Counted.Length = input.Word() % 5000;
    Counted.MaximumLength = input.Word() % 5000;
    Buffer.assign(std::max<std::size_t>({Counted.Length, Counted.MaximumLength, 1}), '\0');
    const std::size_t take = std::min<std::size_t>(Counted.Length, input.left);
    std::memcpy(Buffer.data(), input.at, take);
    input.at += take;
    input.left -= take;
    Counted.Buffer = Buffer.data();
  }
  const zelog::CountedString* Argument() const { return Present ? &Counted : nullptr; }

  // The text as it should read back whole: up to its first NUL, line and file ends as spaces.
  std::string Expected() const {
    std::string text(Buffer.data(), Counted.Length);
    text.resize(std::strlen(text.c_str()));
    for (char& byte : text) {
      if (byte == '\r' || byte == '\n' || byte == '\x1A') byte = ' ';
    }
    return text;
  }
};

// The bytes a text takes on disk, where each quote is doubled.
std::size_t EscapedLength(const std::string& text) {
  return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
}

// A text shorter than whole reads back exactly; a longer one is cut by the intake, the line's
// room or the reader's field at a character boundary (at most three bytes back), so only a
// prefix of it reads back.
void CheckReadBack(const char* field, const std::string& read, const std::string& expected,
                   bool whole) {
  const bool same = whole ? read == expected : expected.compare(0, read.size(), read) == 0;
  if (!same) {
    BrokenPromise(std::string("the ") + field + " read back differs from what was given",
                  "given: " + expected + "\nread:  " + read);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelto::testing;
  StartFuzzLogging();
  Input input{data, size};
  const zelog::EntryType type = input.Byte() < 200 ? input.Byte() % 4 : input.Word();
  Text source, status, information;
  source.From(input);
  status.From(input);
  information.From(input);
  CheckedClear();
  const zelog::StatusCode result = zelog::WriteEntry(nullptr, type, source.Argument(),
                                                     status.Argument(), information.Argument());
  const std::size_t listed = CheckedListing();
  const std::size_t written = zelog::IsFailure(result) ? 0 : 1;
  if (listed != written) {
    BrokenPromise("WriteEntry answered " + std::to_string(result) + " and the listing has " +
                      std::to_string(listed) + " entries",
                  "");
  }
  if (written == 0) return 0;

  auto entry = std::make_unique<zelog::LogEntry>();
  zelog::ReadCursor cursor = 0;
  if (zelog::ReadNextEntry(&cursor, entry.get()) != zelog::LOG_S_OK) {
    BrokenPromise("the listed entry does not read back", "");
  }
  if (type < 4 && entry->Type != type) {
    BrokenPromise("the type read back is " + std::to_string(entry->Type), std::to_string(type));
  }
  const std::string s = source.Expected(), t = status.Expected();
  const std::string i = information.Present ? information.Expected() : "";
  // The reader's fields hold 63 bytes of source and status; the intake keeps 35 of a status;
  // the line keeps 4094 bytes in all, of which the time takes at most 64 and the punctuation 14.
  CheckReadBack("source", entry->Source, s, s.size() <= 63 - 3);
  CheckReadBack("status", entry->Status, t, t.size() <= 35 - 3);
  const std::size_t line = 64 + 14 + EscapedLength(s) + EscapedLength(t) + EscapedLength(i);
  CheckReadBack("information", entry->Information, i, line <= 4094 - 3);
  return 0;
}
