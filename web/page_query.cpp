#include "web/page_query.h"

#include <stdio.h>

#include <cstring>

#include "common/entry_types.h"
#include "host/module_references.h"
#include "platform/platform.h"
#include "web/query_parameters.h"

namespace zelog {

namespace {

enum PageParameter : std::uint32_t {
  kPath,
  kFrom,
  kBefore,
  kMax,
  kType,
  kSource,
  kText,
  kSince,
  kUntil,
  kFormat,
  kWait,
  kPageParameterCount,
  kUnknownParameter = kPageParameterCount,
};

constexpr const char16_t* kParameterNames[kPageParameterCount] = {
    u"path", u"from",  u"before", u"max",    u"type", u"source",
    u"text", u"since", u"until",  u"format", u"wait",
};
constexpr const char* kParameterAsciiNames[kPageParameterCount] = {
    "path", "from", "before", "max", "type", "source", "text", "since", "until", "format", "wait",
};

// The shape of the log's times; a bound may stop after any of its parts.
constexpr char kTimeTemplate[] = "0000-00-00T00:00:00.000";
constexpr std::uint32_t kTimeTemplateLength = sizeof(kTimeTemplate) - 1;

std::uint32_t ParameterOf(const QueryParameter* parameter) {
  IHostServices* host = HostServices;
  CountedWideString name;
  IHostServices_InitCountedWideString(host, &name, parameter->Name);
  for (std::uint32_t index = 0; index < kPageParameterCount; ++index) {
    CountedWideString known;
    IHostServices_InitCountedWideString(host, &known, kParameterNames[index]);
    if (IHostServices_EqualCountedWideStrings(host, &name, &known, 1) == 1) return index;
  }
  return kUnknownParameter;
}

int HexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// The units [begin, end) of a raw query value as bytes: %XX and '+' decoded, as a browser's
// form or curl --data-urlencode encodes them. False for a broken escape, an escaped NUL, a
// unit outside ASCII (a query travels percent-encoded) or a text that does not fit.
bool DecodeValue(const char16_t* begin, const char16_t* end, char* out, std::uint32_t outBytes) {
  std::uint32_t used = 0;
  for (const char16_t* at = begin; at < end; ++at) {
    int byte = *at;
    if (*at == u'%') {
      if (end - at < 3) return false;
      const int high = HexValue(at[1]);
      const int low = HexValue(at[2]);
      if (high < 0 || low < 0) return false;
      byte = high * 16 + low;
      at += 2;
    } else if (*at == u'+') {
      byte = ' ';
    } else if (*at >= 0x80) {
      return false;
    }
    if (byte == 0 || used + 1 >= outBytes) return false;
    out[used++] = static_cast<char>(byte);
  }
  out[used] = '\0';
  return true;
}

// UTF-8 from the query into the code page the log file's texts are in.
bool ToSystemCodePage(const char* utf8, char* out, std::uint32_t outBytes) {
  char16_t wide[kPageTextBytes];
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, kPageTextBytes);
  if (units <= 0) return false;
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, wide, -1, out, static_cast<int>(outBytes), nullptr, nullptr);
  return bytes > 0;
}

const char16_t* EndOf(const char16_t* text) {
  while (*text != u'\0') ++text;
  return text;
}

bool ParseCount(const char16_t* text, std::uint32_t ceiling, bool zeroAllowed,
                std::uint32_t* value) {
  if (*text == u'\0') return false;
  std::uint64_t number = 0;
  for (; *text != u'\0'; ++text) {
    if (*text < u'0' || *text > u'9') return false;
    number = number * 10 + static_cast<std::uint64_t>(*text - u'0');
    if (number > ceiling) number = ceiling + 1;  // a huge count is cut, not refused
  }
  if (number == 0 && !zeroAllowed) return false;
  *value = static_cast<std::uint32_t>(number > ceiling ? ceiling : number);
  return true;
}

bool ParseCursor(const char16_t* text, PageCursor* cursor) {
  constexpr std::uint32_t kMostOffsetDigits = 19;
  std::uint64_t offset = 0;
  std::uint32_t digits = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    if (++digits > kMostOffsetDigits) return false;
    offset = offset * 10 + static_cast<std::uint64_t>(*text - u'0');
  }
  if (digits == 0) return false;
  cursor->Offset = offset;
  cursor->Identity = 0;
  if (*text == u'\0') return true;
  if (*text != u'-') return false;
  ++text;
  std::uint32_t identity = 0;
  for (std::uint32_t count = 0; count < 8; ++count, ++text) {
    const int value = HexValue(*text);
    if (value < 0) return false;
    identity = identity * 16 + static_cast<std::uint32_t>(value);
  }
  if (*text != u'\0' || identity == 0) return false;
  cursor->Identity = identity;
  return true;
}

