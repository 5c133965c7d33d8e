// A response that gathers the many small pieces of a page into large ones: every piece the
// host writes is one chunk on the wire, so a page of a thousand entries written piece by piece
// would cost tens of thousands of chunks. Its first part is an IWebRequest, so the escaping
// routines write into it as they write into any request.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/web_request.h"

namespace zelog {

constexpr std::uint32_t kResponsePieceBytes = 60 * 1024;

struct BufferedResponse {
  IWebRequest Part;  // WriteText appends; the other slots go to Target
  IWebRequest* Target;
  std::uint32_t Used;
  char Bytes[kResponsePieceBytes + 1];  // and the NUL of a piece handed on
};

void StartBufferedResponse(BufferedResponse* response, IWebRequest* target);
// The response whose Part this is; part must be the Part of a BufferedResponse.
inline BufferedResponse* BufferedResponseOf(IWebRequest* part) {
  return reinterpret_cast<BufferedResponse*>(part);
}
// Appends count bytes of text, which holds no NUL; the rare case of a full piece out of line.
void AppendLongResponseBytes(BufferedResponse* response, const char* text, std::uint32_t count);
inline void AppendResponseBytes(BufferedResponse* response, const char* text, std::uint32_t count) {
  if (response->Used + count > kResponsePieceBytes) {
    AppendLongResponseBytes(response, text, count);
    return;
  }
  std::memcpy(response->Bytes + response->Used, text, count);
  response->Used += count;
}
inline void AppendResponseText(BufferedResponse* response, const char* text) {
  AppendResponseBytes(response, text, static_cast<std::uint32_t>(std::strlen(text)));
}
// Hands what is gathered to Target as one piece.
void FlushBufferedResponse(BufferedResponse* response);

}  // namespace zelog
