// Whether an entry is one a page asks for: its type, its source, a text in any of its fields
// and its time, all checked in the module before anything is sent.
#pragma once

#include "logstore/line_reader.h"
#include "web/page_query.h"

namespace zelog {

bool EntryMatches(const PageQuery* query, const LogEntry* entry);

}  // namespace zelog
