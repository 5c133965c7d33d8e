/*
 * Stands in for another request: text written to it collects in a buffer, and every other call
 * passes straight through, so a status or header reaches the target before text still waiting.
 * StartBufferedResponse comes first, and the user must end with FlushBufferedResponse, because the
 * last piece is not sent by itself.
 */
#include "web/buffered_response.h"

#include <cstring>

namespace zelog {

namespace {

BufferedResponse* From(IWebRequest* self) { return BufferedResponseOf(self); }

StatusCode ZELOG_CALL QueryTarget(IWebRequest* self, const GUID* iid, void** out) {
  IWebRequest* target = From(self)->Target;
  return IWebRequest_QueryInterface(target, iid, out);
}

std::uint32_t ZELOG_CALL AddRefTarget(IWebRequest* self) {
  IWebRequest* target = From(self)->Target;
  return IWebRequest_AddRef(target);
}

// The count is the target's alone; dropping a reference neither flushes nor frees the buffer.
std::uint32_t ZELOG_CALL ReleaseTarget(IWebRequest* self) {
  IWebRequest* target = From(self)->Target;
  return IWebRequest_Release(target);
}

StatusCode ZELOG_CALL GetTargetQuery(IWebRequest* self, std::uintptr_t* word,
                                     CountedWideString** query) {
  IWebRequest* target = From(self)->Target;
  return IWebRequest_GetQuery(target, word, query);
}

// Success means the text was taken over; it may reach the target only at a later flush.
StatusCode ZELOG_CALL AppendText(IWebRequest* self, const char* text) {
  AppendResponseText(From(self), text);
  return LOG_S_OK;
}

StatusCode ZELOG_CALL SetTargetStatus(IWebRequest* self, std::uint32_t status) {
  IWebRequest* target = From(self)->Target;
  return IWebRequest_SetStatus(target, status);
}

StatusCode ZELOG_CALL SetTargetHeader(IWebRequest* self, const char* name, std::uintptr_t value) {
  IWebRequest* target = From(self)->Target;
  return IWebRequest_SetHeader(target, name, value);
}

const IWebRequestVtbl kBufferedResponseVtbl = {
    .QueryInterface = QueryTarget,
    .AddRef = AddRefTarget,
    .Release = ReleaseTarget,
    .Reserved3 = {},
    .GetQuery = GetTargetQuery,
    .Reserved11 = {},
    .WriteText = AppendText,
    .SetStatus = SetTargetStatus,
    .Reserved19 = {},
    .SetHeader = SetTargetHeader,
};

}  // namespace

// Takes no reference on the target, which must therefore outlive the last flush.
void StartBufferedResponse(BufferedResponse* response, IWebRequest* target) {
  response->Part.Vtbl = &kBufferedResponseVtbl;
  response->Target = target;
  response->Used = 0;
}

void AppendLongResponseBytes(BufferedResponse* response, const char* text, std::uint32_t count) {
  // Earlier text goes out first, which keeps the order and leaves the whole buffer free. Of 150000
  // bytes, two pieces of 61440 are then sent and 27120 stay gathered.
  FlushBufferedResponse(response);
  // A text larger than a whole piece goes on piece by piece.
  while (count > kResponsePieceBytes) {
    std::memcpy(response->Bytes, text, kResponsePieceBytes);
    response->Used = kResponsePieceBytes;
    FlushBufferedResponse(response);
    text += kResponsePieceBytes;
    count -= kResponsePieceBytes;
  }
  // At most 61440 bytes remain, so they fit; an exactly full buffer waits for the next append or
  // flush.
  std::memcpy(response->Bytes + response->Used, text, count);
  response->Used += count;
}

void FlushBufferedResponse(BufferedResponse* response) {
  if (response->Used == 0) return;
  response->Bytes[response->Used] = '\0';
  IWebRequest_WriteText(response->Target, response->Bytes);
  response->Used = 0;
}

}  // namespace zelog
