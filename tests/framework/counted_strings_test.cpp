/*
 * Checks the slots that copy, initialise and compare counted strings, narrow and wide. Length and
 * MaximumLength count bytes in both forms, so a wide string has twice the numbers of a narrow one
 * with the same text. One table of cases drives both copy tests, which fill the destination
 * beforehand to show which units were written. The strings point into buffers the tests own, and
 * no test depends on another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/services/process_host_services.h"

namespace zelto::testing {
namespace {

// Occurs neither in the source text nor as a terminator, so an untouched byte can be told from a
// written one.
constexpr char kFill = '#';

// Both lengths are in characters: the narrow test uses them as bytes, the wide one doubles them.
// The NUL is expected only if a whole character of room is left after the text, and its absence
// alone is not an error.
struct CopyCase {
  const char* name;
  std::uint16_t maximumLength;
  std::uint16_t expectedLength;
  bool nulWritten;
  zelog::StatusCode expected;
};

// The source is "abcdef" (6 bytes); the destination buffer is larger than MaximumLength so a
// write past it shows up in the guard bytes.
const CopyCase kCopyCases[] = {
    {"RoomForTheNul", 7, 6, true, 0},
    {"ExactFitLeavesNoRoomForTheNul", 6, 6, false, 0},
    {"OneShortIsCut", 5, 5, false, zelog::HOST_E_BUFFER_TOO_SMALL},
    {"ZeroMaximumLengthWritesNothing", 0, 0, false, zelog::HOST_E_BUFFER_TOO_SMALL},
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// Two test bodies share this fixture, so each case runs once narrow and once wide.
class CopyCountedStringTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyCountedStringTest, NeverWritesPastMaximumLength) {
  const CopyCase& c = GetParam();
  zelog::IHostServices* host = ProcessHostServices();
  char text[] = "abcdef";
  // Length leaves out the NUL and MaximumLength counts it: 6 and 7.
  const zelog::CountedString source{6, 7, text};
  char buffer[16];
  std::memset(buffer, kFill, sizeof(buffer));
  // The stale Length of 99 must be overwritten even when nothing is copied, where 0 is expected.
  zelog::CountedString destination{99, c.maximumLength, buffer};

  EXPECT_EQ(host->Vtbl->CopyCountedString(host, &destination, &source), c.expected);
  EXPECT_EQ(destination.Length, c.expectedLength);
  EXPECT_EQ(std::string(buffer, c.expectedLength), std::string(text, c.expectedLength));
  // With a maximum of 7, byte 6 must be NUL and bytes 7 to 15 still the fill; with 6, bytes 6 to
  // 15 are all fill.
  for (std::size_t i = c.expectedLength; i < sizeof(buffer); ++i) {
    const char expected = (i == c.expectedLength && c.nulWritten) ? '\0' : kFill;
    EXPECT_EQ(buffer[i], expected) << "byte " << i;
  }
}

TEST_P(CopyCountedStringTest, WideNeverWritesPastMaximumLength) {
  const CopyCase& c = GetParam();
  zelog::IHostServices* host = ProcessHostServices();
  char16_t text[] = u"abcdef";
  const zelog::CountedWideString source{12, 14, text};
  char16_t buffer[16];
  // Fills by unit, since memset would set single bytes and not make u'#'.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The same cases in UTF-16 units: every byte count doubles.
  zelog::CountedWideString destination{99, static_cast<std::uint16_t>(2 * c.maximumLength), buffer};

  EXPECT_EQ(host->Vtbl->CopyCountedWideString(host, &destination, &source), c.expected);
  // For the case cut at 5 characters, the limit is 10 bytes and so is the resulting Length.
  EXPECT_EQ(destination.Length, 2 * c.expectedLength);
  EXPECT_EQ(std::u16string(buffer, c.expectedLength), std::u16string(text, c.expectedLength));
  for (std::size_t i = c.expectedLength; i < std::size(buffer); ++i) {
    const char16_t expected = (i == c.expectedLength && c.nulWritten) ? u'\0' : u'#';
    EXPECT_EQ(buffer[i], expected) << "unit " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyCountedStringTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Five bytes hold two whole units and half of a third. Two are copied, Length becomes 4, and the
// odd byte stays unused, so buffer[2] keeps its fill.
TEST(CopyCountedWideStringTest, OddMaximumLengthCopiesWholeUnitsOnly) {
  zelog::IHostServices* host = ProcessHostServices();
  char16_t text[] = u"abc";
  const zelog::CountedWideString source{6, 8, text};
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  zelog::CountedWideString destination{0, 5, buffer};
  EXPECT_EQ(host->Vtbl->CopyCountedWideString(host, &destination, &source),
            zelog::HOST_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(destination.Length, 4);
  EXPECT_EQ(buffer[2], u'#');
}

TEST(CountedStringNullTest, NullStringsAreRefused) {
  zelog::IHostServices* host = ProcessHostServices();
  zelog::CountedString narrow{0, 4, nullptr};
  zelog::CountedWideString wide{0, 4, nullptr};
  EXPECT_EQ(host->Vtbl->CopyCountedString(host, nullptr, &narrow), zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host->Vtbl->CopyCountedString(host, &narrow, nullptr), zelog::HOST_E_INVALID_PARAMETER);
  EXPECT_EQ(host->Vtbl->CopyCountedWideString(host, nullptr, &wide),
            zelog::HOST_E_INVALID_PARAMETER);
  // A buffer claimed but missing is refused rather than written through.
  char text[] = "ab";
  const zelog::CountedString source{2, 3, text};
  // The claimed 4 bytes would hold "ab" and its NUL, so the refusal comes from the null Buffer and
  // not from lack of room.
  EXPECT_EQ(host->Vtbl->CopyCountedString(host, &narrow, &source), zelog::HOST_E_INVALID_PARAMETER);
}

// Buffer is the caller's own pointer, not a copy, so the text must outlive the counted string. The
// 10 units give a Length of 20, and the NUL adds 2 for MaximumLength.
TEST(InitCountedWideStringTest, DescribesTheTextWithItsNul) {
  zelog::IHostServices* host = ProcessHostServices();
  const char16_t* text = u"/zelto-log";
  zelog::CountedWideString destination{};
  host->Vtbl->InitCountedWideString(host, &destination, text);
  EXPECT_EQ(destination.Buffer, text);
  EXPECT_EQ(destination.Length, 20);
  EXPECT_EQ(destination.MaximumLength, 22);
}

struct EqualCase {
  const char16_t* a;
  const char16_t* b;
  std::uint8_t ignoreCase;
  std::uint8_t expected;
};

// The codes of '[' and '{' differ by 0x20, just as 'A' and 'a' do, so folding by that bit without
// a letter check would wrongly match them. The accented pair stays unequal because it lies outside
// ASCII, and "Clea" shows that a matching prefix is not enough.
TEST(EqualCountedWideStringsTest, ComparesWithAsciiFoldingWhenAsked) {
  const EqualCase cases[] = {
      {u"Clear", u"Clear", 0, 1}, {u"Clear", u"clear", 0, 0}, {u"Clear", u"cLEAR", 1, 1},
      {u"Clear", u"Clea", 1, 0},  {u"", u"", 1, 1},           {u"\u00e9", u"\u00c9", 1, 0},
      {u"a[", u"A{", 1, 0},  // folding touches letters only
  };
  zelog::IHostServices* host = ProcessHostServices();
  for (const EqualCase& c : cases) {
    zelog::CountedWideString a{}, b{};
    host->Vtbl->InitCountedWideString(host, &a, c.a);
    host->Vtbl->InitCountedWideString(host, &b, c.b);
    EXPECT_EQ(host->Vtbl->EqualCountedWideStrings(host, &a, &b, c.ignoreCase), c.expected)
        << std::u16string(c.a).size() << " units vs " << std::u16string(c.b).size()
        << ", ignoreCase " << int(c.ignoreCase);
  }
}

}  // namespace
}  // namespace zelto::testing
