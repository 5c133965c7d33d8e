/*
 * Maps entry type numbers to names and back through one table indexed by type, so what one
 * direction writes for 0 to 3 the other reads back.
 */
#include "common/entry_types.h"

#include "platform/platform.h"

namespace zelog {

const char* const EntryTypeNames[kEntryTypeCount] = {"success", "informational", "warning",
                                                     "error"};

const char* EntryTypeNameForWriting(EntryType type) {
  return EntryTypeNames[type < kEntryTypeCount ? type : kEntryTypeError];
}

EntryType EntryTypeFromName(const char* name) {
  for (EntryType type = 0; type < kEntryTypeCount; ++type) {
    if (_stricmp(name, EntryTypeNames[type]) == 0) return type;
  }
  return kEntryTypeError;
}

}  // namespace zelog
