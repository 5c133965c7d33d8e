// GUIDs as registry text: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case.
#include "platform/posix/posix_api.h"

namespace {
constexpr int kGuidTextSize = 39;  // 38 characters and the NUL
}  // namespace

int StringFromGUID2(REFGUID guid, WCHAR* buffer, int size) {
  if (buffer == nullptr || size < kGuidTextSize) return 0;
  static constexpr char kHex[] = "0123456789ABCDEF";
  WCHAR* out = buffer;
  const auto put = [&out](std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      *out++ = static_cast<WCHAR>(kHex[(value >> shift) & 15]);
  };
  *out++ = u'{';
  put(guid.Data1, 8);
  *out++ = u'-';
  put(guid.Data2, 4);
  *out++ = u'-';
  put(guid.Data3, 4);
  *out++ = u'-';
  put(guid.Data4[0], 2);
  put(guid.Data4[1], 2);
  *out++ = u'-';
  for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
  *out++ = u'}';
  *out = u'\0';
  return kGuidTextSize;
}
