/*
 * Checks that FormatTime turns a count of 100 ns units since the start of 1601 into 24 characters
 * of UTC text with milliseconds. The text goes into a CountedString over a local buffer, and the
 * tests read just its first Length bytes, as no NUL is written after them. The last test formats
 * the host's own clock, which gives a sensible year only if both count from the same start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"

namespace zelto::testing {
namespace {

constexpr std::uint64_t kUnitsPerSecond = 10'000'000;
// 1970 in those units: 134'774 days * 86'400 s * 10'000'000.
constexpr std::uint64_t kUnixEpoch = 116'444'736'000'000'000ULL;

std::uint64_t FromUnixSeconds(std::uint64_t seconds) {
  return kUnixEpoch + seconds * kUnitsPerSecond;
}

struct FormatCase {
  std::uint64_t time;
  const char* text;
};

TEST(FormatTimeTest, KnownInstants) {
  const FormatCase cases[] = {
      {0, "1601-01-01T00:00:00.000Z"},
      {kUnixEpoch, "1970-01-01T00:00:00.000Z"},
      {FromUnixSeconds(951'782'400), "2000-02-29T00:00:00.000Z"},  // a leap day of a century
      {FromUnixSeconds(1'798'600'869) + 1'239'999, "2026-12-30T03:21:09.123Z"},
      {FromUnixSeconds(1'798'675'199) + 9'999'999,
       "2026-12-30T23:59:59.999Z"},  // .999, never rounded up
  };
  // Digits below a millisecond are dropped: 1'239'999 units are 123.9999 ms and give .123.
  for (const FormatCase& c : cases) {
    char buffer[64];
    zelog::CountedString text{0, sizeof(buffer), buffer};
    zelog::ITimeFormatter* formatter = ProcessTimeFormatter();
    EXPECT_EQ(formatter->Vtbl->FormatTime(formatter, &c.time, &text), 0u) << c.text;
    EXPECT_EQ(std::string(buffer, text.Length), c.text);
  }
}

TEST(FormatTimeTest, AShortBufferIsCutAndLeavesRoomForTheCallersNul) {
  zelog::ITimeFormatter* formatter = ProcessTimeFormatter();
  const std::uint64_t time = FromUnixSeconds(1'798'600'869);
  for (std::uint16_t maximum : {std::uint16_t{25}, std::uint16_t{24}, std::uint16_t{10},
                                std::uint16_t{1}, std::uint16_t{0}}) {
    char buffer[32];
    // The filler shows up any byte written past Length, a NUL included.
    std::memset(buffer, '#', sizeof(buffer));
    zelog::CountedString text{0, maximum, buffer};
    const zelog::StatusCode status = formatter->Vtbl->FormatTime(formatter, &time, &text);
    // One byte is kept for the caller: 25 leaves 24 and fits the whole text, 24 leaves 23 and
    // loses the Z, 1 leaves none. Zero is handled apart, since subtracting 1 would wrap.
    const std::size_t room = maximum == 0 ? 0 : maximum - 1u;
    EXPECT_EQ(status, room >= 24 ? 0u : zelog::HOST_E_BUFFER_TOO_SMALL) << maximum;
    EXPECT_EQ(text.Length, std::min<std::size_t>(room, 24)) << maximum;
    EXPECT_EQ(std::string(buffer, text.Length),
              std::string("2026-12-30T03:21:09.000Z").substr(0, text.Length));
    for (std::size_t i = text.Length; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << maximum;
  }
}

TEST(FormatTimeTest, TheClockAndTheFormatterAgreeOnTheEpoch) {
  zelog::IHostServices* host = ProcessHostServices();
  std::uint64_t now = 0;
  host->Vtbl->GetTime(host, &now);
  char buffer[32];
  zelog::CountedString text{0, sizeof(buffer), buffer};
  zelog::ITimeFormatter* formatter = ProcessTimeFormatter();
  ASSERT_EQ(formatter->Vtbl->FormatTime(formatter, &now, &text), 0u);
  // Years from the test machine's clock: any time after this code was written.
  const int year = std::stoi(std::string(buffer, 4));
  // A clock counting from 1970 would give a year near 1657 and fail here; a formatter counting
  // from 1970 would give one near 2395 and fail the next check.
  EXPECT_GE(year, 2026);
  EXPECT_LT(year, 2200);
}

}  // namespace
}  // namespace zelto::testing
