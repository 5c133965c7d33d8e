/*
 * Turns a count of 100-ns units since 1601 into ISO 8601 UTC text in the caller's counted string.
 * Calls arrive through kVtbl on one static object. FormatTime checks the arguments, lets
 * FormatInstant build the whole text in a local buffer, then copies as much as fits. The one piece
 * of shared state that changes is the atomic reference count.
 */
#include "framework/time_formatter/time_formatter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "framework/services/query_interface.h"
#include "host/identifiers.h"

namespace zelto {
namespace {

constexpr std::int64_t kUnitsPerMillisecond = 10'000;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

std::atomic<std::uint32_t> references{1};

zelog::StatusCode ZELOG_CALL QueryInterface(zelog::ITimeFormatter* self, const GUID* iid, void** out) {
  return AnswerQueryInterface(self, iid, out, zelog::IID_ITimeFormatter);
}

std::uint32_t ZELOG_CALL AddRef(zelog::ITimeFormatter*) { return references.fetch_add(1) + 1; }

// The process object outlives every reference; the count is only kept.
std::uint32_t ZELOG_CALL Release(zelog::ITimeFormatter*) { return references.fetch_sub(1) - 1; }

// Days since 1601-01-01 to a civil date, through the standard calendar (no time zone data,
// nothing allocated).
int FormatInstant(std::uint64_t time, char (&text)[40]) {
  using namespace std::chrono;
  // Cuts off fractions of a millisecond instead of rounding. The division is unsigned and comes
  // before the cast, so even the largest 64-bit time fits the signed type.
  const auto milliseconds = static_cast<std::int64_t>(time / kUnitsPerMillisecond);
  const std::int64_t days = milliseconds / kMillisecondsPerDay;
  std::int64_t rest = milliseconds % kMillisecondsPerDay;
  const year_month_day date{sys_days{year{1601} / January / 1} + std::chrono::days{days}};
  // A rest of 12,069,123 ms gives hour 3 and leaves 1,269,123, then minute 21 and leaves 9,123,
  // which prints as 09.123.
  const int hour = static_cast<int>(rest / 3'600'000);
  rest %= 3'600'000;
  const int minute = static_cast<int>(rest / 60'000);
  rest %= 60'000;
  return std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), hour, minute,
                       static_cast<int>(rest / 1000), static_cast<int>(rest % 1000));
}

zelog::StatusCode ZELOG_CALL FormatTime(zelog::ITimeFormatter*, const std::uint64_t* time,
                                        zelog::CountedString* text) {
  if (time == nullptr || text == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  // A null Buffer is accepted with a MaximumLength of 0; nothing is copied then and the answer is
  // HOST_E_BUFFER_TOO_SMALL.
  if (text->MaximumLength != 0 && text->Buffer == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  char formatted[40];
  const int length = FormatInstant(*time, formatted);
  if (length <= 0) return zelog::HOST_E_UNAVAILABLE;
  // The caller stores its NUL after the text, so one byte of the buffer stays free.
  const std::size_t room = text->MaximumLength == 0 ? 0 : text->MaximumLength - 1u;
  // For a 24-character text, a MaximumLength of 25 takes it whole, while 20 keeps the first 19
  // characters and reports the buffer as too small.
  const std::size_t count = std::min(room, static_cast<std::size_t>(length));
  if (count != 0) std::memcpy(text->Buffer, formatted, count);
  // Set for a shortened text too, so Length tells how many bytes were written, without a NUL.
  text->Length = static_cast<std::uint16_t>(count);
  return count < static_cast<std::size_t>(length) ? zelog::HOST_E_BUFFER_TOO_SMALL : zelog::LOG_S_OK;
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
