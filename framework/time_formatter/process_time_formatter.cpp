#include "framework/time_formatter/process_time_formatter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "framework/services/query_interface.h"
#include "host/identifiers.h"

namespace zelto {
namespace {

constexpr std::int64_t kUnitsPerMillisecond = 10'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

std::atomic<std::uint32_t> references{1};

zelog::StatusCode ZELOG_CALL QueryInterface(zelog::ITimeFormatter* self, const GUID* iid,
                                            void** out) {
  return AnswerQueryInterface(self, iid, out, zelog::IID_ITimeFormatter);
}

std::uint32_t ZELOG_CALL AddRef(zelog::ITimeFormatter*) { return references.fetch_add(1) + 1; }

// The process object outlives every reference; the count is only kept.
std::uint32_t ZELOG_CALL Release(zelog::ITimeFormatter*) { return references.fetch_sub(1) - 1; }

// Writes value in decimal with at least width digits; gives the end of the text. Formatting
// by hand: this runs once per log line, and the printf family costs more than the rest of the
// line's work together.
char* PutNumber(char* at, unsigned value, int width) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count < width) digits[count++] = '0';
  while (count > 0) *at++ = digits[--count];
  return at;
}

// "YYYY-MM-DDTHH:MM:SS" of one second; days since 1601-01-01 to a civil date, through the
// standard calendar (no time zone data, nothing allocated).
int FormatSecond(std::int64_t second, char* text) {
  using namespace std::chrono;
  const std::int64_t days = second / kSecondsPerDay;
  const auto rest = static_cast<unsigned>(second % kSecondsPerDay);
  const year_month_day date{sys_days{year{1601} / January / 1} + std::chrono::days{days}};
  char* at = text;
  at = PutNumber(at, static_cast<unsigned>(static_cast<int>(date.year())), 4);
  *at++ = '-';
  at = PutNumber(at, static_cast<unsigned>(date.month()), 2);
  *at++ = '-';
  at = PutNumber(at, static_cast<unsigned>(date.day()), 2);
  *at++ = 'T';
  at = PutNumber(at, rest / 3600, 2);
  *at++ = ':';
  at = PutNumber(at, rest / 60 % 60, 2);
  *at++ = ':';
  at = PutNumber(at, rest % 60, 2);
  return static_cast<int>(at - text);
}

// Lines come many to a second, so each thread keeps the text of the last second it formatted
// and only the milliseconds are new.
struct FormattedSecond {
  std::int64_t second = -1;
  int length = 0;
  char text[32];
};

int FormatInstant(std::uint64_t time, char (&text)[40]) {
  thread_local FormattedSecond last;
  const auto milliseconds = static_cast<std::int64_t>(time / kUnitsPerMillisecond);
  const std::int64_t second = milliseconds / 1000;
  if (second != last.second) {
    last.length = FormatSecond(second, last.text);
    last.second = second;
  }
  std::memcpy(text, last.text, static_cast<std::size_t>(last.length));
  char* at = text + last.length;
  *at++ = '.';
  at = PutNumber(at, static_cast<unsigned>(milliseconds % 1000), 3);
  *at++ = 'Z';
  return static_cast<int>(at - text);
}

zelog::StatusCode ZELOG_CALL FormatTime(zelog::ITimeFormatter*, const std::uint64_t* time,
                                        zelog::CountedString* text) {
  if (time == nullptr || text == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  if (text->MaximumLength != 0 && text->Buffer == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  char formatted[40];
  const int length = FormatInstant(*time, formatted);
  if (length <= 0) return zelog::HOST_E_UNAVAILABLE;
  // The caller stores its NUL after the text, so one byte of the buffer stays free.
  const std::size_t room = text->MaximumLength == 0 ? 0 : text->MaximumLength - 1u;
  const std::size_t count = std::min(room, static_cast<std::size_t>(length));
  if (count != 0) std::memcpy(text->Buffer, formatted, count);
  text->Length = static_cast<std::uint16_t>(count);
  return count < static_cast<std::size_t>(length) ? zelog::HOST_E_BUFFER_TOO_SMALL
                                                  : zelog::LOG_S_OK;
}

constexpr zelog::ITimeFormatterVtbl kVtbl = {
    .QueryInterface = QueryInterface,
    .AddRef = AddRef,
    .Release = Release,
    .Reserved3 = {nullptr},
    .FormatTime = FormatTime,
};

zelog::ITimeFormatter processFormatter{&kVtbl};

}  // namespace

zelog::ITimeFormatter* ProcessTimeFormatter() { return &processFormatter; }

}  // namespace zelto
