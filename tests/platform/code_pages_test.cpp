// UTF-16 <-> UTF-8 at the edges: NUL counting, sizes, small buffers, broken input.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace zelto::testing {
namespace {

std::string Narrow(const std::u16string& wide, int count) {
  const int needed =
      WideCharToMultiByte(CP_ACP, 0, wide.c_str(), count, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(needed), '\0');
  EXPECT_EQ(
      WideCharToMultiByte(CP_ACP, 0, wide.c_str(), count, out.data(), needed, nullptr, nullptr),
      needed);
  return out;
}

std::u16string Wide(const std::string& narrow, int count) {
  const int needed = MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), count, nullptr, 0);
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), count, out.data(), needed), needed);
  return out;
}

TEST(CodePages, WideToNarrow) {
  struct Case {
    std::u16string wide;
    int count;
    std::string narrow;
  };
  const Case cases[] = {
      {u"{ABC}", -1, std::string("{ABC}\0", 6)},  // -1: up to the NUL, which is counted
      {u"{ABC}", 3, "{AB"},
      {u"\u00e9\u20ac", -1, std::string("\xC3\xA9\xE2\x82\xAC\0", 6)},
      {u"\U0001F600", 2, "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {std::u16string(1, u'\xD800') + u"x", 2, "\xEF\xBF\xBDx"},  // unpaired high surrogate
      {std::u16string(1, u'\xDC00'), 1, "\xEF\xBF\xBD"},          // unpaired low surrogate
      {std::u16string(1, u'\xD83D'), 1, "\xEF\xBF\xBD"},          // a pair cut by the count
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(c.wide, c.count), c.narrow);
}

TEST(CodePages, NarrowToWide) {
  struct Case {
    std::string narrow;
    int count;
    std::u16string wide;
  };
  const Case cases[] = {
      {"abc", -1, std::u16string(u"abc\0", 4)},
      {"\xC3\xA9", 2, u"\u00e9"},
      {"\xF0\x9F\x98\x80", 4, u"\U0001F600"},
      {"\xFF"
       "a",
       2, u"\uFFFDa"},  // a byte that starts nothing
      {"\xC3"
       "a",
       2, u"\uFFFDa"},                                       // a sequence cut short
      {"\xE2\x82", 2, u"\uFFFD"},                            // cut at the end: one replacement
      {"\xC0\xAF", 2, u"\uFFFD\uFFFD"},                      // overlong form
      {"\xED\xA0\x80", 3, u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", 4, u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Wide(c.narrow, c.count), c.wide) << c.narrow;
}

TEST(CodePages, SmallBuffersAndBadArguments) {
  char narrow[4] = {'x', 'x', 'x', 'x'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcd", -1, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "abc");

  char16_t wide[2];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  struct Bad {
    UINT codePage;
    int count;
  };
  for (const Bad& bad : {Bad{1252, -1}, Bad{CP_ACP, 0}, Bad{CP_ACP, -2}}) {
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(bad.codePage, 0, u"a", bad.count, narrow, 4, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(bad.codePage, 0, "a", bad.count, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  BOOL usedDefault = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, nullptr, &usedDefault), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a", -1, narrow, 4, nullptr, &usedDefault), 2);
  EXPECT_FALSE(usedDefault);
}

// The system's code page is UTF-8: no lead bytes, and with MB_ERR_INVALID_CHARS broken input
// fails where it would otherwise become U+FFFD; a U+FFFD that the text spells out is kept.
TEST(CodePages, TheSystemCodePageIsUtf8) {
  EXPECT_EQ(GetACP(), CP_UTF8);
  for (const UINT codePage : {CP_ACP, CP_UTF8}) {
    for (const unsigned byte : {0x41u, 0x81u, 0xC3u, 0xE0u, 0xFFu}) {
      EXPECT_FALSE(IsDBCSLeadByteEx(codePage, static_cast<BYTE>(byte))) << byte;
    }
  }
  SetLastError(0);
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0x81));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  char16_t wide[4] = {};
  for (const char* broken : {"\xFF", "a\xC3", "\xE2\x82", "\xED\xA0\x80", "\xEF\xBF"}) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, broken, -1, wide, 4), 0) << broken;
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3\xA9\xEF\xBF\xBD", 5, wide, 4),
            2);
  EXPECT_EQ(std::u16string(wide, 2), u"\u00e9\uFFFD");
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, wide, 4), 0);  // MB_PRECOMPOSED: not offered
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace zelto::testing
