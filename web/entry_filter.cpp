#include "web/entry_filter.h"

#include "common/entry_types.h"

namespace zelog {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// needle is in lower case already; only ASCII letters compare without regard to case, so a
// byte of a multi-byte character only ever matches itself.
bool ContainsFolded(const char* haystack, const char* needle) {
  for (; *haystack != '\0'; ++haystack) {
    std::uint32_t i = 0;
    while (needle[i] != '\0' && LowerAscii(haystack[i]) == needle[i]) ++i;
    if (needle[i] == '\0') return true;
  }
  return false;
}

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The entry's time against a bound that may stop after any part of the time: compared over
// the bound's length, so "2026-12-30" as an upper bound takes in the whole day.
int CompareTime(const char* time, const char* bound) {
  for (; *bound != '\0'; ++time, ++bound) {
    if (*time != *bound) {
      return static_cast<unsigned char>(*time) < static_cast<unsigned char>(*bound) ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace

bool EntryMatches(const PageQuery* query, const LogEntry* entry) {
  if (query->TypeMask != 0 &&
      (entry->Type >= kEntryTypeCount || (query->TypeMask & (1u << entry->Type)) == 0)) {
    return false;
  }
  if (query->SourceCount != 0) {
    std::uint32_t index = 0;
    while (index < query->SourceCount && !SameText(query->Sources[index], entry->Source)) ++index;
    if (index == query->SourceCount) return false;
  }
  const bool bounded = query->Since[0] != '\0' || query->Until[0] != '\0';
  if (bounded && entry->CreationTime[0] == '\0') return false;  // no time is in no range
  if (query->Since[0] != '\0' && CompareTime(entry->CreationTime, query->Since) < 0) return false;
  if (query->Until[0] != '\0' && CompareTime(entry->CreationTime, query->Until) > 0) return false;
  if (query->Text[0] != '\0') {
    const char* type = entry->Type < kEntryTypeCount ? EntryTypeNames[entry->Type] : "";
    return ContainsFolded(entry->CreationTime, query->Text) ||
           ContainsFolded(entry->Source, query->Text) || ContainsFolded(type, query->Text) ||
           ContainsFolded(entry->Status, query->Text) ||
           ContainsFolded(entry->Information, query->Text);
  }
  return true;
}

}  // namespace zelog
