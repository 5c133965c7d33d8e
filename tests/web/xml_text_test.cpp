/*
 * Checks the XML text escaper from two sides: exact expected output for chosen inputs, and a real
 * parser's verdict on random bytes. Escaped runs the escaper against an in-memory request and
 * returns the body, so the tests compare plain strings. Where it matters how the output was split,
 * the same helper also reports the number of writes.
 */
#include "web/xml_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/captured_web_request.h"
#include "tests/support/placed_byte_cases.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

std::string Escaped(const std::string& text, unsigned* writes = nullptr) {
  CapturedWebRequest request;
  // The text goes in as a C string, so it ends at its first zero byte and a case cannot contain
  // one.
  zelog::WriteXmlText(request.Request(), text.c_str());
  if (writes != nullptr) *writes = request.WriteCount();
  return request.Body();
}

struct EscapeCase {
  const char* label;
  std::string text;
  std::string expected;
};

// How many replacements a bad sequence gives depends on how far it was valid. E2 82 is a proper
// beginning, so cut short it gives one. E0 80 can begin no character, since E0 needs A0 to BF
// next, so E0 80 AF gives three. EF BF BE is complete but encodes U+FFFE, which XML forbids, and
// gives one for all its bytes.
TEST(XmlTextTest, EscapesMarkupAndReplacesWhatCannotStand) {
  const std::vector<EscapeCase> cases = {
      {"plain ASCII", "disk full", "disk full"},
      {"markup characters", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"tab, LF and CR stay", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"other C0 controls", std::string("\x01x\x1b[0m\x1f", 7),
       kFffd + "x" + kFffd + "[0m" + kFffd},
      {"DEL and C1 may stand", "\x7f\xC2\x85", "\x7f\xC2\x85"},
      {"valid two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", "a" + kFffd + "z"},
      {"lead byte at the end", "a\xC3", "a" + kFffd},
      {"truncated three-byte sequence is one", "\xE2\x82x", kFffd + "x"},
      {"truncated four-byte sequence is one", "\xF0\x9F\x98.", kFffd + "."},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF", kFffd + kFffd + kFffd + kFffd + kFffd},
      {"encoded surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"bytes that never occur", "\xF5\xFE\xFF", kFffd + kFffd + kFffd},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", kFffd + kFffd},
      {"U+FFFD itself and U+10FFFF stay", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
       "\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
      {"escape right after a bad byte", "\xC3<", kFffd + "&lt;"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Escaped(c.text), c.expected);
  }
}

TEST(XmlTextTest, WritesAPlainTextInOnePieceAndAnEmptyOneNotAtAll) {
  unsigned writes = 0;
  const std::string plain(4000, 'p');
  EXPECT_EQ(Escaped(plain, &writes), plain);
  EXPECT_EQ(writes, 1u);
  EXPECT_EQ(Escaped("", &writes), "");
  // The helper overwrites the count on each call, so this zero is not left over from the text
  // before.
  EXPECT_EQ(writes, 0u);
}

TEST(XmlTextTest, ALongTextThatGrowsIsWrittenWholeAcrossPieces) {
  // 4095 characters that each become six: far more than one piece holds.
  std::string text(4095, '"');
  // This one becomes three bytes instead of six, so the whole output is 4094 * 6 + 3 = 24567 bytes
  // and what follows it no longer starts at multiples of six.
  text[2000] = '\x02';
  std::string expected;
  for (char c : text) expected += c == '"' ? "&quot;" : kFffd;
  unsigned writes = 0;
  EXPECT_EQ(Escaped(text, &writes), expected);
  // Only a split is required; the exact number of pieces is left open.
  EXPECT_GT(writes, 1u);
}

// The escaper passes plain bytes eight at a time and takes the last few as the word that ends
// the text, so a byte it must change may stand anywhere in a word.
TEST(XmlTextTest, AByteToEscapeIsFoundWhereverItStands) {
  const std::vector<std::pair<char, std::string>> escapes = {
      {'<', "&lt;"}, {'&', "&amp;"}, {'"', "&quot;"}, {'\x01', kFffd}};
  for (const auto& [byte, escaped] : escapes) {
    for (const PlacedByteCase& placed : PlacedByteCases(byte, escaped)) {
      ASSERT_EQ(Escaped(placed.text), placed.expected)
          << "length " << placed.length << ", at " << placed.at;
    }
  }
}

TEST(XmlTextTest, AnyBytesGiveCharacterDataThatAParserAccepts) {
  // A fixed seed repeats the same rounds on each run, so the round number in a failure is enough
  // to find its bytes again.
  std::mt19937 random(20261230);
  // Starts at 1 because a zero byte would cut the text short.
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += static_cast<char>(byte(random));
    // The parser rejects invalid UTF-8, forbidden characters and stray markup alike, so one byte
    // let through wrongly makes the round fail. A length of 0 leaves an empty r element, which is
    // still well-formed.
    const XmlParse parse =
        ParseXml("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<r>" + Escaped(text) + "</r>");
    ASSERT_TRUE(parse.WellFormed) << parse.Error << " for bytes of round " << round;
  }
}

}  // namespace
}  // namespace zelto::testing