bool ParseTypes(const char16_t* text, std::uint32_t* mask) {
  char names[kPageTextBytes];
  if (!DecodeValue(text, EndOf(text), names, sizeof(names))) return false;
  *mask = 0;
  for (char* begin = names;;) {
    char* comma = begin;
    while (*comma != '\0' && *comma != ',') ++comma;
    const bool last = *comma == '\0';
    *comma = '\0';
    EntryType type = 0;
    while (type < kEntryTypeCount && _stricmp(begin, EntryTypeNames[type]) != 0) ++type;
    if (type == kEntryTypeCount) return false;  // an empty name too
    *mask |= 1u << type;
    if (last) return true;
    begin = comma + 1;
  }
}

// One exact name per parameter: a source's name may hold any character, a comma too.
bool ParseSource(const char16_t* text, PageQuery* query) {
  char decoded[kPageTextBytes];
  if (query->SourceCount == kPageMostSources ||
      !DecodeValue(text, EndOf(text), decoded, sizeof(decoded)) || decoded[0] == '\0' ||
      !ToSystemCodePage(decoded, query->Sources[query->SourceCount], kPageSourceBytes)) {
    return false;
  }
  ++query->SourceCount;
  return true;
}

bool ParseText(const char16_t* text, char* out) {
  char decoded[kPageTextBytes];
  if (!DecodeValue(text, EndOf(text), decoded, sizeof(decoded))) return false;
  if (!ToSystemCodePage(decoded, out, kPageTextBytes)) return false;
  for (char* at = out; *at != '\0'; ++at) {
    if (*at >= 'A' && *at <= 'Z') *at = static_cast<char>(*at - 'A' + 'a');
  }
  return true;
}

// A time in the log's own form, or a part of it from the year on: "2026-12-30",
// "2026-12-30T03:21", "2026-12-30T03:21:09.123Z".
bool ParseTime(const char16_t* text, char* out) {
  if (!DecodeValue(text, EndOf(text), out, kPageTimeBytes)) return false;
  std::uint32_t length = 0;
  while (out[length] != '\0') ++length;
  if (length > 0 && (out[length - 1] == 'Z' || out[length - 1] == 'z')) out[--length] = '\0';
  if (length < 4 || length > kTimeTemplateLength) return false;
  for (std::uint32_t i = 0; i < length; ++i) {
    if (out[i] == 't') out[i] = 'T';
    const bool digit = out[i] >= '0' && out[i] <= '9';
    if (kTimeTemplate[i] == '0' ? !digit : out[i] != kTimeTemplate[i]) return false;
  }
  // Not cut right after a separator.
  return kTimeTemplate[length - 1] == '0';
}

void NameBadParameter(PageQuery* query, const QueryParameter* parameter, std::uint32_t index) {
  if (index < kPageParameterCount) {
    snprintf(query->BadParameter, sizeof(query->BadParameter), "%s", kParameterAsciiNames[index]);
    return;
  }
  if (parameter->Name[0] == u'\0') {
    snprintf(query->BadParameter, sizeof(query->BadParameter), "%s", "(no name)");
    return;
  }
  std::uint32_t used = 0;
  for (const char16_t* at = parameter->Name; *at != u'\0' && used + 1 < kPageParameterNameBytes;
       ++at) {
    query->BadParameter[used++] = *at >= 0x20 && *at < 0x7F ? static_cast<char>(*at) : '?';
  }
  query->BadParameter[used] = '\0';
}

bool ParseValue(std::uint32_t index, const char16_t* value, PageQuery* query) {
  switch (index) {
    case kPath:
      return true;
    case kFrom:
      query->Order = kPageFrom;
      return ParseCursor(value, &query->Cursor);
    case kBefore:
      query->Order = kPageBefore;
      return ParseCursor(value, &query->Cursor);
    case kMax:
      return ParseCount(value, kPageMostEntries, false, &query->MostEntries);
    case kType:
      return ParseTypes(value, &query->TypeMask);
    case kSource:
      return ParseSource(value, query);
    case kText:
      return ParseText(value, query->Text);
    case kSince:
      return ParseTime(value, query->Since);
    case kUntil:
      return ParseTime(value, query->Until);
    case kFormat:
      return true;  // taken before the others
    case kWait:
      return ParseCount(value, kPageMostWaitSeconds, true, &query->WaitSeconds);
    default:
      return false;
  }
}

