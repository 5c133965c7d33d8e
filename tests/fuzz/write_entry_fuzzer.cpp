// WriteEntry's arguments from the input: a type, and three counted texts whose lengths and
// buffer sizes the input chooses (each buffer as large as its MaximumLength or Length, so the
// call may read all it is told it may). An entry accepted with a switched-on type is listed,
// once, in a well-formed listing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/counted_string.h"
#include "host/status.h"
#include "logstore/entry_intake.h"
#include "tests/fuzz/fuzz_logging.h"

namespace {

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
};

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
  const zelog::StatusCode result =
      zelog::WriteEntry(nullptr, type, source.Argument(), status.Argument(), information.Argument());
  const std::size_t listed = CheckedListing();
  const std::size_t written = zelog::IsFailure(result) ? 0 : 1;
  if (listed != written) {
    BrokenPromise("WriteEntry answered " + std::to_string(result) + " and the listing has " +
                      std::to_string(listed) + " entries",
                  "");
  }
  return 0;
}
