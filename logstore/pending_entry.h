// Entry intake: argument checks, the time stamp, the type switches and the PendingEntry.
#pragma once

#include <cstdint>

#include "host/counted_string.h"
#include "host/log_sink.h"
#include "host/status.h"

namespace zelog {

constexpr std::uint32_t kPendingSourceBytes = 68;
constexpr std::uint32_t kPendingStatusBytes = 36;

struct PendingEntry {
  std::uint32_t Tag;  // TAG_PENDING_ENTRY
  EntryType Type;     // as given; values outside 0 to 3 are kept
  std::uint64_t Time;
  std::uint32_t SourceLength;
  char Source[kPendingSourceBytes];  // SourceLength bytes and a NUL
  std::uint32_t StatusLength;
  char Status[kPendingStatusBytes];  // StatusLength bytes and a NUL
  // Length 0 and all else 0 without information; otherwise Buffer points just past the record.
  CountedString Information;
};

// One flag per type, in type order; 1 means entries of that type are written.
extern std::uint8_t TypeSwitches[4];

// The ILogSink slot. LOG_E_INVALID_PARAMETER for bad arguments, 0 when the type is off,
// otherwise what QueueEntry returns.
StatusCode ZELOG_CALL WriteEntry(ILogSink* self, EntryType type, const CountedString* source,
                                 const CountedString* status, const CountedString* information);

StatusCode QueueEntry(EntryType type, const std::uint64_t* time, const CountedString* source,
                      const CountedString* status, const CountedString* information);

// Reads the four switches from the configuration store; all off first.
StatusCode LoadTypeSwitches();

}  // namespace zelog