bool ParseFormat(const char16_t* value, std::uint32_t* json) {
  char name[8];
  if (!DecodeValue(value, EndOf(value), name, sizeof(name))) return false;
  if (_stricmp(name, "json") == 0) {
    *json = 1;
    return true;
  }
  return _stricmp(name, "xml") == 0;
}

}  // namespace

bool NamesCurrentFile(const char16_t* path) {
  IHostServices* host = HostServices;
  CountedWideString given;
  CountedWideString current;
  IHostServices_InitCountedWideString(host, &given, path);
  IHostServices_InitCountedWideString(host, &current, u"current");
  return IHostServices_EqualCountedWideStrings(host, &given, &current, 1) == 1;
}

bool IsPageRequest(ListLinks* parameters, const char16_t* path) {
  if (NamesCurrentFile(path)) return true;
  for (ListLinks* node = parameters->Next; node != parameters; node = node->Next) {
    const std::uint32_t index = ParameterOf(ZELOG_CONTAINING_RECORD(node, QueryParameter, Links));
    if (index != kPath && index != kUnknownParameter) return true;
  }
  return false;
}

StatusCode ParsePageQuery(ListLinks* parameters, std::uint32_t fileNumber, PageQuery* query) {
  IHostServices_ZeroMemory(HostServices, query, sizeof(PageQuery));
  query->FileNumber = fileNumber;
  query->Order = kPageNewest;
  query->MostEntries = kPageDefaultEntries;

  for (ListLinks* node = parameters->Next; node != parameters; node = node->Next) {
    auto* parameter = ZELOG_CONTAINING_RECORD(node, QueryParameter, Links);
    if (ParameterOf(parameter) == kFormat && parameter->Fault == kQueryPairTaken &&
        !ParseFormat(parameter->Value, &query->Json)) {
      NameBadParameter(query, parameter, kFormat);
      return LOG_E_INVALID_PARAMETER;
    }
  }
  std::uint32_t seen = 0;
  for (ListLinks* node = parameters->Next; node != parameters; node = node->Next) {
    auto* parameter = ZELOG_CONTAINING_RECORD(node, QueryParameter, Links);
    const std::uint32_t index = ParameterOf(parameter);
    // Only source may come more than once, one name each time.
    const bool repeated =
        index < kPageParameterCount && index != kSource && (seen & (1u << index)) != 0;
    // One cursor at most: from and before exclude each other.
    const bool second = (index == kFrom || index == kBefore) && query->Order != kPageNewest;
    if (parameter->Fault != kQueryPairTaken || index == kUnknownParameter || repeated || second ||
        !ParseValue(index, parameter->Value, query)) {
      NameBadParameter(query, parameter, index);
      return LOG_E_INVALID_PARAMETER;
    }
    seen |= 1u << index;
  }
  // Only a read forwards can wait for what comes next.
  if (query->WaitSeconds != 0 && query->Order != kPageFrom) {
    NameBadParameter(query, nullptr, kWait);
    return LOG_E_INVALID_PARAMETER;
  }
  return LOG_S_OK;
}

void FormatPageCursor(const PageCursor& cursor, char* text) {
  // Two decimal digits a step, from the right: every entry of a page carries a cursor.
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[kPageCursorTextBytes];
  std::uint32_t start = sizeof(digits);
  std::uint64_t offset = cursor.Offset;
  while (offset >= 100) {
    const std::uint64_t pair = offset % 100;
    offset /= 100;
    start -= 2;
    digits[start] = kDigitPairs[2 * pair];
    digits[start + 1] = kDigitPairs[2 * pair + 1];
  }
  if (offset >= 10) {
    start -= 2;
    digits[start] = kDigitPairs[2 * offset];
    digits[start + 1] = kDigitPairs[2 * offset + 1];
  } else {
    digits[--start] = static_cast<char>('0' + offset);
  }
  std::uint32_t used = sizeof(digits) - start;
  std::memcpy(text, digits + start, used);
  text[used] = '\0';
  if (cursor.Offset != 0 && cursor.Identity != 0) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    text[used++] = '-';
    for (int shift = 28; shift >= 0; shift -= 4)
      text[used++] = kHexDigits[(cursor.Identity >> shift) & 0xF];
    text[used] = '\0';
  }
}

}  // namespace zelog
