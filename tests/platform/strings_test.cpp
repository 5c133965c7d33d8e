// The 8-bit string helpers and the C runtime names glibc lacks.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace zelto::testing {
namespace {

// Only the sign of a comparison result is specified, so its magnitude is reduced to -1, 0 or 1.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(Strings, StricmpFoldsAsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // '_' is 0x5F and 'a' 0x61, so -1 needs folding to lower case; against 'A', 0x41, the sign would
  // be 1.
  const Case cases[] = {
      {"Error", "error", 0},
      {"WARNING", "warning", 0},
      {"a", "B", -1},
      {"b", "A", 1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"_", "a", -1},                // '_' sorts before letters once folded
      {"\xC3\x84", "\xC3\xA4", -1},  // bytes above ASCII are not folded
  };
  for (const Case& c : cases) EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
}

TEST(Strings, ItoaSignedInTenUnsignedOtherwise) {
  struct Case {
    int value;
    int radix;
    const char* text;
  };
  // The smallest int is written as a subtraction because 2147483648 does not fit an int.
  const Case cases[] = {
      {0, 10, "0"},
      {-1, 10, "-1"},
      {-2147483647 - 1, 10, "-2147483648"},
      {2147483647, 10, "2147483647"},
      {-1, 16, "ffffffff"},
      {255, 16, "ff"},
      {5, 2, "101"},
      {-1, 2, "11111111111111111111111111111111"},
      {35, 36, "z"},
  };
  for (const Case& c : cases) {
    // The longest result here is 32 binary digits plus the terminator, 33 bytes.
    char buffer[40];
    EXPECT_STREQ(_itoa(c.value, buffer, c.radix), c.text) << c.value << " radix " << c.radix;
  }
}

TEST(Strings, LstrHelpers) {
  char buffer[32];
  EXPECT_EQ(lstrcpyA(buffer, "CLSID"), buffer);
  EXPECT_EQ(lstrcatA(buffer, "\\x"), buffer);
  EXPECT_STREQ(buffer, "CLSID\\x");
  EXPECT_EQ(lstrlenA(buffer), 7);
  // A null pointer counts as length 0, where strlen would have undefined behaviour.
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA(""), 0);
}

}  // namespace
}  // namespace zelto::testing
