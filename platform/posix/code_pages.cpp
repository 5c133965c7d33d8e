// UTF-16 <-> 8-bit text. The 8-bit code page here is UTF-8, for CP_ACP as for CP_UTF8, and it
// is also what GetACP names.
//
// Both directions run the same two passes: count what the output needs, then, when the caller
// gave room enough, write it. Nothing is written into a buffer that turns out too small.
#include "platform/posix/posix_api.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsUtf8CodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// The next code point of UTF-16 text; an unpaired surrogate becomes U+FFFD.
char32_t NextFromUtf16(const WCHAR* text, std::size_t count, std::size_t& index, bool& replaced) {
  const char32_t unit = text[index++];
  if (unit >= 0xD800 && unit <= 0xDBFF && index < count && text[index] >= 0xDC00 &&
      text[index] <= 0xDFFF) {
    return 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[index++]) - 0xDC00);
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    replaced = true;
    return kReplacement;
  }
  return unit;
}

// The next code point of UTF-8 text. A byte that cannot start a character, or a sequence cut
// short, becomes one U+FFFD for the longest valid start of a sequence (the maximal subpart).
char32_t NextFromUtf8(const unsigned char* text, std::size_t count, std::size_t& index) {
  const unsigned char lead = text[index++];
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kReplacement;
  }
  for (int i = 0; i < more; ++i, low = 0x80, high = 0xBF) {
    if (index >= count || text[index] < low || text[index] > high) return kReplacement;
    value = (value << 6) | (text[index++] & 0x3F);
  }
  return value;
}

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

char* PutUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The number of input units a count of -1 means: up to and with the NUL.
template <typename Unit>
std::size_t InputLength(const Unit* text, int count) {
  if (count >= 0) return static_cast<std::size_t>(count);
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length + 1;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, char* narrow,
                        int narrowSize, const char* defaultChar, BOOL* usedDefault) {
  if (!IsUtf8CodePage(codePage) || flags != 0) return Fail(ERROR_INVALID_PARAMETER);
  // As on Windows: UTF-8 has no default character to report.
  if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefault != nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  if (wide == nullptr || wideCount == 0 || wideCount < -1 || narrowSize < 0 ||
      (narrow == nullptr && narrowSize > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::size_t count = InputLength(wide, wideCount);
  bool replaced = false;
  std::size_t needed = 0;
  for (std::size_t i = 0; i < count;)
    needed += static_cast<std::size_t>(Utf8Length(NextFromUtf16(wide, count, i, replaced)));
  if (needed > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  if (usedDefault != nullptr) *usedDefault = replaced ? TRUE : FALSE;
  if (narrowSize == 0) return static_cast<int>(needed);
  if (needed > static_cast<std::size_t>(narrowSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  char* out = narrow;
  for (std::size_t i = 0; i < count;) out = PutUtf8(NextFromUtf16(wide, count, i, replaced), out);
  return static_cast<int>(needed);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* narrow, int narrowCount,
                        WCHAR* wide, int wideSize) {
  if (!IsUtf8CodePage(codePage) || (flags & ~MB_ERR_INVALID_CHARS) != 0)
    return Fail(ERROR_INVALID_PARAMETER);
  if (narrow == nullptr || narrowCount == 0 || narrowCount < -1 || wideSize < 0 ||
      (wide == nullptr && wideSize > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(narrow);
  const std::size_t count = InputLength(bytes, narrowCount);
  std::size_t needed = 0;
  for (std::size_t i = 0; i < count;) {
    const std::size_t start = i;
    const char32_t c = NextFromUtf8(bytes, count, i);
    // A U+FFFD that the text spells out is a character; one made for broken bytes is not.
    const bool broken = c == kReplacement && !(i - start == 3 && bytes[start] == 0xEF);
    if (broken && (flags & MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    needed += c >= 0x10000 ? 2 : 1;
  }
  if (needed > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  if (wideSize == 0) return static_cast<int>(needed);
  if (needed > static_cast<std::size_t>(wideSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  WCHAR* out = wide;
  for (std::size_t i = 0; i < count;) {
    const char32_t c = NextFromUtf8(bytes, count, i);
    if (c >= 0x10000) {
      *out++ = static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
      *out++ = static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *out++ = static_cast<WCHAR>(c);
    }
  }
  return static_cast<int>(needed);
}

UINT GetACP() { return CP_UTF8; }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE) {
  if (!IsUtf8CodePage(codePage)) SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
