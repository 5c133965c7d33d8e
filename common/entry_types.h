// The four entry type names: the words of the log file and of the XML listing.
#pragma once

#include "host/log_sink.h"

namespace zelog {

constexpr EntryType kEntryTypeCount = 4;
constexpr EntryType kEntryTypeError = 3;

extern const char* const EntryTypeNames[kEntryTypeCount];

// The name a type is written under: its own for 0 to 3, "error" for any other value.
const char* EntryTypeNameForWriting(EntryType type);

// The type a name reads back as, compared without regard to case; 3 when it names no type.
EntryType EntryTypeFromName(const char* name);

}  // namespace zelog
